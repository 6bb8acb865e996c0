// The alarm input families against simulated alarm modules: their start
// transcripts under the Brands, the five functions read with three requests,
// the host's actions pressed during a run, the limits typed in the dialog,
// the record through a worksheet, and their registrations.
#include "builds/families_5k.h"
#include "families/analog/alarm_input.h"
#include "framework/channel_bar.h"
#include "framework/watchdog.h"
#include "host/library.h"
#include "modsim/line.h"
#include "platform/resources.h"
#include "platform/testing_ui.h"
#include "tests/bus/sim_fixture.h"
#include "tests/families/family_fixture.h"
#include "tests/families/frame_family_fixture.h"
#include "tests/families/host_program.h"
#include "vnxhost/experiment.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

// Registers the three alarm families. Make hands this function to Register together with the
// setup's Brand, so a class name such as I5072_I_MODULE exists before CreateModule looks it up.
void RegisterAlarmFamilies() {
    Kr2072_Register();
    Kr2072p_Register();
    Kr2046_Register();
}

// Watchdog part of a setup. Make copies it field by field into Measure.Watchdog_On, Watchdog_Time
// and Watchdog_Value. The default is off, 6 seconds and value 0.
struct Watchdog {
    bool on = false;
    int32_t seconds = 6;
    WORD value = 0;
};

// What a module is told at start.
struct Given {
    BrandCode brand;
    const char* className;
    // One bit for each function to read. Make sets the module's output count to the number of set
    // bits, so 0x1F gives five outputs and 0x09 gives two.
    WORD mask = 0x1F;
    // Goes unchanged into Family.Range; the dialog tests show that a dialog entry and the stored
    // range can differ, as entry 3 stores 11 for I5046_I_MODULE.
    int range = 5;
    // Alarm_On and Alarm_Latched: in the start transcripts, "@01DA" is sent with the alarm off,
    // and "@01CA" with it on.
    bool alarmOn = false, latched = false;
    // Limits in the unit stored in Settings; for kr2046 that is V even where the dialog shows mV.
    double high = 0, low = 0;
    Watchdog watchdog = {};
};

class AlarmInputs : public FrameFamilyTest {
  protected:
    // Clears the watchdog and any UI script or records from an earlier test before it starts, so
    // leftovers never count against this one.
    void SetUp() override {
        FrameFamilyTest::SetUp();
        WatchdogReset();
        ui::ClearScript();
        ui::ClearRecords();
    }
    // Fails a test whose scripted dialog steps were not all consumed. It then clears the script
    // and the watchdog so the next test starts empty.
    void TearDown() override {
        EXPECT_EQ(ui::StepsLeft(), 0u) << "the script was not used up";
        ui::ClearScript();
        FrameFamilyTest::TearDown();
        WatchdogReset();
    }

    // Settings of a module made by Make; m must not be null.
    static alarm_input::Settings& S(vnxhost::ModuleInstance* m) {
        return *static_cast<alarm_input::Settings*>(m->record.settings);
    }
    // Runtime state kept in the module's record. Tests set checksum, pattern and actions here
    // directly.
    static alarm_input::Runtime& R(vnxhost::ModuleInstance* m) {
        return tmpl::RuntimeOf<alarm_input::Runtime>(&m->record);
    }

