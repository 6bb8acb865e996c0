// The counter and frequency family against the simulated module: what a start
// sends by Brand, model, settings and what the module holds; the counters and
// output states each period; the host's actions on counters and outputs.
#include "builds/families_5k.h"
#include "framework/watchdog.h"
#include "tests/families/frame_family_fixture.h"
#include "tests/families/host_program.h"
#include "vnxhost/state.h"

#include <cstring>
#include <functional>

namespace {

#pragma pack(push, 1)
// Drives the counter family's host module against a simulated bus module and checks the exact
// command lines each step sends. A fixture fills the settings record as a worksheet would, loads
// the module under a Brand, and pairs it with a simulated module whose configuration reply is set
// per case. Tests then start the module, step experiment time through periods, press host actions
// and stop. Cases in a loop delete their module and move the simulated one off address 1, so the
// next case's module is the one answering there. Start transcripts, period reads, action commands
// and warnings are compared as lists of line texts.
struct Record {
    int32_t Version;
    char Channel_Name[4][24];
    ComPortConfig Port;
    // Filler fields like this one keep what follows at the byte offsets of the host's record.
    int32_t gap;
    MeasureParams Measure;
    int32_t Module_Address;
    WORD Channel_Mask;
    WORD gap2;
    int32_t Freq_Mode, Freq_Gate, Input, Gate_Mode, Dig_Filter;
    int32_t Width_High, Width_Low, Trig_High, Trig_Low;
    // Two entries each, one per counter channel, whose index shows as the channel digit on the
    // wire: Counter_Value[0] = 1234 is loaded as "@01P0000004D2", 0x4D2 being 1234.
    BOOL Start_Counter[2], Load_Value[2];
    DWORD Counter_Value[2];
    // An enabled alarm is written as "@01PA…" and "@01EA0"; it also holds its output against the
    // host's set-outputs action.
    BOOL Alarm_On[2];
    DWORD Alarm_Value[2];
    char Unit[4][64];
    BOOL Copy_Channel_Name[16];
    int32_t gap3;
};
#pragma pack(pop)
// The tests write the settings through this overlay, so its size must equal the 600 bytes
// NewModuleSettings returns; Counter checks that again at run time.
static_assert(sizeof(Record) == 600);

using Lines = std::vector<std::string>;
// The left list is taken by value and extended, so kProbe + c.lines leaves both operands
// unchanged.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every Brand not named here, BRAND_QARL among them, falls to I5057_MODULE, the class the host
// program's worksheet also uses.
const char* ClassOf(BrandCode brand) {
    switch (brand) {
    case BRAND_DEFAULT:
        return "KR2057_MODULE";
    case BRAND_XX01:
        return "1057_MODULE";
    case BRAND_XX03:
        return "S5057_MODULE";
    default:
        return "I5057_MODULE";
    }
}

class Counters : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        // The module's watchdog state is reset on both sides of each test so none carries into the
        // next.
        WatchdogReset();
    }
    void TearDown() override {
        FrameFamilyTest::TearDown();
        WatchdogReset();
    }

    // A module under `brand` at address 1 on COM1, period 1 s, on `channels`,
    // with its settings as `edit` leaves them, as a worksheet loads it.
    vnxhost::ModuleInstance* Counter(BrandCode brand, WORD channels = 1,
                                     const std::function<void(Record&)>& edit = nullptr) {
        // Registered under the brand first, so that the class ClassOf names exists when the
        // settings and the module are made.
        Register([] { Kr2057_Register(); }, brand);
        // The created counter gives each module a fresh name, C1, C2 and so on, across the loads
        // of one test.
        vnxhost::ModuleShape shape{"C" + std::to_string(++created), "", 0, 1};
        std::vector<BYTE> bytes = vnxhost::NewModuleSettings(ClassOf(brand), &shape);
        EXPECT_EQ(bytes.size(), sizeof(Record));
        // The returned bytes are viewed in place; the values set below are the base that each
        // case's edit may override.
        Record& s = *reinterpret_cast<Record*>(bytes.data());
        s.Module_Address = 1;
        s.Port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        s.Measure.Use_Global_Settings = 0;
        s.Measure.Sample_Distance = 1.0;
        s.Measure.Watchdog_On = 0;
        s.Channel_Mask = channels;
        // The edit runs last, so it wins over every default set above.
        if (edit)
            edit(s);
        shape.outputs = 0;
        // Counts the set bits of channels, each pass clearing the lowest: 0x0A becomes 0x08, then
        // 0, which gives two outputs.
        for (WORD bits = channels; bits; bits &= bits - 1)
            ++shape.outputs;
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::LoadModule(ClassOf(brand), bytes, &answer, &shape);
        // The load counts as good only with both a module and a nonzero answer.
        EXPECT_TRUE(m && answer);
        return m;
    }
    // Adds a simulated module of the model at the address and sets the text it replies to the
    // configuration query; the change goes through sim().Edit, as all the tests' changes to
    // simulated modules do.
    modsim::SimModule* Module(int model, const std::string& config, int address = 1) {
        modsim::SimModule* s = Simulated(model, address);
        sim().Edit([&] { s->configReply = config; });
        return s;
    }
    // The record's first int is the action number and the rest are zero; bits chooses the
    // channels, so action 14 with bits 3 starts both counters. Returns the module's answer: 1
    // taken, 0 refused.
    static LRESULT Execute(vnxhost::ModuleInstance* m, int action, WPARAM bits) {
        int32_t record[4] = {action};
        return vnxhost::SendModuleMessage(m, MODMSG_ACTION_EXECUTE, bits,
                                          reinterpret_cast<LPARAM>(record));
    }
};

