// The driver's own settings file ("XX02.ini", "XX04.ini" under BRAND_XX04) in
// the host's program folder: the port table, the monitor and reopen switches
// and the flow-control mode in [Com Ports], the reply time-out in [Settings].
// Read once at start-up; the port section is written when the port dialog is
// confirmed, the time-out at unload.
#pragma once

#include "bus/com_port.h"

#include <cstddef>

// The settings file's path into `buffer`; false (and an empty buffer) when the
// host's folder is unknown or the whole path does not fit.
bool GetIniPath(char* buffer, size_t capacity);

// Start-up, in this order. The port records enter the table sorted by COM
// number, the first of each COM number only.
void ReadBusyTimeOut();
void ReadPortSettings();
// OK of the port dialog: count, records in table order (ascending COM
// numbers, each once), monitor and reopen switches.
void WritePortSettings();
// Unload.
void WriteBusyTimeOut();

// One "ComPort#%d" value: six decimal fields, each clamped into its limits.
// A missing field reads as 0 before clamping. `baudRateCount` is the number of
// rates the build offers; an index that only the 24K build offers (6) is kept
// as it stands so that another build rewriting the shared file does not lose it.
ComPortConfig ParsePortRecord(const char* text, int baudRateCount);
