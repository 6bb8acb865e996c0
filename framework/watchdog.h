// The host's sign of life for modules whose watchdog is on: "~**" on every
// port with an armed watchdog, at least as often as its shortest watchdog needs.
#pragma once

struct MeasureParams;

void WatchdogReset();
void WatchdogInit(int com, const MeasureParams* params);
void WatchdogTick(int com);

// The keep-alive interval of a port in seconds, 0 when none is armed.
double WatchdogInterval(int com);
