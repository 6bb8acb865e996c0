// The digital families against simulated modules: the port's keep-alive
// table empty around each test, the modules' passes by experiment time.
#pragma once

#include "host/framework/watchdog.h"
#include "tests/families/analog_bus_fixture.h"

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
    // The module stopped and deleted, and its simulated one moved out of the
    // way of the next case.
    void Discard(HostModule& m, modsim::SimModule* s) {
        m.Send(MODMSG_STOP);
        m.Send(MODMSG_DELETE);
        modules.clear();
        WatchdogReset();
        sim().Edit([&] { s->address = 0x7F; });
    }
};