    // A module of the class as the setup says, at address 1 on COM1, one
    // sample a second; its outputs numbered by its functions.
    vnxhost::ModuleInstance* Make(const Given& given) {
        // Registration comes first, under the Brand, because the class name only resolves once its
        // family is registered.
        Register(RegisterAlarmFamilies, given.brand);
        // Names count up from M1. Discard resets `created`, so each case's module is M1 again,
        // which the warning texts such as "M1: Communication problem..." rely on.
        vnxhost::ModuleShape shape{"M" + std::to_string(++created), "", 0,
                                   std::popcount(unsigned{given.mask})};
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(given.className, &answer, &shape);
        // Both a module and a nonzero answer are expected. A null module returns early, and
        // callers ASSERT on it.
        EXPECT_TRUE(m && answer) << given.className;
        if (!m)
            return nullptr;
        alarm_input::Settings& s = S(m);
        s.Module_Address = 1;
        s.Port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        s.Channel_Mask = given.mask;
        s.Family.Range = given.range;
        s.Family.Alarm_On = given.alarmOn;
        s.Family.Alarm_Latched = given.latched;
        s.Family.Alarm_High = given.high;
        s.Family.Alarm_Low = given.low;
        s.Measure.Use_Global_Settings = 0;
        s.Measure.Sample_Distance = 1.0;
        s.Measure.Watchdog_On = given.watchdog.on;
        s.Measure.Watchdog_Time = given.watchdog.seconds;
        s.Measure.Watchdog_Value = given.watchdog.value;
        // The settings are filled before MODMSG_LOADED is sent, so the module sees them at load;
        // it must answer 1.
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_LOADED), 1);
        return m;
    }
    // Picks the simulated module of the given model and sets its alarm mode and watchdog time
    // units inside sim().Edit before any request reaches it.
    modsim::SimModule* Alarm(int model, char mode = '0', bool units53 = false) {
        modsim::SimModule* s = Simulated(model);
        sim().Edit([&] {
            s->alarmMode = mode;
            s->watchdog.units53ms = units53;
        });
        return s;
    }
    // The module stopped and gone with the host's memory, and its simulated
    // one moved out of the way of the next case.
    void Discard(vnxhost::ModuleInstance* m, modsim::SimModule* s) {
        // Stops the module, then ends scanning and monitoring before the host's memory is reset,
        // so nothing still running refers to the module.
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        ScanExit();
        MonitorStop();
        vnxhost::Reset();
        WatchdogReset();
        sim().Edit([&] { s->address = 0x7F; });
        sim().ClearLines();
        // Makes the next case's module M1 again.
        created = 0;
    }
    // Sends MODMSG_ACTION_EXECUTE with a four-word record whose first word is the action number
    // and the rest zero. The argument rides in WPARAM, and the module's answer is returned; 13
    // answers 1 on a kr2072 with a counter.
    static LRESULT Execute(vnxhost::ModuleInstance* m, int action, WPARAM argument = 0) {
        int32_t record[4] = {action};
        return vnxhost::SendModuleMessage(m, MODMSG_ACTION_EXECUTE, argument,
                                          reinterpret_cast<LPARAM>(record));
    }
};

constexpr Watchdog kOff{};

