// The host's sign of life for modules whose watchdog is on: "~**" on every
// port with an armed watchdog, at least as often as its shortest watchdog needs.
#pragma once

#include <cstdint>

struct MeasureParams;

// The watchdog time in seconds that a module is set to and its port's
// keep-alive holds: a worksheet's time below the dialog's lowest, 2 s,
// counts as 2 s (a module set to less would trip between two keep-alives).
int32_t HeldWatchdogTime(int32_t seconds);

void WatchdogReset();
void WatchdogInit(int com, const MeasureParams* params);
// From every process call of a module that serves the port's keep-alive,
// whatever the state of its own turn: the keep-alive goes out once its
// interval is over. While the port waits for a reply it is held back, for
// the port's next free moment (WatchdogTickHeld), but not so long that a
// watchdog could run out.
void WatchdogTick(int com);
// From any module's call on the port: a keep-alive held back for a reply
// goes out once the port waits for none.
void WatchdogTickHeld(int com);

// The keep-alive interval of a port in seconds, 0 when none is armed.
double WatchdogInterval(int com);

// How often a keep-alive of the port left later than the port's shortest
// watchdog time after the one before, or failed to leave: each time the
// module watchdogs it serves may have tripped. The count only grows, across
// experiments too; a module compares it with the count it last answered.
unsigned WatchdogLapses(int com);
