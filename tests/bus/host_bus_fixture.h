// Modules the stand-in host keeps, on simulated modules at COM1: the port in
// the table and on the simulator, the test clock fast enough for a silent
// module, the host's instances gone after each test.
#pragma once

#include "tests/bus/bus_fixture.h"

#include <chrono>
#include <functional>

namespace bustest {

class HostBusTest : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        // A blocking transaction waits a real millisecond or two per look at
        // the port: the clock moves about as fast, so that a simulator a loaded
        // machine schedules late is still in time.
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
        for (int i = 0; i < 100; ++i) {
            vnxhost::ProcessModule(m);
            pauseClock();
        }
        sim().WaitIdle();
    }

    // The host's cycles (`cycle`) until `done` holds; false after `seconds`
    // of real time.
    static bool CycleUntil(const std::function<bool()>& done, const std::function<void()>& cycle,
                           int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            cycle();
            pauseClock();
        }
        return true;
    }
};

} // namespace bustest