TEST_F(AlarmInputs, StartConfiguresRangeAlarmCounterAndTheModulesWatchdog) {
    struct Case {
        const char* what;
        Given given;
        // Model of the simulated module. It may differ from the class, as 1072 under
        // I5072_I_MODULE.
        int model;
        char mode; // the module's alarm mode: '0' off, '1' momentary, '2' latched
        // Passed to Alarm as the module's 53 ms watchdog unit flag.
        bool units53;
        bool again; // started once before: the module holds what it was told
        // Every line sent during the start, in order, with no checksum.
        Lines lines;
    };
    // Worked values: 2.0 and -0.5 go as "@01HI+2.0000" and "@01LO-0.5000". Beyond the bound,
    // 100000.0 and -250000.0 both go as 99999 with their sign, "+099999" and "-099999".
    const Case cases[] = {
        {"kr2072 QARL: limits in the range's own form, counter cleared",
         {BRAND_QARL, "I5072_I_MODULE", 0x1F, 5, true, true, 2.0, -0.5},
         5072,
         '2',
         false,
         false,
         {"$012", "$01M", "~011", "$012", "@01DI", "@01RH", "@01HI+2.0000", "@01RL", "@01LO-0.5000",
          "@01CA", "@01CE", "~013000"}},
        {"kr2072 QARL: a limit of 100000 or more, up or down, goes as 99999",
         {BRAND_QARL, "I5072_I_MODULE", 0x1F, 5, true, true, 100000.0, -250000.0},
         5072,
         '2',
         false,
         false,
         {"$012", "$01M", "~011", "$012", "@01DI", "@01RH", "@01HI+099999", "@01RL", "@01LO-099999",
          "@01CA", "@01CE", "~013000"}},
        {"kr2072 DEFAULT: range and mode written, watchdog in 53 ms units",
         {BRAND_DEFAULT, "KR2072_MODULE", 0x1F, 3, true, true, 400.0, -20.0, {true, 6, 0x1A5}},
         2072,
         '0',
         true,
         false,
         {"$012", "$01M", "$012", "%0101030600", "@01DI", "@01EAL", "@01RH", "@01HI+400.00",
          "@01RL", "@01LO-20.000", "@01CA", "@01CE", "$01F", "~012171A5"}},
        {"kr2072 XX03: what the module holds is not written again",
         {BRAND_XX03, "S5072_I_MODULE", 0x01, 5, true, false, 1.5, -1.5, {true, 30, 0x0103}},
         5072,
         '1',
         false,
         true,
         {"$012", "$01M", "~011", "$012", "@01DI", "@01RH", "@01RL", "@01CA", "~0150303",
          "~0131FF"}},
        {"kr2072 QARL, model 1072: alarm switched off, the 5072 watchdog",
         {BRAND_QARL, "I5072_I_MODULE", 0x02},
         1072,
         '2',
         false,
         false,
         {"$012", "$01M", "~011", "$012", "@01DI", "@01DA", "~013000"}},
        {"kr2072p QARL: type L, its limits kept as typed",
         {BRAND_QARL, "I5072P_I_MODULE", 0x01, 23, true, false, 750.5, -150.0},
         5072,
         '0',
         false,
         false,
         {"$012", "$01M", "~011", "$012", "%0101170600", "@01DI", "@01EAM", "@01RH", "@01HI+0750.5",
          "@01RL", "@01LO-0150.0", "@01CA", "~013000"}},
        {"kr2046 QARL: mV limits stored in V, the 5046 watchdog",
         {BRAND_QARL, "I5046_I_MODULE", 0x1F, 11, true, true, 0.3, -0.3, {true, 6, 0x1A5}},
         5046,
         '0',
         false,
         false,
         {"$012", "$01M", "$012", "%01010B0600", "@01DI", "@01EAL", "@01RH", "@01HI+000.30",
          "@01RL", "@01LO-000.30", "@01CA", "@01CE", "~015A5A5", "~01313C"}},
        {"kr2046 XX03, model 2046: its watchdog off",
         {BRAND_XX03, "S5046_I_MODULE", 0x08, 9},
         2046,
         '0',
         false,
         false,
         {"$012", "$01M", "~011", "$012", "@01DI", "~01200000"}},
        {"kr2046 XX06, model 2046: its watchdog on",
         {BRAND_XX06, "HB3027_MODULE", 0x10, 9, false, false, 0, 0, {true, 6, 0}},
         2046,
         '0',
         false,
         false,
         {"$012", "$01M", "$012", "@01DI", "@01CE", "$01F", "~01213C00"}},
        {"kr2072 DEFAULT, model 1072: no watchdog",
         {BRAND_DEFAULT, "KR2072_MODULE", 0x01, 5, false, false, 0, 0, {true, 6, 0}},
         1072,
         '0',
         false,
         false,
         {"$012", "$01M", "$012", "@01DI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* s = Alarm(c.model, c.mode, c.units53);
        vnxhost::ModuleInstance* m = Make(c.given);
        ASSERT_TRUE(m);
        // A first start and stop lets the module take the settings, so the transcript compared
        // next is that of a second start, where the XX03 case expects no range or mode written.
        if (c.again) {
            Start(m);
            vnxhost::SendModuleMessage(m, MODMSG_STOP);
        }
        // Start returns the lines sent while starting; the whole list must match, so any extra or
        // reordered request fails the case.
        EXPECT_EQ(Start(m), c.lines);
        Discard(m, s);
    }
}

TEST_F(AlarmInputs, FiveFunctionsAreReadWithAtMostThreeRequests) {
    struct Case {
        WORD mask;
        Lines lines;
        std::vector<float> outputs;
    };
    // With the simulated values set below (analog 1.25, counter 42), output 0 reads 1.25 and the
    // last output reads 42. Mask 0x16 leaves bit 0 out, so no "#01" is sent; 0x09 has no bit 4, so
    // no "@01RE".
    const Case cases[] = {
        {0x1F, {"#01", "@01DI", "@01RE"}, {1.25f, 0.0f, 5.0f, 5.0f, 42.0f}},
        {0x16, {"@01DI", "@01RE"}, {0.0f, 5.0f, 42.0f}}, // both outputs from one reply
        {0x09, {"#01", "@01DI"}, {1.25f, 5.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        modsim::SimModule* s = Alarm(2072);
        vnxhost::ModuleInstance* m = Make({BRAND_QARL, "I5072_I_MODULE", c.mask});
        ASSERT_TRUE(m);
        Start(m);
        // The values change after Start, so only the reads see them, not the start transcript.
        sim().Edit([&] {
            s->analog[0] = modsim::ValueSource::Constant(1.25);
            s->digitalOut = 0x02;
            s->digitalIn = 0x01;
            s->eventCount = 42;
        });
        // The index of the last output, outputs - 1, is what BlocksUntil waits on: 4 for mask 0x1F
        // and 1 for 0x09.
        const int outputs = static_cast<int>(c.outputs.size());
        ASSERT_TRUE(BlocksUntil(m, outputs - 1, 1));
        EXPECT_EQ(sentTexts(), c.lines);
        for (int k = 0; k < outputs; ++k)
            EXPECT_EQ(LastSample(m, k), c.outputs[k]) << "output " << k;
        Discard(m, s);
    }
}

TEST_F(AlarmInputs, AModuleOfAnotherTypeOrNoneIsRefused) {
    struct Case {
        const char* className;
        int model; // 0 with `silent`: the module does not answer
        bool silent;
        const char* warning;
    };
    const Case cases[] = {
        {"I5072P_I_MODULE", 0, false, "Wrong module type connected."},
        {"I5072_I_MODULE", 5054, false, "Wrong module type connected."},
        {"I5072_I_MODULE", 0, true, "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // The silent case still needs a module in the simulator. Moving it to address 0x7F leaves
        // address 1 with no one to answer.
        modsim::SimModule* s = Alarm(c.silent ? 5072 : c.model);
        if (c.silent)
            sim().Edit([&] { s->address = 0x7F; });
        vnxhost::ModuleInstance* m = Make({BRAND_QARL, c.className, 0x01});
        ASSERT_TRUE(m);
        // A refused start answers 0 and stops the experiment exactly once, with exactly one
        // warning whose text is compared.
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 0);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        Discard(m, s);
    }
}

// kr2046 may start without its module's answer: then nothing that needs the
// answer is sent, the counter is cleared all the same (a module that refuses
// it does not stop the run the user chose), the checksum flag stays as the
// last run left it, and the module is read as usual.
TEST_F(AlarmInputs, StartedAnywayOnlyTheCounterIsClearedWithTheFlagItHad) {
    Alarm(5046);
    vnxhost::ModuleInstance* m =
        Make({BRAND_QARL, "I5046_I_MODULE", 0x1F, 11, true, true, 0.3, -0.3, {true, 6, 0x1A5}});
    ASSERT_TRUE(m);
    R(m).checksum = 1; // the module answered with checksums in the last run
    // "?" to the four probes (no answer) and to the counter's clearing.
    sim().InjectFault(1, 1, modsim::Fault::Question, 5);
    // Answers Yes to the message box raised when the module does not answer, so the start goes on
    // without it.
    ui::QueueMessageBoxAnswer(IDYES);
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1);
    sim().WaitIdle();
    Lines others;
    // Drops every line starting with "$012"; rfind(x, 0) == 0 is a prefix test.
    for (const std::string& line : sentTexts())
        if (line.rfind("$012", 0) != 0)
            others.push_back(line);
    ASSERT_EQ(others.size(), 1u);
    // The one remaining line must be the counter's clearing, compared without its checksum because
    // the flag was left at 1.
    EXPECT_EQ(modsim::WithoutChecksum(others[0]), "@01CE") << others[0];
    EXPECT_EQ(R(m).checksum, 1);
    EXPECT_EQ(ScanRequestCount(), 3);
    // Going on without the module must neither stop the experiment nor leave a warning.
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
    EXPECT_TRUE(vnxhost::Warnings().empty());
}

// Presses during a run, as a user's buttons: each reaches the module at its
// next idle turn; a burst of output presses is one write of the outputs.
TEST_F(AlarmInputs, ActionsPressedDuringARunReachTheModule) {
    struct Case {
        const char* what;
        int model;
        Given given;
        std::vector<const char*> presses;
        std::vector<LRESULT> answers;
        // Count of each listed line among all lines sent over the run. 0 means the line must never
        // be sent.
        std::map<std::string, long> counts; // of each line over the run
        uint32_t outputs;                   // the module's outputs at the end
        int counter;                        // and its counter
    };
    // First case: the counter is cleared at start and again when pressed, so "@01CE" twice.
    // SET_DOUT:3 then action 16 with argument 1 leave outputs 0x02, written once as "@01DO02".
    // Action 14 answers 0 with the alarm off, so no "@01CA".
    const Case cases[] = {
        {"counter and outputs",
         5072,
         {BRAND_QARL, "I5072_I_MODULE", 0x1F},
         {"0.3:M1:KR2072_RESET_COUNTER", "0.3:M1:KR2072_SET_DOUT:3", "0.3:M1:16:1",
          "0.3:M1:KR2072_RESET_ALARM"},
         {1, 1, 1, 0},
         {{"@01CE", 2}, {"@01DO02", 1}, {"@01CA", 0}},
         0x02,
         0},
        {"kr2046 outputs",
         5046,
         {BRAND_XX03, "S5046_I_MODULE", 0x06, 9},
         {"0.3:M1:KR2046_SET_DOUT:1", "0.3:M1:KR2046_RESET_COUNTER"},
         {1, 0},
         {{"@01DO01", 1}, {"@01CE", 0}},
         0x01,
         42},
        {"latched alarm",
         5072,
         {BRAND_QARL, "I5072_I_MODULE", 0x01, 5, true, true, 2.0, -2.0},
         {"0.3:M1:KR2072_RESET_ALARM", "0.3:M1:KR2072_SET_DOUT:1", "0.3:M1:13"},
         {1, 0, 0},
         {{"@01CA", 2}, {"@01CE", 0}},
         0x00,
         42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* s = Alarm(c.model);
        // The counter starts at 42, so a case that clears it ends at 0, and one that does not ends
        // at 42.
        sim().Edit([&] { s->eventCount = 42; });
        vnxhost::ModuleInstance* m = Make(c.given);
        ASSERT_TRUE(m);
        S(m).Measure.Sample_Distance = 0.1;
        plat::clock::UseRealClock(); // the run's experiment time is real time
        const std::vector<vnxhost::ModuleInstance*> modules = {m};
        std::vector<vnxhost::ActionPress> presses(c.presses.size());
        // Each press text gives a time, the module's name, an action by name or number and an
        // optional argument. It is parsed, then resolved against this run's modules, with the
        // parser's error shown on failure.
        for (size_t i = 0; i < presses.size(); ++i) {
            std::string error;
            ASSERT_TRUE(vnxhost::ParseActionPress(c.presses[i], presses[i], &error)) << error;
            ASSERT_TRUE(vnxhost::FindAction(presses[i], modules, &error)) << error;
        }
        vnxhost::RunLimits limits;
        limits.blocks = 8;
        // The run must end clean; if not, the first warning is shown as the reason.
        ASSERT_TRUE(vnxhost::RunExperiment({}, modules, limits, presses).Clean())
            << (vnxhost::Warnings().empty() ? "" : vnxhost::Warnings()[0].text);
        sim().WaitIdle();
        for (size_t i = 0; i < presses.size(); ++i) {
            // A zero pressedAt means the press never happened during the run.
            ASSERT_TRUE(presses[i].pressedAt) << c.presses[i];
            EXPECT_EQ(presses[i].answer, c.answers[i]) << c.presses[i];
        }
        const Lines sent = sentTexts();
        for (const auto& [line, count] : c.counts)
            EXPECT_EQ(std::count(sent.begin(), sent.end(), line), count) << line;
        EXPECT_EQ(s->digitalOut, c.outputs);
        EXPECT_EQ(s->eventCount, c.counter);
        Discard(m, s);
    }
}

TEST_F(AlarmInputs, AFailedActionShowsThisModulesOwnMessage) {
    Alarm(2072);
    vnxhost::ModuleInstance* m = Make({BRAND_QARL, "I5072_I_MODULE", 0x10});
    ASSERT_TRUE(m);
    Start(m);
    // Error_Stop is set after Start, so it only governs what follows, here the failed action.
    S(m).Measure.Error_Stop = 1;
    // Action 13 is queued and answers 1 at once; the request itself goes out when the module is
    // processed.
    EXPECT_EQ(Execute(m, 13), 1);
    // Two "?" answers: the request is sent twice, and both fail before the warning.
    sim().InjectFault(1, 1, modsim::Fault::Question, 2);
    vnxhost::ProcessModule(m);
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"@01CE", "@01CE"}));
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    // The warning names the module (M1), its port and its address, all as Make set them.
    EXPECT_EQ(vnxhost::Warnings()[0].text, "M1: Communication problem. Module on COM1, address 1.");
}

// An action whose command is under way when the experiment stops is told
// at the stop, as in every family with actions: whether the module cleared
// its counter is unknown. The next start sends it again.
TEST_F(AlarmInputs, AnActionUnderWayAtTheStopIsTold) {
    Alarm(2072);
    vnxhost::ModuleInstance* m = Make({BRAND_QARL, "I5072_I_MODULE", 0x10});
    ASSERT_TRUE(m);
    Start(m);
    // Exactly one "@01CE" goes unanswered, so the action is still under way when the stop comes.
    sim().InjectFaultOn(1, 1, "@01CE", modsim::Fault::Silent, 1);
    EXPECT_EQ(Execute(m, 13), 1);
    vnxhost::ProcessModule(m);
    sim().WaitIdle();
    ASSERT_EQ(sentTexts(), (Lines{"@01CE"}));
    // Clears the host's records so that only the stop's warning is counted.
    vnxhost::ClearRecords();
    vnxhost::SendModuleMessage(m, MODMSG_STOP);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "M1");
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Action \"KR2072_RESET_COUNTER\" not confirmed. It is "
                                           "sent again at the next start.");
    sim().ClearLines();
    Start(m);
    vnxhost::ProcessModule(m);
    sim().WaitIdle();
    // The unconfirmed counter clearing must be the first line among those recorded after the
    // restart.
    EXPECT_EQ(sentTexts().front(), "@01CE");
}

