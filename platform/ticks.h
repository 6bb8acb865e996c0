// The millisecond tick count. Tests switch to a clock they drive, so waits and
// time-outs run without real time passing.
#pragma once

#include "platform/wintypes.h"

DWORD GetTickCount();
// Gives the processor away for `ms`; on the test clock the clock moves on instead.
void Sleep(DWORD ms);

namespace plat::clock {
// Switches to the test clock, starting at `start`. Every read of the tick
// count then advances it by `stepPerRead` ms, so a spin on it always ends.
void UseTestClock(DWORD start, DWORD stepPerRead = 1);
void Advance(DWORD ms);
void Set(DWORD now);
// The tick count as it stands; on the test clock without moving it.
DWORD Now();
void UseRealClock();
bool IsTestClock();
} // namespace plat::clock
