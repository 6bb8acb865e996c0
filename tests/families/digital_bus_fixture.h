// The digital families against simulated modules: the port's keep-alive
// table empty around each test, the modules' passes by experiment time.
#pragma once

#include "framework/watchdog.h"
#include "tests/families/analog_bus_fixture.h"

#include <string>

class DigitalBusTest : public AnalogBusTest {
  protected:
    void SetUp() override {
        AnalogBusTest::SetUp();
        plat::clock::UseTestClock(100000, 1); // see the process tests
        WatchdogReset();
    }
    void TearDown() override {
        AnalogBusTest::TearDown();
        WatchdogReset();
    }

    // Cycles until the module's pass at experiment time `t` is done.
    bool PassAt(HostModule& m, double t) {
        vnxhost::SetExperimentTime(t);
        return CycleUntil([&] { return m.Runtime().nextDue > t; });
    }
    // A module of `model` at `address`, played by the type `series` where two
    // types have the number (empty: the number's own).
    modsim::SimModule* Played(int address, int model, const std::string& series) {
        modsim::SimModule* s = Simulated(address, model);
        sim().Edit([&] { s->series = series; });
        return s;
    }
    // The module discarded, and the port's keep-alive with it.
    void Discard(HostModule& m, modsim::SimModule* s) {
        AnalogBusTest::Discard(m, s);
        WatchdogReset();
    }
};