// A limit typed in the dialog is clamped to the range when the edit loses
// the focus, and goes to the module in the form of the Brand.
TEST_F(AlarmInputs, LimitsTypedInTheDialogReachTheModule) {
    struct Case {
        BrandCode brand;
        const char* className;
        // Index picked in the dialog's range list. The range it stores can differ, as entry 16
        // stores 23.
        int rangeEntry;
        int range;
        const char* unit;
        const char* high;
        // The high limit as its edit shows it after losing the focus, clamped: "600" becomes
        // "+500.00".
        const char* highShown;
        const char* low;
        Lines limits;
    };
    // Written as two literals because a hex escape takes every hex digit that follows, and C is a
    // hex digit; "\xB0C" would be one escape.
    const char* const kDegrees = "\xB0"
                                 "C";
    // Trace for I5046 QARL: "600" mV is clamped to 500 mV, stored as 0.5 V and sent "+000.50".
    // Under DEFAULT the same 0.5 goes as "+00.500".
    const Case cases[] = {
        {BRAND_QARL,
         "I5072_I_MODULE",
         3,
         3,
         "mV",
         "600",
         "+500.00",
         "-20",
         {"@01HI+500.00", "@01LO-020.00"}},
        {BRAND_DEFAULT,
         "KR2072_MODULE",
         3,
         3,
         "mV",
         "600",
         "+500.00",
         "-20",
         {"@01HI+500.00", "@01LO-20.000"}},
        // Shown and typed in mV, stored and sent in V.
        {BRAND_QARL,
         "I5046_I_MODULE",
         3,
         11,
         "mV",
         "600",
         "+500.00",
         "-300",
         {"@01HI+000.50", "@01LO-000.30"}},
        {BRAND_DEFAULT,
         "KR2046_MODULE",
         3,
         11,
         "mV",
         "600",
         "+500.00",
         "-300",
         {"@01HI+00.500", "@01LO-00.300"}},
        // Type L has no bounds of its own: nothing becomes 0.
        {BRAND_QARL,
         "I5072P_I_MODULE",
         16,
         23,
         kDegrees,
         "900",
         "+900.00",
         "-210",
         {"@01HI+0900.0", "@01LO-0210.0"}},
    };
    // The dialog needs the channel bar window classes; they are unregistered after the last case.
    RegisterChannelBarClasses(LibraryInstance);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // A module of the family's own type: kr2046's ranges are 8 to 13.
        modsim::SimModule* s = Alarm(c.range > 10 && c.range < 14 ? 2046 : 2072, '2');
        vnxhost::ModuleInstance* m = Make({c.brand, c.className, 0x01});
        ASSERT_TRUE(m);
        // The script is queued before MODMSG_SETTINGS opens the dialog, which then plays the
        // steps. Moving focus to 1133 makes the high edit 1132 lose it, which is when the typed
        // high is clamped and reshown.
        ui::Script({
            step::Pick(alarm_input::IDC_RANGE, c.rangeEntry),
            step::Click(1130),
            step::Click(1137),
            step::Type(1132, c.high),
            step::Focus(1133),
            step::Inspect([&](HWND d) {
                EXPECT_EQ(ui::Read(d, 1132).text, c.highShown);
                EXPECT_EQ(ui::Read(d, 1134).text, c.unit);
            }),
            step::Type(1133, c.low),
            step::OK(),
        });
        // OK must close the dialog with answer 1 for the settings to be stored.
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        EXPECT_EQ(S(m).Family.Range, c.range);
        EXPECT_EQ(S(m).Unit[0], std::string(c.unit));
        const Lines sent = Start(m);
        Lines limits;
        // Keeps only the high and low limit lines of the start transcript.
        for (const std::string& line : sent)
            if (line.rfind("@01HI", 0) == 0 || line.rfind("@01LO", 0) == 0)
                limits.push_back(line);
        EXPECT_EQ(limits, c.limits);
        Discard(m, s);
    }
    UnregisterChannelBarClasses(LibraryInstance);
}