// Every start sends these two lines first; the cases list only what follows them.
const Lines kProbe = {"$012", "$01M"};

// Each setting is read back and written only where the module differs; the
// counters are stopped and started as set, after the module's watchdog.
TEST_F(Counters, StartTranscriptsByBrandModelAndWhatTheModuleHolds) {
    struct Case {
        const char* what;
        BrandCode brand;
        int model;
        std::string config; // the module's reply to "$AA2" after "!AA"
        std::function<void(Record&)> settings;
        Lines lines; // after the probe
    };
    // Each case compares the whole transcript, so any added, dropped or reordered line fails it.
    // Under DEFAULT the watchdog value 0x5A shows in "~0120005A"; under QARL the module's reply
    // 510600 is written back as "%0101500600", the preset 1234 goes out as hex 4D2, and a trigger
    // of 31 as "$011H31".
    const Case cases[] = {
        {"defaults on a module alike; watchdog off on a 2057 under DEFAULT",
         BRAND_DEFAULT,
         2057,
         "500600",
         [](Record& s) { s.Measure.Watchdog_Value = 0x5A; },
         {"$012", "$01B", "$01A", "$014", "$010L", "$010H", "$011L", "$011H", "@01G0", "$0160",
          "@01G1", "$0161", "@01DA0", "@01DA1", "~0120005A", "$01500", "$01501", "$01510",
          "$01511"}},
        {"every setting differs; alarm 0 on; watchdog on on a 5057 under QARL",
         BRAND_QARL,
         5057,
         "510600",
         [](Record& s) {
             s.Width_Low = 100;
             s.Trig_High = 31;
             s.Counter_Value[0] = 1234;
             s.Load_Value[1] = 0;
             s.Start_Counter[1] = 0;
             s.Alarm_On[0] = 1;
             s.Alarm_Value[0] = 0x10;
             s.Dig_Filter = 1;
             s.Gate_Mode = 2;
             s.Input = 0;
             s.Measure.Watchdog_On = 1;
             s.Measure.Watchdog_Time = 10;
         },
         {"$012",          "%0101500600", "$01B",   "$01A",          "$01A2",  "$014",    "$0141",
          "$010L",         "$010L00100",  "$010H",  "$011L",         "$011H",  "$011H31", "@01G0",
          "@01P0000004D2", "$0160",       "@01RP",  "@01PA00000010", "@01EA0", "@01DA1",  "~011",
          "~0131FE",       "$01500",      "$01501", "$01510"}},
        {"a width under DEFAULT has four digits",
         BRAND_DEFAULT,
         2057,
         "500600",
         [](Record& s) {
             s.Width_High = 100;
             s.Load_Value[0] = s.Load_Value[1] = 0;
         },
         {"$012", "$01B", "$01A", "$014", "$010L", "$010H", "$010H0100", "$011L", "$011H", "@01DA0",
          "@01DA1", "~01200000", "$01500", "$01501", "$01510", "$01511"}},
        {"frequency mode with 1 s gate and photo isolated input on a 5057 under XX03",
         BRAND_XX03,
         5057,
         "510604",
         [](Record& s) {
             s.Freq_Mode = 1;
             s.Freq_Gate = 1;
             s.Input = 1;
         },
         {"$012", "$01B", "$01B1", "~011", "~013000"}},
        {"no watchdog for a 1057 under XX01",
         BRAND_XX01,
         1057,
         "510600",
         [](Record& s) {
             s.Freq_Mode = 1;
             s.Measure.Watchdog_On = 1;
         },
         {"$012", "$01B", "$011L", "$011H"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh simulated module with its own configuration reply.
        modsim::SimModule* hardware = Module(c.model, c.config);
        vnxhost::ModuleInstance* m = Counter(c.brand, 1, c.settings);
        EXPECT_EQ(Start(m), kProbe + c.lines);
        // A start that writes settings must still leave no warning.
        EXPECT_TRUE(vnxhost::Warnings().empty());
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        // Moving the finished module to 0x7F leaves the next case's new module alone at address 1.
        sim().Edit([&] { hardware->address = 0x7F; });
        // Cleared so the next case's transcript starts empty.
        sim().ClearLines();
        WatchdogReset();
    }
}

// What one start wrote, the next one finds: nothing is written again.
TEST_F(Counters, ASecondStartFindsTheModuleAsSet) {
    // The reply 510600 differs from what the start sets, so the first start writes; the second
    // start, compared below, must find every value as written.
    Module(2057, "510600");
    vnxhost::ModuleInstance* m = Counter(BRAND_QARL, 1, [](Record& s) {
        s.Input = 1;
        s.Width_High = 1020;
        s.Counter_Value[1] = 0xABCDEF01;
        s.Alarm_On[1] = 1;
        s.Alarm_Value[1] = 99;
    });
    Start(m);
    vnxhost::SendModuleMessage(m, MODMSG_STOP);
    const Lines expected = kProbe + Lines{"$012",   "$01B",   "$01A",   "$014",   "$010L",  "$010H",
                                          "@01G0",  "$0160",  "@01G1",  "$0161",  "@01DA0", "@01RA",
                                          "@01EA1", "$01500", "$01501", "$01510", "$01511"};
    // Reads only: no setting, preset or alarm line is written a second time.
    EXPECT_EQ(Start(m), expected);
}

// Each period: a read per counter channel, one output-state read for both
// output channels; counts in decimal under DEFAULT, in hex under the others.
// The counters hold the presets the start loaded.
TEST_F(Counters, CountersAndOutputStatesEachPeriod) {
    struct Case {
        BrandCode brand;
        WORD mask;
        Lines round;
        std::vector<float> samples;
    };
    // Mask 0x0F is two counter channels and two output channels. 0x0C keeps only the outputs, so
    // only "@01DI" is sent. 0x0A keeps channels 1 and 3, so counter 1's read and the output read
    // are sent, giving samples 7 (its preset) and 5. Under DEFAULT the counter reads carry a
    // trailing D for decimal.
    const Case cases[] = {
        {BRAND_DEFAULT, 0x0F, {"#010D", "#011D", "@01DI"}, {1234, 7, 0, 5}},
        {BRAND_QARL, 0x0F, {"#010", "#011", "@01DI"}, {1234, 7, 0, 5}},
        {BRAND_QARL, 0x0C, {"@01DI"}, {0, 5}},
        {BRAND_QARL, 0x0A, {"#011", "@01DI"}, {7, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        modsim::SimModule* hardware = Module(2057, "500600");
        // The module's output register starts at 0x02, which the output-state read reports.
        sim().Edit([&] { hardware->digitalOut = 0x02; });
        vnxhost::ModuleInstance* m = Counter(c.brand, c.mask, [](Record& s) {
            s.Counter_Value[0] = 1234;
            s.Counter_Value[1] = 7;
        });
        Start(m);
        const int outputs = static_cast<int>(c.samples.size());
        // Waits until the last output holds one block, then compares every output's latest sample.
        ASSERT_TRUE(BlocksUntil(m, outputs - 1, 1));
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), c.round);
        for (int k = 0; k < outputs; ++k) {
            EXPECT_EQ(LastSample(m, k), c.samples[k]) << k;
            // The first period's blocks carry start time 0.
            EXPECT_EQ(vnxhost::ReleasedBlocks(&m->connectors[k]).back().startTime, 0.0);
        }
        vnxhost::SetExperimentTime(0.5);
        // Half a period later the module takes a turn but sends nothing, since reads come every 1
        // s.
        TurnsAt(m, 0.5);
        EXPECT_EQ(sentTexts(), c.round) << "nothing before the next period";
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        vnxhost::SetExperimentTime(0);
        sim().Edit([&] { hardware->address = 0x7F; });
        sim().ClearLines();
        WatchdogReset();
    }
}

// The module counts the pulses at its inputs (every 20 ms two at counter 0
// and one at counter 1): in counter mode each period's reads show the counts
// grown from the presets, in frequency mode the pulses a second of the last
// gate time.
TEST_F(Counters, TheReadsFollowThePulsesTheModuleCounts) {
    struct Case {
        const char* what;
        int mode;
        const char* config;
        std::vector<float> counter0, counter1; // by period, 100 ms of module time apart
    };
    // Two pulses per 20 ms are 10 per 100 ms, so counter 0 reads 1000, 1010 and 1020 from its
    // preset; one pulse per 20 ms gives counter 1 0, 5 and 10. In frequency mode the same pulses
    // read 100 and 50 a second.
    const Case cases[] = {
        {"counter mode", 0, "500600", {1000, 1010, 1020}, {0, 5, 10}},
        {"frequency mode, 0.1 s gate", 1, "510600", {100, 100, 100}, {50, 50, 50}},
    };
    // Module time is held and moved by hand, 100 ms per period, while the experiment time steps
    // one second per period.
    sim().HoldModuleTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* hardware = Module(5057, c.config);
        sim().Edit([&] { hardware->inputSchedule = {{0, 1, 0, 3}, 5.0}; });
        vnxhost::ModuleInstance* m = Counter(BRAND_QARL, 0x03, [&](Record& s) {
            s.Freq_Mode = c.mode;
            s.Counter_Value[0] = 1000;
        });
        Start(m);
        for (size_t p = 0; p < c.counter0.size(); ++p) {
            if (p > 0)
                sim().AdvanceModuleTime(100);
            vnxhost::SetExperimentTime(static_cast<double>(p));
            // The (p+1)-th block on output 1 marks that period's reads as done.
            ASSERT_TRUE(BlocksUntil(m, 1, p + 1));
            EXPECT_EQ(LastSample(m, 0), c.counter0[p]) << p;
            EXPECT_EQ(LastSample(m, 1), c.counter1[p]) << p;
        }
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        vnxhost::SetExperimentTime(0);
        sim().Edit([&] { hardware->address = 0x7F; });
        // Waited idle before clearing, so no line of this case lands in the next.
        sim().WaitIdle();
        sim().ClearLines();
    }
}

// The host's actions: refused where the module cannot take them, else sent
// at the module's next idle turn before its reads.
TEST_F(Counters, ActionsAreRefusedOrSentAtTheNextTurn) {
    struct Press {
        int action;
        WPARAM bits;
    };
    struct Case {
        const char* what;
        int mode;
        bool alarm0;
        std::vector<Press> presses;
        std::vector<LRESULT> answers;
        Lines sent;
    };
    // Start with bits 3 starts both counters, stop with bits 1 stops only counter 0, and reset
    // with bits 2 sends only "$0161". With alarm 0 enabled, set-outputs with bits 3 sends
    // "@01DO02", dropping the alarm's output, while set-outputs on that output alone and action 18
    // on it are refused. Action 13 is answered 1 yet sends nothing.
    const Case cases[] = {
        {"start, stop and reset",
         0,
         false,
         {{14, 3}, {15, 1}, {16, 2}},
         {1, 1, 1},
         {"$01501", "$01511", "$01500", "$0161"}},
        {"counter actions in frequency mode", 1, false, {{14, 1}, {16, 3}}, {0, 0}, {}},
        {"outputs owned by an enabled alarm",
         0,
         true,
         {{17, 3}, {17, 1}, {18, 1}},
         {1, 0, 0},
         {"@01DO02"}},
        {"outputs set", 0, false, {{17, 3}}, {1}, {"@01DO03"}},
        {"an action the family does not have", 0, false, {{13, 1}}, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* hardware = Module(2057, c.mode ? "510600" : "500600");
        vnxhost::ModuleInstance* m = Counter(BRAND_QARL, 1, [&](Record& s) {
            s.Freq_Mode = c.mode;
            s.Alarm_On[0] = c.alarm0;
            // The start leaves both counters stopped.
            s.Start_Counter[0] = s.Start_Counter[1] = 0;
        });
        Start(m);
        // The first reads are done and then cleared, so only the actions' lines remain.
        TurnsAt(m, 0.0); // the first reads
        sim().ClearLines();
        std::vector<LRESULT> answers;
        for (const Press& p : c.presses)
            answers.push_back(Execute(m, p.action, p.bits));
        EXPECT_EQ(answers, c.answers);
        // At 0.5 the 1 s read is not yet due, so every line sent belongs to an action.
        TurnsAt(m, 0.5);
        EXPECT_EQ(sentTexts(), c.sent) << "sent at the next turn, the read not yet due";
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        vnxhost::SetExperimentTime(0);
        sim().Edit([&] { hardware->address = 0x7F; });
        sim().ClearLines();
    }
}

// An action pressed while no experiment runs, or in a run that stopped,
// never fires in the next run, whose start sets the counters as the
// worksheet says. One whose command was under way at the stop is told then.
TEST_F(Counters, ThePendingActionsOfOneRunAreGoneAtTheNext) {
    Module(2057, "500600");
    vnxhost::ModuleInstance* m = Counter(BRAND_QARL, 1, [](Record& s) {
        s.Start_Counter[0] = s.Start_Counter[1] = 0;
        s.Load_Value[0] = s.Load_Value[1] = 0;
    });
    // Pressed with no experiment running: answered 1, yet it never reaches the wire.
    EXPECT_EQ(Execute(m, 16, 1), 1);
    Start(m);
    // Pressed in a run that stops before the module's next turn; the next run drops it.
    EXPECT_EQ(Execute(m, 14, 1), 1);
    vnxhost::SendModuleMessage(m, MODMSG_STOP);
    Start(m);
    TurnsAt(m, 0.5);
    // Only the read of counter 0 is sent: neither the earlier reset nor the earlier start.
    EXPECT_EQ(sentTexts(), (Lines{"#010"}));

    // The module stays silent to the start of counter 1, so that command is still under way when
    // the stop comes.
    sim().InjectFaultOn(1, 1, "$01511", modsim::Fault::Silent, -1);
    EXPECT_EQ(Execute(m, 14, 2), 1);
    TurnsAt(m, 0.6);
    ASSERT_EQ(sentTexts(), (Lines{"#010", "$01511"}));
    sim().ClearLines();
    // Cleared so that the stop's warning is the only one.
    vnxhost::ClearRecords();
    vnxhost::SendModuleMessage(m, MODMSG_STOP);
    std::vector<std::string> warnings;
    for (const vnxhost::Warning& w : vnxhost::Warnings())
        warnings.push_back(w.text);
    // The stop names the unanswered action.
    EXPECT_EQ(warnings, std::vector<std::string>{"Action \"KR2057_START_COUNTER\" not confirmed."});
    Start(m);
    TurnsAt(m, 0.5);
    // The next run again sends nothing of it.
    EXPECT_EQ(sentTexts(), (Lines{"#010"}));
}

// The reset-counter action pressed through the host program, by name and by
// number: the counters named by the argument are cleared on the wire; a
// module in frequency mode refuses it and sends nothing.
TEST_F(Counters, TheHostProgramPressesResetCounterDuringARun) {
    // Address 1 counts and address 2 is in frequency mode, matching the worksheet's two modules.
    Module(2057, "500600", 1);
    Module(2057, "510600", 2);
    sims.Stop(); // the program is another process: the simulator keeps real time
    sim().Start();
    const std::filesystem::path folder = testsupport::MakeTestFolder("kr2057-run");
    const HostProgram host(folder);
    testsupport::WriteFile(folder / "counters.vws", "module I5057_MODULE\n"
                                                    "  name \"Counts\"\n"
                                                    "  outputs 1\n"
                                                    "  Module_Address = 1\n"
                                                    "  Load_Value[0] = 0\n"
                                                    "  Load_Value[1] = 0\n"
                                                    "end\n"
                                                    "module I5057_MODULE\n"
                                                    "  name \"Rates\"\n"
                                                    "  outputs 1\n"
                                                    "  Module_Address = 2\n"
                                                    "  Freq_Mode = 1\n"
                                                    "end\n");
    // Counts is reset by name with argument 1 at 0.5 s and by number 16 with argument 2 at 1.5 s;
    // Rates is pressed by name with argument 3 and refuses.
    const std::string presses = " --action 0.5:Counts:KR2057_RESET_COUNTER:1"
                                " --action 0.5:Rates:KR2057_RESET_COUNTER:3"
                                " --action 1.5:Counts:16:2";
    ASSERT_EQ(host.Run("run", host.File("counters.vws") +
                                  " --blocks 3 --cycle-ms 100 --csv /dev/null" + presses),
              0);
    // Each press is listed with its number, name, argument and answer.
    EXPECT_EQ(host.Actions(), (Lines{
                                  "Counts: 16 KR2057_RESET_COUNTER, argument 1: answered 1",
                                  "Rates: 16 KR2057_RESET_COUNTER, argument 3: answered 0",
                                  "Counts: 16 KR2057_RESET_COUNTER, argument 2: answered 1",
                              }));
    sim().WaitIdle();
    Lines resets;
    // A prefix test picks the reset lines of addresses 1 and 2; the absence of any "$026" line
    // shows the refusal sent nothing.
    for (const std::string& line : sentTexts())
        if (line.rfind("$016", 0) == 0 || line.rfind("$026", 0) == 0)
            resets.push_back(line);
    // Argument 1 clears counter 0, and argument 2 clears counter 1.
    EXPECT_EQ(resets, (Lines{"$0160", "$0161"}));
    std::filesystem::remove_all(folder);
}

} // namespace
