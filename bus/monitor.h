// The RS-232 monitor's ring: the last 256 lines and notes of the bus. It is on
// exactly while the ring exists; while it is off, recording costs nothing.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>

struct MonitorEntry {
    int com;        // port of a line or of a port's note; 0 for another note
    DWORD tick;     // tick count when recorded
    char direction; // '+' sent, '-' received, ' ' note
    char text[27];  // NUL-terminated
};
static_assert(sizeof(MonitorEntry) == 36);

inline constexpr int MONITOR_RING_SIZE = 256;

void MonitorStart();
void MonitorStop();
bool MonitorIsOn();
// Records a line up to its first CR, at most 23 characters.
void MonitorLogLine(int com, BOOL sent, const char* line);
// Records a note; one longer than 24 characters is cut to 23.
void MonitorLogNote(const char* note);
// Records a note about one port, shown with that port as its lines are.
void MonitorLogPortNote(int com, const char* note);
void MonitorExperimentStarted();
void MonitorExperimentStopped();
// Empties the ring and restarts the time base.
void MonitorClear();

// Reading out, oldest entry first: index 0 .. MonitorCount() - 1.
int MonitorCount();
const MonitorEntry* MonitorEntryAt(int index);
DWORD MonitorTimeBase();
// Seconds of an entry after the time base (negative when before it).
double MonitorSeconds(const MonitorEntry& entry);