// The edits show a limit rounded and in the unit of the range they were
// shown for: OK takes a limit only from an edit the user changed, at full
// precision; a range changed under an untouched limit keeps the limit,
// clamped to the new range.
TEST_F(AlarmInputs, OnlyALimitTheUserChangedIsTakenFromItsEdit) {
    struct Case {
        const char* what;
        Given given;
        std::vector<ui::Step> steps;
        double high, low; // stored after OK
        Lines limits;     // at the next start under QARL
    };
    // First case: 0.3 V is inside +/-5 V and is kept, but it is sent in that range's form,
    // "+0.3000". Second case: 2 V exceeds +/-500 mV, so it is clamped to 0.5 while the untouched
    // low of -0.1 stays.
    const Case cases[] = {
        {"kr2046: 300 mV, range to +/-5 V",
         {BRAND_QARL, "I5046_I_MODULE", 0x01, 11, true, false, 0.3, -0.3},
         {step::Pick(alarm_input::IDC_RANGE, 1), step::OK()},
         0.3,
         -0.3,
         {"@01HI+0.3000", "@01LO-0.3000"}},
        {"kr2046: 2 V, range to +/-500 mV",
         {BRAND_QARL, "I5046_I_MODULE", 0x01, 8, true, false, 2.0, -0.1},
         {step::Pick(alarm_input::IDC_RANGE, 3), step::OK()},
         0.5,
         -0.1,
         {"@01HI+000.50", "@01LO-000.10"}},
        {"kr2072: typed and confirmed with Enter, the other untouched",
         {BRAND_QARL, "I5072_I_MODULE", 0x01, 5, true, false, 1.0, -2.4567},
         {step::Type(1132, "1.2345"), step::OK()},
         1.2345,
         -2.4567,
         {"@01HI+1.2345", "@01LO-2.4567"}},
        {"kr2072: typed, then the focus through both edits",
         {BRAND_QARL, "I5072_I_MODULE", 0x01, 5, true, false, 1.0, -2.4567},
         {step::Type(1132, "1.2345"), step::Focus(1133), step::Focus(1132), step::Click(IDOK)},
         1.2345,
         -2.4567,
         {"@01HI+1.2345", "@01LO-2.4567"}},
    };
    RegisterChannelBarClasses(LibraryInstance);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ranges above 7 are kr2046's, so a 2046 module is simulated for them.
        modsim::SimModule* s = Alarm(c.given.range > 7 ? 2046 : 2072, '1');
        vnxhost::ModuleInstance* m = Make(c.given);
        ASSERT_TRUE(m);
        ui::Script(c.steps);
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        EXPECT_EQ(S(m).Family.Alarm_High, c.high);
        EXPECT_EQ(S(m).Family.Alarm_Low, c.low);
        Lines limits;
        for (const std::string& line : Start(m))
            if (line.rfind("@01HI", 0) == 0 || line.rfind("@01LO", 0) == 0)
                limits.push_back(line);
        EXPECT_EQ(limits, c.limits);
        Discard(m, s);
    }
    UnregisterChannelBarClasses(LibraryInstance);
}

