// The port's keep-alive and the module watchdogs it serves, on simulated
// modules whose clock the test moves in step with the experiment's: the
// keep-alive goes out in time whatever the port's reads.
#include "builds/families_5k.h"
#include "framework/watchdog.h"
#include "tests/bus/host_bus_fixture.h"
#include "vnxhost/worksheet.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class PortKeepAlive : public bustest::HostBusTest {
  protected:
    void SetUp() override {
        HostBusTest::SetUp();
        UseCom1(BRAND_QARL);
        vnxhost::AddLinkedPlugin("QarLink_5K.so", [] {
            for (RegisterFn registration : ThisBuild().registrations)
                if (registration)
                    registration();
        });
        sim().HoldModuleTime();
    }

    // A module of `className` on COM1 from a worksheet entry with `lines`,
    // started against the simulated module `model` at `address`.
    modsim::SimModule* Started(const std::string& className, const std::string& lines, int address,
                               int model) {
        const std::string text =
            "module " + className + "\n  name \"M" + std::to_string(++loaded) + "\"\n" + lines +
            "  Port_Number = 1\n  Baud_Rate = 3\n  Data_Bits = 8\n  Stop_Bits = 1\n"
            "  Parity = 0\n  RS232_Buffer = 1\n  Use_Global_Settings = 0\n"
            "  Sample_Distance = 1\n  Error_Stop = 0\n  Error_Wait_Min = 0\nend\n";
        vnxhost::worksheet::Worksheet sheet;
        std::vector<vnxhost::ModuleInstance*> made;
        std::string error;
        EXPECT_TRUE(vnxhost::worksheet::Parse(text, sheet, &error)) << error;
        EXPECT_TRUE(vnxhost::worksheet::Instantiate(sheet, made, &error)) << error;
        modsim::SimModule s;
        s.address = address;
        s.model = model;
        modsim::SimModule* simulated = sim().AddModule(1, s);
        if (made.size() != 1)
            return nullptr;
        modules.push_back(made.front());
        EXPECT_EQ(vnxhost::SendModuleMessage(made.front(), MODMSG_START), 1)
            << (vnxhost::Warnings().empty() ? "" : vnxhost::Warnings().back().text);
        return simulated;
    }

    // The host's cycles over every module at experiment time `t`.
    void CyclesAt(double t, int cycles = 100) {
        vnxhost::SetExperimentTime(t);
        for (int i = 0; i < cycles; ++i) {
            for (vnxhost::ModuleInstance* m : modules)
                vnxhost::ProcessModule(m);
            pauseClock();
        }
        sim().WaitIdle();
    }

    std::vector<vnxhost::ModuleInstance*> modules;
    int loaded = 0;
};

// The line works but for faults in the replies: the port's reads are held up
// for seconds, by a module that never answers or by faults of every kind but
// a closed port. The keep-alive goes out in time all the same, from the
// process calls of the module it serves, and its watchdog never trips.
struct LineCase {
    const char* what;
    bool silentNeighbour;
    double faultRate; // of every kind but a closed port, on every module
};
class HeldUpLine : public PortKeepAlive, public ::testing::WithParamInterface<LineCase> {};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.what;
}

TEST_P(HeldUpLine, TheKeepAliveGoesOutInTimeWhateverThePortsReads) {
    const LineCase& c = GetParam();
    modsim::SimModule* output =
        Started("I2061O_MODULE",
                "  Module_Address = 7\n  Watchdog_On = 1\n  Watchdog_Time = 2\n"
                "  inputs 1\n  input channels 1\n",
                7, 5061);
    ASSERT_TRUE(output);
    ASSERT_TRUE(Started("I5019-I_MODULE", "  Module_Address = 2\n  outputs 8\n", 2, 5019));
    if (c.silentNeighbour)
        sim().InjectFault(1, 2, modsim::Fault::Silent, -1);
    std::vector<modsim::Fault> kinds = modsim::AllFaults();
    std::erase(kinds, modsim::Fault::ClosePort);
    sim().SetRandomFaults({kinds, c.faultRate, 35});
    const unsigned lapses = WatchdogLapses(1);
    // The tick count the replies are waited for by keeps up with the
    // experiment's time: a reply awaited holds the port as long as it would.
    const DWORD start = GetTickCount();
    for (int step = 0; step <= 240; ++step) { // 12 s in steps of 50 ms
        if (step % 20 == 0)
            vnxhost::QueueInputBlock(&modules[0]->record, 0, {1.0f + static_cast<float>(step % 3)});
        plat::clock::Set(std::max(GetTickCount(), start + static_cast<DWORD>(step) * 50));
        CyclesAt(step * 0.05, 1);
        sim().AdvanceModuleTime(50);
    }
    EXPECT_LT(GetTickCount() - start, 240u * 50 + 100) << "the tick count ran ahead";
    EXPECT_FALSE(sim().FaultCounts().empty()) << "replies went wrong";
    sim().SetRandomFaults({});
    EXPECT_EQ(output->watchdog.trips, 0);
    EXPECT_EQ(WatchdogLapses(1), lapses);
    const Lines sent = sentTexts();
    EXPECT_GE(std::ranges::count(sent, std::string("~**")), 8) << "one at least each 1.5 s";
}

INSTANTIATE_TEST_SUITE_P(Lines, HeldUpLine,
                         ::testing::Values(LineCase{"SilentNeighbour", true, 0.0},
                                           LineCase{"FaultsOfEveryKind", false, 0.05}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
