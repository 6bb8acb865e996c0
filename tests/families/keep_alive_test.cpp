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
        WatchdogReset(); // no port's keep-alive interval is left from another test
    }

    // A module of `className` on COM1 from a worksheet entry with `lines`,
    // started against the simulated module `model` at `address` (whose "$AAF"
    // tells units of 53 ms with `units53ms`).
    modsim::SimModule* Started(const std::string& className, const std::string& lines, int address,
                               int model, bool units53ms = false) {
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
        s.watchdog.units53ms = units53ms;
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

    // The monitor's notes of keep-alives and of outputs written again, each
    // with the port it shows.
    static Lines Notes() {
        Lines notes;
        for (int i = 0; i < MonitorCount(); ++i) {
            const MonitorEntry& e = *MonitorEntryAt(i);
            const std::string text = e.text;
            if (e.direction == ' ' && (text.find("Keep-alive") != std::string::npos ||
                                       text.find("written again") != std::string::npos))
                notes.push_back("COM" + std::to_string(e.com) + " " + text);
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

class OutputModules : public PortKeepAlive {
  protected:
    // The module of `c` started, its inputs connected to the channels they name.
    modsim::SimModule* Started(const LapseCase& c) {
        std::string lines = std::string(c.fields) + "  inputs " + std::to_string(c.inputs.size()) +
                            "\n  input channels";
        for (const Input& input : c.inputs)
            lines += " " + std::to_string(input.number);
        return PortKeepAlive::Started(c.className, lines + "\n", c.address, c.model);
    }
    // Started as above, its outputs written once from its inputs; null
    // (with the failure noted) when either fails.
    modsim::SimModule* StartedAndWritten(const LapseCase& c) {
        modsim::SimModule* s = Started(c);
        if (!s)
            return nullptr;
        MonitorClear(); // the start's notes
        QueueInputs(c);
        CyclesAt(0.0);
        EXPECT_EQ(Channels(*s, c), Named(c));
        return ::testing::Test::HasFailure() ? nullptr : s;
    }
    void QueueInputs(const LapseCase& c) {
        for (size_t k = 0; k < c.inputs.size(); ++k)
            vnxhost::QueueInputBlock(&modules[0]->record, static_cast<int>(k), {c.inputs[k].value});
    }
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
            named.push_back(c.lines ? (input.value > 1.5f ? 1.0 : 0.0) : input.value);
        return named;
    }
    static std::string WrittenAgain(const LapseCase& c) {
        char again[32];
        std::snprintf(again, sizeof again, "COM1 Outputs %02X written again", c.address);
        return again;
    }
};

class Lapses : public OutputModules, public ::testing::WithParamInterface<LapseCase> {};

void PrintTo(const LapseCase& c, std::ostream* out) {
    *out << c.what;
}

// The module's watchdog trips when the keep-alive stays away: its outputs
// take their safe values (0). The keep-alive that then comes late is a lapse
// of the port, and the module writes every output again, changed or not.
TEST_P(Lapses, AnOutputModuleWritesItsOutputsAgainAfterItsKeepAliveCameLate) {
    const LapseCase& c = GetParam();
    modsim::SimModule* s = StartedAndWritten(c);
    ASSERT_TRUE(s);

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
    EXPECT_EQ(Notes(), (Lines{"COM1 Keep-alive late", WrittenAgain(c)}));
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

// Every command to the module is lost for a while, the port's keep-alives
// with them, though they leave in time: no lapse of the port. The first
// input changes as it falls silent, so its write is asked again and again.
struct SilenceCase {
    const char* what;
    LapseCase module;
    double silentSeconds; // its watchdog time is 2 s
};
class Silences : public OutputModules, public ::testing::WithParamInterface<SilenceCase> {};

void PrintTo(const SilenceCase& c, std::ostream* out) {
    *out << c.what;
}

// A module that answered nothing for longer than its watchdog time is taken
// as tripped: once it answers, every output is written again, the monitor
// says so, and one warning tells the user. A shorter silence is no trip.
TEST_P(Silences, AnOutputModuleSilentLongerThanItsWatchdogWritesItsOutputsAgain) {
    const SilenceCase& c = GetParam();
    const LapseCase& m = c.module;
    modsim::SimModule* s = StartedAndWritten(m);
    ASSERT_TRUE(s);

    // Analog: the writes of the output whose input stays.
    const auto writesOfSecond = [&] {
        return std::ranges::count_if(s->analogReceived, [&](const modsim::AnalogReceived& r) {
            return r.channel == m.inputs[1].number - 1 && !r.safe;
        });
    };
    const auto writesBefore = writesOfSecond();

    LapseCase changed = m;
    changed.inputs[0].value = 5.0f; // a line set, or a new value
    QueueInputs(changed);
    sim().InjectFault(1, m.address, modsim::Fault::Silent, -1);
    for (double t = 0.5; t <= c.silentSeconds; t += 0.5) {
        CyclesAt(t);
        plat::clock::Advance(500); // the tick count keeps up: its requests time out
    }
    sim().AdvanceModuleTime(c.silentSeconds * 1000); // no keep-alive reached it
    const bool trips = c.silentSeconds > 2.0;
    ASSERT_EQ(s->watchdog.trips, trips ? 1 : 0);
    sim().ClearFaults(1);
    const double answers = c.silentSeconds + 0.5;
    ASSERT_TRUE(
        CycleUntil([&] { return Took(*s, m.inputs[0].number - 1, m.lines) == Named(changed)[0]; },
                   [&] { CyclesAt(answers, 10); }));
    CyclesAt(answers + 1.0);
    CyclesAt(answers + 2.0);

    EXPECT_EQ(Channels(*s, m), Named(changed)) << "every output holds its value";
    if (!m.lines) {
        EXPECT_EQ(writesOfSecond() - writesBefore, trips ? 1 : 0);
    }
    EXPECT_EQ(Notes(), trips ? Lines{WrittenAgain(m)} : Lines{});
    ASSERT_EQ(vnxhost::Warnings().size(), trips ? 1u : 0u);
    if (trips) {
        EXPECT_EQ(vnxhost::Warnings()[0].caption, "M1");
        EXPECT_EQ(vnxhost::Warnings()[0].text.rfind("No reply for 3.5 s", 0), 0u)
            << vnxhost::Warnings()[0].text;
    }
}

const LapseCase kKr2061{"kr2061",
                        "I2061O_MODULE",
                        "  Module_Address = 7\n  Watchdog_On = 1\n  Watchdog_Time = 2\n",
                        7,
                        5061,
                        false,
                        {{2, 2.5f}, {4, 7.5f}}};

INSTANTIATE_TEST_SUITE_P(
    Families, Silences,
    ::testing::Values(SilenceCase{"kr2061Longer", kKr2061, 3.0},
                      SilenceCase{"kr2061Shorter", kKr2061, 1.0},
                      SilenceCase{"kr2052oLonger",
                                  {"kr2052o",
                                   "I5052O_MODULE",
                                   "  Module_Address = 4\n  Channel_Mask = 10\n  Watchdog_On = 1\n"
                                   "  Watchdog_Time = 2\n",
                                   4,
                                   5052,
                                   true,
                                   {{2, 0.0f}, {4, 5.0f}}},
                                  3.0},
                      SilenceCase{"kr2094oLonger",
                                  {"kr2094o",
                                   "I5094_O_MODULE",
                                   "  Module_Address = 3\n  Channel_Mask = 10\n  Watchdog_On = 1\n"
                                   "  Watchdog_Time = 2\n",
                                   3,
                                   5094,
                                   true,
                                   {{2, 0.0f}, {4, 5.0f}}},
                                  3.0}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.what); });

// While the module is silent its inputs step through states; the last is
// the outputs' current one.
struct SteppedSilenceCase {
    const char* what;
    LapseCase module;                      // its inputs: the values written before the silence
    std::vector<std::vector<float>> steps; // the inputs' values, half a second each
};
class SteppedSilences : public OutputModules,
                        public ::testing::WithParamInterface<SteppedSilenceCase> {};

void PrintTo(const SteppedSilenceCase& c, std::ostream* out) {
    *out << c.what;
}

// A module silent for longer than its watchdog time gets each output's
// current value once when it answers again: no state its inputs passed
// through meanwhile, and no value twice, however many writes were owed.
TEST_P(SteppedSilences, EachOutputGetsItsCurrentValueOnceWhenTheModuleAnswersAgain) {
    const SteppedSilenceCase& c = GetParam();
    const LapseCase& m = c.module;
    modsim::SimModule* s = StartedAndWritten(m);
    ASSERT_TRUE(s);
    LapseCase current = m;
    for (size_t k = 0; k < m.inputs.size(); ++k)
        current.inputs[k].value = c.steps.back()[k];

    sim().InjectFault(1, m.address, modsim::Fault::Silent, -1);
    double t = 0.0;
    for (const std::vector<float>& step : c.steps) {
        for (size_t k = 0; k < step.size(); ++k)
            vnxhost::QueueInputBlock(&modules[0]->record, static_cast<int>(k), {step[k]});
        plat::clock::Advance(500); // the replies' time-outs keep pace
        CyclesAt(t += 0.5);
    }
    sim().AdvanceModuleTime(t * 1000); // no keep-alive reached it
    ASSERT_EQ(s->watchdog.trips, 1);
    const size_t linesBefore = sim().Lines().size();
    const size_t analogBefore = s->analogReceived.size();
    sim().ClearFaults(1);
    ASSERT_TRUE(CycleUntil([&] { return Channels(*s, m) == Named(current); },
                           [&] { CyclesAt(t + 0.5, 10); }));
    CyclesAt(t + 1.5);
    CyclesAt(t + 2.5);

    EXPECT_EQ(Channels(*s, m), Named(current));
    std::vector<std::string> writes;
    const std::vector<modsim::ReceivedLine> lines = sim().Lines();
    // Besides the keep-alives, a query may settle the port after the lost
    // lines: it writes nothing.
    for (size_t i = linesBefore; i < lines.size(); ++i)
        if (lines[i].text != "~**" && lines[i].text[0] != '$')
            writes.push_back(lines[i].text);
    EXPECT_EQ(writes.size(), m.lines ? 1u : m.inputs.size()) << ::testing::PrintToString(writes);
    if (!m.lines) {
        for (const Input& input : current.inputs) {
            std::vector<double> took;
            for (size_t i = analogBefore; i < s->analogReceived.size(); ++i)
                if (s->analogReceived[i].channel == input.number - 1)
                    took.push_back(std::round(s->analogReceived[i].value * 1000) / 1000);
            EXPECT_EQ(took, std::vector<double>{input.value}) << "channel " << input.number;
        }
    }
    EXPECT_EQ(Notes(), Lines{WrittenAgain(m)});
}

INSTANTIATE_TEST_SUITE_P(
    Families, SteppedSilences,
    ::testing::Values(
        SteppedSilenceCase{"kr2052o",
                           {"kr2052o",
                            "I5052O_MODULE",
                            "  Module_Address = 5\n  Channel_Mask = 3\n  Watchdog_On = 1\n"
                            "  Watchdog_Time = 2\n",
                            5,
                            5052,
                            true,
                            {{1, 5.0f}, {2, 0.0f}}},
                           {{0.0f, 5.0f}, {5.0f, 0.0f}, {5.0f, 5.0f}, {5.0f, 5.0f}}},
        SteppedSilenceCase{"kr2069o",
                           {"kr2069o",
                            "I5069O_MODULE",
                            "  Module_Address = 3\n  Channel_Mask = 10\n  Watchdog_On = 1\n"
                            "  Watchdog_Time = 2\n",
                            3,
                            5069,
                            true,
                            {{2, 5.0f}, {4, 0.0f}}},
                           {{0.0f, 5.0f}, {5.0f, 0.0f}, {5.0f, 5.0f}, {5.0f, 5.0f}}},
        SteppedSilenceCase{
            "kr2061", kKr2061, {{5.0f, 7.5f}, {1.0f, 7.5f}, {3.0f, 7.5f}, {3.0f, 7.5f}}}),
    [](const ::testing::TestParamInfo<SteppedSilenceCase>& info) {
        return std::string(info.param.what);
    });

// A module's watchdog is set to a time its port's keep-alive holds, whatever
// the worksheet's Watchdog_Time: below the dialog's 2 s it counts as 2 s, for
// the module and the keep-alive alike; one longer than the module can hold in
// its units (255 of them, 13.5 s in units of 53 ms) is kept alive as the
// dialog's longest, 13 s, would be.
struct HeldCase {
    const char* what;
    const char* className;
    const char* fields; // address, the module's watchdog on, its time
    int address;
    int model;
    bool units53ms;
    double moduleMs;            // the time the module is set to
    const char* told = nullptr; // the one warning of the start, if any
};
class HeldWatchdogs : public OutputModules, public ::testing::WithParamInterface<HeldCase> {};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.what;
}

TEST_P(HeldWatchdogs, TheModuleIsKeptAliveWithinTheTimeItWasSetTo) {
    const HeldCase& c = GetParam();
    modsim::SimModule* s = PortKeepAlive::Started(
        c.className, std::string(c.fields) + "  inputs 1\n  input channels 1\n", c.address, c.model,
        c.units53ms);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->watchdog.timeMs, c.moduleMs);
    for (double t = 0.5; t <= 20.0; t += 0.5) {
        vnxhost::QueueInputBlock(&modules[0]->record, 0, {5.0f});
        sim().AdvanceModuleTime(500);
        CyclesAt(t);
    }
    EXPECT_EQ(s->watchdog.trips, 0);
    EXPECT_EQ(Notes(), Lines{}) << "no keep-alive came late";
    // A stored safety time is not lengthened without a word.
    std::vector<std::string> warnings;
    for (const auto& w : vnxhost::Warnings())
        warnings.push_back(w.text);
    EXPECT_EQ(warnings, c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Times, HeldWatchdogs,
    ::testing::Values(HeldCase{"kr2094oTime0", "I5094_O_MODULE",
                               "  Module_Address = 3\n  Channel_Mask = 1\n  Watchdog_On = 1\n"
                               "  Watchdog_Time = 0\n",
                               3, 5094, false, 2000,
                               "Watchdog_Time is 0 s, below the 2 s a module holds: it is set to "
                               "2 s."},
                      HeldCase{"kr2094oTime1", "I5094_O_MODULE",
                               "  Module_Address = 3\n  Channel_Mask = 1\n  Watchdog_On = 1\n"
                               "  Watchdog_Time = 1\n",
                               3, 5094, false, 2000,
                               "Watchdog_Time is 1 s, below the 2 s a module holds: it is set to "
                               "2 s."},
                      HeldCase{"kr2094oTime30In53msUnits", "I5094_O_MODULE",
                               "  Module_Address = 3\n  Channel_Mask = 1\n  Watchdog_On = 1\n"
                               "  Watchdog_Time = 30\n",
                               3, 2094, true, 255 * 53},
                      HeldCase{"kr2061Time0", "I2061O_MODULE",
                               "  Module_Address = 7\n  Watchdog_On = 1\n  Watchdog_Time = 0\n", 7,
                               5061, false, 2000,
                               "Watchdog_Time is 0 s, below the 2 s a module holds: it is set to "
                               "2 s."}),
    [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.what); });