TEST_F(AlarmInputs, TheRecordTravelsThroughAWorksheetAndLoadsWithNoActionWaiting) {
    vnxhost::ModuleInstance* m =
        Make({BRAND_QARL, "I5072_I_MODULE", 0x15, 17, true, true, 900.5, 12.25});
    ASSERT_TRUE(m);
    vnxhost::ModuleInstance* back = RoundTrip(m);
    ASSERT_TRUE(back);
    const alarm_input::Settings& s = S(back);
    EXPECT_EQ(s.Family.Range, 17);
    EXPECT_EQ(s.Family.Alarm_On, 1);
    EXPECT_EQ(s.Family.Alarm_Latched, 1);
    EXPECT_EQ(s.Family.Alarm_High, 900.5);
    EXPECT_EQ(s.Family.Alarm_Low, 12.25);
    EXPECT_EQ(s.Channel_Mask, 0x15);
    EXPECT_EQ(s.Channel_Name[4], std::string("Counter"));

    // A pattern and a ring holding actions 15, 13 and 14 are planted before MODMSG_LOADED. Loading
    // must clear both, so no action waits from an earlier run.
    R(back).pattern = 3;
    R(back).actions = tmpl::ActionRing{{15, 13, 14}, 3, 1, 1};
    EXPECT_EQ(vnxhost::SendModuleMessage(back, MODMSG_LOADED), 1);
    EXPECT_EQ(R(back).pattern, 0);
    EXPECT_EQ(R(back).actions.count, 0);
}

