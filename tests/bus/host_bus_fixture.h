// Modules the stand-in host keeps, on simulated modules at COM1: the port in
// the table and on the simulator, the test clock fast enough for a silent
// module, the host's instances gone after each test.
#pragma once

#include "tests/bus/bus_fixture.h"

#include <functional>

namespace bustest {

class HostBusTest : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        plat::clock::UseTestClock(100000, 2);
        vnxhost::SetExperimentTime(0);
        ASSERT_TRUE(sim().AddPort(1));
    }
    void TearDown() override {
        // The scheduler's and the monitor's memory is the host's: freed
        // before Reset forgets what the host gave out.
        ScanExit();
        MonitorStop();
        vnxhost::Reset(); // the module instances go, and leave the scan list
        BusTest::TearDown();
    }

    // Modules under `brand` at any address, and COM1 in the port table.
    static void UseCom1(BrandCode brand = BRAND_QARL) {
        Brand = brand;
        LowestModuleAddress = 0;
        ComPortConfig port{1, 3, 8, 1, 0, 1, {}};
        ASSERT_EQ(PutPortConfig(&port), 1);
    }

    // A hundred turns of `m` at experiment time `time`, then the bus idle.
    void TurnsAt(vnxhost::ModuleInstance* m, double time) {
        vnxhost::SetExperimentTime(time);
        for (int i = 0; i < 100; ++i)
            vnxhost::ProcessModule(m);
        sim().WaitIdle();
    }

    // The host's cycles (`cycle`) until `done` holds; false after a hundred
    // thousand, a bound against a hang (a module that never answers takes a
    // few thousand).
    static bool CycleUntil(const std::function<bool()>& done, const std::function<void()>& cycle) {
        for (int cycles = 0; !done(); ++cycles) {
            if (cycles == 100000)
                return false;
            cycle();
        }
        return true;
    }
};

} // namespace bustest
