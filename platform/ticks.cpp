/*
 * Supplies GetTickCount and Sleep from the steady clock or from a test clock held in one static
 * Clock. On the test clock each GetTickCount read moves time on by the step, Sleep advances it
 * instead of blocking, and Now reads it without moving it.
 */
#include "platform/ticks.h"

#include <chrono>
#include <thread>

namespace {

struct Clock {
    bool test = false;
    DWORD now = 0;
    DWORD step = 1;
};

Clock& state() {
    static Clock c;
    return c;
}

DWORD monotonicMilliseconds() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<DWORD>(ms); // wraps like the original 32-bit counter
}

} // namespace

DWORD GetTickCount() {
    Clock& c = state();
    if (!c.test)
        return monotonicMilliseconds();
    DWORD value = c.now;
    // Example: start 100 and step 5 give the reads 100, 105, 110.
    c.now += c.step;
    return value;
}

void Sleep(DWORD ms) {
    Clock& c = state();
    if (c.test)
        c.now += ms;
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace plat::clock {

void UseTestClock(DWORD start, DWORD stepPerRead) {
    Clock& c = state();
    c.test = true;
    c.now = start;
    c.step = stepPerRead ? stepPerRead : 1; // a zero step would let a spin run forever
}

void Advance(DWORD ms) {
    state().now += ms;
}
void Set(DWORD now) {
    state().now = now;
}
DWORD Now() {
    return state().test ? state().now : monotonicMilliseconds();
}
void UseRealClock() {
    state().test = false;
}
bool IsTestClock() {
    return state().test;
}

} // namespace plat::clock