// The alarm types in the host: registered under each Brand in the order the
// host learns them, and pressed by the host program during a run.
class AlarmsInTheHost : public FamilyTest {};

TEST_F(AlarmsInTheHost, EachBrandRegistersItsAlarmTypesInOrder) {
    struct Type {
        const char* className;
        const char* defaultName;
        const char* description;
        int menuCommand;
        int helpContext;
        const char* icon;
        const char* input;
    };
    // A std::map, so brands are checked in key order, and each one is loaded after a fresh Reset.
    // "XX04" expects no alarm types at all.
    const std::map<std::string, std::vector<Type>> brands = {
        {"Plain",
         {{"KR2072_MODULE", "KR2072-00", "KR2072 Analog Input", 2950, 1100, "KR2072_ICO",
           "KR2072_IN"},
          {"KR2046_MODULE", "KR2046-00", "KR2046 Analog Input", 2952, 1105, "KR2046_ICO",
           "KR2046_IN"}}},
        {"XX01",
         {{"1072_MODULE", "1072-00", "KR2072 Analog Input", 2950, 1100, "KR2072_ICO", "A1072_IN"},
          {"1046_MODULE", "1046-00", "KR2046 Analog Input", 2952, 1105, "KR2046_ICO", "B9046_IN"}}},
        {"XX04", {}},
        {"XX03",
         {{"S5072_I_MODULE", "S5072-I-00", "S-5072-I Thermocouple", 2950, 1100, "KR2072_ICO",
           "S5072I_IN"},
          {"S5046_I_MODULE", "S5046-I-00", "S-5046-I Analog Input", 2952, 1105, "KR2046_ICO",
           "S5046I_IN"}}},
        {"XX05",
         {{"O2072_MODULE", "O2072-00", "KR2072 Analog Input", 2950, 1100, "KR2072_ICO",
           "TVL2072_IN"},
          {"O2046_MODULE", "O2046-00", "KR2046 Analog Input", 2952, 1105, "KR2046_ICO",
           "TVL2046_IN"}}},
        {"XX06",
         {{"HB3027_MODULE", "S3027-00", "KR2046 Analog Input", 2952, 1105, "KR2046_ICO",
           "HB3027_IN"}}},
        {"QarLink",
         {{"I5072_I_MODULE", "I5072-I-00", "KR2072 Analog Input", 2950, 1100, "KR2072_ICO",
           "I5072I_IN"},
          {"I5072P_I_MODULE", "I5072P-I-00", "KR2072 Analog Input", 2951, 1100, "KR2072_ICO",
           "I5072P_IN"},
          {"I5046_I_MODULE", "I5046-I-00", "KR2046 Analog Input", 2952, 1105, "KR2046_ICO",
           "I5046I_IN"}}},
    };
    for (const auto& [prefix, expected] : brands) {
        SCOPED_TRACE(prefix);
        vnxhost::Reset();
        vnxhost::Plugin* plugin = Load(prefix + "_5K");
        ASSERT_TRUE(plugin);
        size_t next = 0;
        for (const vnxhost::RegisteredClass& r : plugin->classes) {
            // Only classes with menu commands 2950 to 2952 are alarm types here; every other class
            // the plugin registers is skipped.
            if (r.def.menuCommand < 2950 || r.def.menuCommand > 2952)
                continue;
            // An alarm class beyond the expected list fails here, before expected is indexed past
            // its end.
            ASSERT_LT(next, expected.size()) << r.className;
            const Type& t = expected[next++];
            EXPECT_EQ(r.className, t.className);
            EXPECT_EQ(r.defaultName, t.defaultName);
            EXPECT_EQ(r.description, t.description);
            EXPECT_EQ(r.def.menuCommand, t.menuCommand);
            EXPECT_EQ(r.def.helpContext, t.helpContext);
            EXPECT_EQ(plat::BitmapName(r.def.iconBitmap), t.icon);
            EXPECT_EQ(plat::BitmapName(r.def.inputBitmap), t.input);
            // These three sizes are the same for every alarm type of every Brand.
            EXPECT_EQ(r.def.settingsSize, 1608);
            EXPECT_EQ(r.def.runtimeSize, 120);
            EXPECT_EQ(r.def.channelRuntimeSize, 4);
        }
        // Fails when an expected alarm type was never registered.
        EXPECT_EQ(next, expected.size());
    }
}

