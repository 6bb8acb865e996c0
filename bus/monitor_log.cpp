#include "bus/monitor_log.h"

#include <cstdio>

namespace {

// The entry's text, bounded even when the ring holds no NUL.
std::string entryText(const MonitorEntry& entry) {
    size_t n = 0;
    while (n < sizeof entry.text && entry.text[n] != '\0')
        ++n;
    return std::string(entry.text, n);
}

// "number: port time direction text": a note has a mark instead of the port.
std::string entryLine(const MonitorEntry& entry, int number, double seconds, const char* noteMark,
                      char beforeText, const char* end) {
    char port[16];
    if (entry.com != 0)
        std::snprintf(port, sizeof port, "COM%d ", entry.com);
    else
        std::snprintf(port, sizeof port, "%s", noteMark);
    char line[96];
    std::snprintf(line, sizeof line, "%d:\t%s\t%.2f sec\t%c%c%s%s", number, port, seconds,
                  entry.direction, beforeText, entryText(entry).c_str(), end);
    return line;
}

} // namespace

std::string MonitorListLine(const MonitorEntry& entry, int number, double seconds) {
    return entryLine(entry, number, seconds, "-- ! --", '\t', "");
}

std::string MonitorFileLine(const MonitorEntry& entry, int number, double seconds) {
    // The file is read on the host's system: lines end in CR LF.
    return entryLine(entry, number, seconds, "--!--", ' ', "\r\n");
}

std::vector<std::string> MonitorLines(MonitorLineForm form) {
    std::vector<std::string> lines;
    int count = MonitorCount();
    for (int i = 0; i < count; ++i) {
        const MonitorEntry* entry = MonitorEntryAt(i);
        if (!entry)
            break;
        lines.push_back(form(*entry, MonitorEntryNumber(i, count), MonitorSeconds(*entry)));
    }
    return lines;
}

bool MonitorWriteFile(FILE* file) {
    bool written = true;
    for (const std::string& line : MonitorLines(MonitorFileLine))
        written = std::fputs(line.c_str(), file) >= 0 && written;
    // A full disk may only show at the close.
    return std::fclose(file) == 0 && written;
}