// A change-writing module asked nothing for a while is not silent: its
// next reply, however late, is no sign of a trip.
TEST_F(OutputModules, AnOutputModuleLeftIdleIsNotSilent) {
    modsim::SimModule* s = Started(kKr2061);
    ASSERT_TRUE(s);
    MonitorClear();
    QueueInputs(kKr2061);
    CyclesAt(0.0);
    const size_t received = s->analogReceived.size();
    for (double t = 1.0; t <= 5.0; t += 1.0)
        CyclesAt(t);
    EXPECT_EQ(s->analogReceived.size(), received) << "nothing changed, nothing written";
    LapseCase changed = kKr2061;
    changed.inputs[0].value = 5.0f;
    QueueInputs(changed);
    CyclesAt(6.0);
    CyclesAt(7.0);
    EXPECT_EQ(s->analogReceived.size(), received + 1) << "the change only";
    EXPECT_EQ(Notes(), Lines{});
    EXPECT_TRUE(vnxhost::Warnings().empty());
}

// The line works but for faults in the replies: the port's reads are held up
// for seconds, by a module that never answers or by faults of every kind but
// a port closed or away. The keep-alive goes out in time all the same, from the
// process calls of the module it serves, and its watchdog never trips.
struct LineCase {
    const char* what;
    bool silentNeighbour;
    double faultRate; // of every kind but a port closed or away, on every module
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
    std::erase(kinds, modsim::Fault::Away);
    sim().SetRandomFaults({kinds, c.faultRate, 35});
    const unsigned lapses = WatchdogLapses(1);
    // The tick count the replies are waited for by keeps up with the
    // experiment's time: a reply awaited holds the port as long as it would.
    const DWORD start = GetTickCount();
    for (int step = 0; step <= 240; ++step) { // 12 s in steps of 50 ms
        if (step % 20 == 0)
            vnxhost::QueueInputBlock(&modules[0]->record, 0, {1.0f + static_cast<float>(step % 3)});
        plat::clock::Set(std::max(GetTickCount(), start + static_cast<DWORD>(step) * 50));
        // One cycle, without waiting for the simulator's output: only what
        // the code itself waits for moves the tick count on.
        vnxhost::SetExperimentTime(step * 0.05);
        for (vnxhost::ModuleInstance* m : modules)
            vnxhost::ProcessModule(m);
        sim().AdvanceModuleTime(50);
    }
    // A cycle takes only what its requests take: a pass of eight answered
    // at once, each after the Brand's gap, takes about 130 ms.
    EXPECT_LT(GetTickCount() - start, 240u * 50 + 250) << "the tick count ran ahead";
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