// The user's buttons through the host program: "vnxhost run --action".
TEST_F(AlarmsInTheHost, TheHostProgramPressesTheActionsDuringARun) {
    bustest::SimFolder sims;
    ASSERT_TRUE(sims.sim().AddPort(1));
    modsim::SimModule alarm;
    // Address 0, so the requests read "@00..." in the lines counted below.
    alarm.address = 0;
    alarm.model = 5072;
    modsim::SimModule* s = sims.sim().AddModule(1, alarm);
    sims.sim().Start(); // the program is another process: the simulator keeps real time
    const HostProgram host(folder);
    const std::string sheet = host.File("alarms.vws");
    ASSERT_EQ(host.Run("create", sheet + " --module I5072_I_MODULE:5"), 0);
    // Action numbers and names mix freely. The expected actions below show 16 as KR2072_RESET_DOUT
    // with argument 0x1 read as 1, and 14 as KR2072_RESET_ALARM.
    const std::string presses = " --action 0.5:I5072-I-00:KR2072_RESET_COUNTER"
                                " --action 0.5:I5072-I-00:KR2072_SET_DOUT:3"
                                " --action 0.5:I5072-I-00:16:0x1"
                                " --action 0.5:I5072-I-00:14";
    // The CSV is written to /dev/null; only the exit code and the actions reported by the host
    // matter.
    ASSERT_EQ(host.Run("run", sheet + " --blocks 3 --cycle-ms 100 --csv /dev/null" + presses), 0);
    EXPECT_EQ(host.Actions(), (std::vector<std::string>{
                                  "I5072-I-00: 13 KR2072_RESET_COUNTER, argument 0: answered 1",
                                  "I5072-I-00: 15 KR2072_SET_DOUT, argument 3: answered 1",
                                  "I5072-I-00: 16 KR2072_RESET_DOUT, argument 1: answered 1",
                                  "I5072-I-00: 14 KR2072_RESET_ALARM, argument 0: answered 0",
                              }));
    sims.sim().WaitIdle();
    std::vector<std::string> sent;
    for (const auto& l : sims.sim().Lines())
        sent.push_back(l.text);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "@00CE"), 2) << "at start and pressed";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "@00DO02"), 1) << "one write for both presses";
    // The simulated module runs on its own, so its outputs are read inside Edit.
    sims.sim().Edit([&] { EXPECT_EQ(s->digitalOut, 0x02u); });
    sims.sim().Stop();
}

} // namespace
