// The port's keep-alive and the module watchdogs it serves, on simulated
// modules whose clock the test moves in step with the experiment's: the
// keep-alive goes out in time whatever the port's reads, and an output
// module whose keep-alive came late writes its outputs again.
#include "builds/families_5k.h"
#include "framework/watchdog.h"
#include "tests/bus/host_bus_fixture.h"
#include "vnxhost/worksheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
        }
        sim().WaitIdle();
    }

    // The monitor's notes of keep-alives and of outputs written again.
    static Lines Notes() {
        Lines notes;
        for (int i = 0; i < MonitorCount(); ++i) {
            const std::string text = MonitorEntryAt(i)->text;
            if (MonitorEntryAt(i)->direction == ' ' &&
                (text.find("keep-alive") != std::string::npos ||
                 text.find("written again") != std::string::npos))
                notes.push_back(text);
        }
        return notes;
    }

    std::vector<vnxhost::ModuleInstance*> modules;
    int loaded = 0;
};

// An output module with its watchdog on for 2 s; its inputs' newest values.
struct Input {
    int number; // the channel number the host keeps, counted from 1
    float value;
};
struct LapseCase {
    const char* what;
    const char* className;
    const char* fields; // address, channels and the module's watchdog of 2 s
    int address;
    int model;
    bool lines; // the inputs set lines, else analog values
    std::vector<Input> inputs;
};

class Lapses : public PortKeepAlive, public ::testing::WithParamInterface<LapseCase> {
  protected:
    // What the module's channel took last: an analog value (safe or
    // written), or its line (1 set, 0 clear).
    static double Took(const modsim::SimModule& s, int channel, bool lines) {
        if (lines)
            return s.digitalOut >> channel & 1u;
        double took = -1;
        for (const modsim::AnalogReceived& r : s.analogReceived)
            if (r.channel == channel)
                took = std::round(r.value * 1000) / 1000;
        return took;
    }
    static std::vector<double> Channels(const modsim::SimModule& s, const LapseCase& c) {
        std::vector<double> took;
        for (const Input& input : c.inputs)
            took.push_back(Took(s, input.number - 1, c.lines));
        return took;
    }
    static std::vector<double> Named(const LapseCase& c) {
        std::vector<double> named;
        for (const Input& input : c.inputs)
            named.push_back(c.lines ? 1.0 : input.value);
        return named;
    }
};

void PrintTo(const LapseCase& c, std::ostream* out) {
    *out << c.what;
}

// The module's watchdog trips when the keep-alive stays away: its outputs
// take their safe values (0). The keep-alive that then comes late is a lapse
// of the port, and the module writes every output again, changed or not.
TEST_P(Lapses, AnOutputModuleWritesItsOutputsAgainAfterItsKeepAliveCameLate) {
    const LapseCase& c = GetParam();
    std::string lines = std::string(c.fields) + "  inputs " + std::to_string(c.inputs.size()) +
                        "\n  input channels";
    for (const Input& input : c.inputs)
        lines += " " + std::to_string(input.number);
    modsim::SimModule* s = Started(c.className, lines + "\n", c.address, c.model);
    ASSERT_TRUE(s);
    MonitorClear(); // the start's notes
    for (size_t k = 0; k < c.inputs.size(); ++k)
        vnxhost::QueueInputBlock(&modules[0]->record, static_cast<int>(k), {c.inputs[k].value});
    CyclesAt(0.0);
    EXPECT_EQ(Channels(*s, c), Named(c));

    sim().AdvanceModuleTime(1000);
    CyclesAt(1.0);
    sim().AdvanceModuleTime(1000);
    EXPECT_EQ(s->watchdog.trips, 0) << "kept alive";
    EXPECT_EQ(Notes(), Lines{}) << "in time: nothing to write again";

    sim().AdvanceModuleTime(2000); // the keep-alive stays away
    ASSERT_EQ(s->watchdog.trips, 1);
    EXPECT_EQ(Channels(*s, c), std::vector<double>(c.inputs.size(), 0.0)) << "safe";
    CyclesAt(4.0);
    EXPECT_EQ(Channels(*s, c), Named(c)) << "written again";
    char again[32];
    std::snprintf(again, sizeof again, "Outputs %02X written again", c.address);
    EXPECT_EQ(Notes(), (Lines{"COM1 keep-alive late", again}));
    EXPECT_TRUE(vnxhost::Warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Families, Lapses,
    ::testing::Values(LapseCase{"kr2061",
                                "I2061O_MODULE",
                                "  Module_Address = 7\n  Watchdog_On = 1\n  Watchdog_Time = 2\n",
                                7,
                                5061,
                                false,
                                {{2, 2.5f}, {4, 7.5f}}},
                      LapseCase{"kr2036",
                                "I2036O_MODULE",
                                "  Module_Address = 9\n  Watchdog_On = 1\n  Watchdog_Time = 2\n",
                                9,
                                5036,
                                false,
                                {{1, 2.5f}, {2, 7.5f}}},
                      LapseCase{"kr2083",
                                "I5083_O_MODULE",
                                "  Module_Address[0] = 5\n  Range[0] = 2\n  Watchdog_On[0] = 1\n"
                                "  Watchdog_Time[0] = 2\n",
                                5,
                                5083,
                                false,
                                {{1, 2.5f}}},
                      LapseCase{"kr2052o",
                                "I5052O_MODULE",
                                "  Module_Address = 4\n  Channel_Mask = 10\n  Watchdog_On = 1\n"
                                "  Watchdog_Time = 2\n",
                                4,
                                5052,
                                true,
                                {{2, 5.0f}, {4, 5.0f}}},
                      LapseCase{"kr2094o",
                                "I5094_O_MODULE",
                                "  Module_Address = 3\n  Channel_Mask = 10\n  Watchdog_On = 1\n"
                                "  Watchdog_Time = 2\n",
                                3,
                                5094,
                                true,
                                {{2, 5.0f}, {4, 5.0f}}}),
    [](const ::testing::TestParamInfo<LapseCase>& info) { return std::string(info.param.what); });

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
