// Reading the RS-232 monitor's ring out as lines, for its list and its log file.
#pragma once

#include "bus/monitor.h"

#include <cstdio>
#include <string>
#include <vector>

// Entry `index` (0 = oldest of `count`) is numbered so the newest is 0.
inline int MonitorEntryNumber(int index, int count) {
    return index - count + 1;
}

// A line of the monitor dialog's list (tab-separated).
std::string MonitorListLine(const MonitorEntry& entry, int number, double seconds);
// A line of the log file, with its line end.
std::string MonitorFileLine(const MonitorEntry& entry, int number, double seconds);

// Every entry of the ring as a line of the given form, oldest first.
using MonitorLineForm = std::string (*)(const MonitorEntry& entry, int number, double seconds);
std::vector<std::string> MonitorLines(MonitorLineForm form);

// Writes one file line per entry, oldest first, each ended by CR LF, and
// closes the file: false when a write or the close failed.
bool MonitorWriteFile(FILE* file);
