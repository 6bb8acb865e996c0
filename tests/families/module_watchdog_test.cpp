// The module's own watchdog set up at start, on a test-only family whose
// rows give each set-up to some Brand and model, against simulated modules.
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "tests/families/analog_bus_fixture.h"
#include "tests/support/test_family.h"

#include <climits>

// Declares the Kr9003 entry points, which kKr9003Entry names and TMPL_ENTRY_POINTS defines from
// the description below.
TMPL_DECLARE_ENTRY_POINTS(Kr9003);

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
// Built at compile time from the standard settings, with no fields of the family's own.
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();

// Accepted models; each case's model is one of these, so a missing row, not a refused model, is
// what sends nothing.
constexpr int kModels[] = {2094, 5094, 1094, 5067};
// Rows choose a set-up by Brand and model; kAnyModel lets XX03 match every model, while QARL with
// 2094 and any XX01 module find no row and send nothing.
constexpr tmpl::ModuleWatchdog kWatchdogs[] = {
    {{BRAND_QARL}, 5094, &tmpl::kInputWatchdog},
    {{BRAND_QARL}, 5067, &tmpl::kInputWatchdog},
    {{BRAND_DEFAULT}, 2094, &tmpl::kWatchdogSetupA},
    {{BRAND_DEFAULT}, 5094, &tmpl::kWatchdogSetupB},
    {{BRAND_XX03}, tmpl::kAnyModel, &tmpl::kWatchdogSetupC},
};

constexpr tmpl::FamilyDesc DescribeKr9003() {
    tmpl::FamilyDesc family = testfamily::Base<9003>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 8;
    family.acceptedModels = kModels;
    // Makes an unanswered command end the start with one StopExperiment call, as the last test
    // checks.
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.requests = tmpl::Requests::OnePerModule;
    family.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    // The port's keep-alive is armed by the family, and only when a set-up was sent.
    family.watchdog = tmpl::HostWatchdog::ArmedByFamily;
    family.moduleWatchdog = kWatchdogs;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.defaultChannelName = "DI %d";
    family.menuCommand = 0;
    family.brands = {};
    return family;
}
// Evaluated at compile time, so the description is a constant for the entry points.
constexpr tmpl::FamilyDesc kKr9003 = DescribeKr9003();

} // namespace

TMPL_ENTRY_POINTS(Kr9003, kKr9003)

namespace {

// The host-side entry the fixture's Module creates instances from, with the two entry points
// defined above.
const FamilyEntry kKr9003Entry{Kr9003_ModuleProc, Kr9003_ProcessModule, 1576, 392, 392, 396, 432};

using Lines = std::vector<std::string>;

class ModuleWatchdogStart : public AnalogBusTest {
  protected:
    void SetUp() override {
        AnalogBusTest::SetUp();
        // Reset on both sides of each test so a keep-alive interval armed in one test does not
        // show in the next.
        WatchdogReset();
    }
    void TearDown() override {
        AnalogBusTest::TearDown();
        WatchdogReset();
    }
};

TEST_F(ModuleWatchdogStart, SendsTheSetUpOfTheBrandAndModel) {
    struct Case {
        const char* what;
        BrandCode brand;
        int model;
        bool on;
        int32_t seconds;
        WORD value;
        bool units53ms; // what "$AAF" reports
        Lines commands; // after the probe and the model query
    };
    // Times go out as one byte: 6 s in 100 ms units is 60 = 0x3C; 30 s is 300 and is held at 0xFF;
    // 0 s and negatives become 2 s = 20 = 0x14. In 53 ms units 13 s is 245 = 0xF5 and 2 s is 37 =
    // 0x25; in 100 ms units 13 s is 130 = 0x82. The safe value goes out as its low byte, 0x1A5 as
    // A5, 0x1FF as FF.
    const Case cases[] = {
        {"input: safe value twice, 6 s",
         BRAND_QARL,
         5094,
         true,
         6,
         0x1A5,
         false,
         {"~0A5A5A5", "~0A313C"}},
        {"input: 30 s is beyond the byte",
         BRAND_QARL,
         5094,
         true,
         30,
         0x1A5,
         false,
         {"~0A5A5A5", "~0A31FF"}},
        {"input: off", BRAND_QARL, 5094, false, 6, 0x1A5, false, {"~0A3000"}},
        {"input: 0 s is the dialog's shortest, 2 s, which the keep-alive holds",
         BRAND_QARL,
         5094,
         true,
         0,
         0x03,
         false,
         {"~0A50303", "~0A3114"}},
        {"input: a negative time too",
         BRAND_QARL,
         5094,
         true,
         -7,
         0x03,
         false,
         {"~0A50303", "~0A3114"}},
        {"A: 1 s is 2 s in 53 ms units too",
         BRAND_DEFAULT,
         2094,
         true,
         1,
         0x1A5,
         true,
         {"$0AF", "~0A2125A5"}},
        {"input: the largest int does not overflow",
         BRAND_QARL,
         5094,
         true,
         INT_MAX,
         0x03,
         false,
         {"~0A50303", "~0A31FF"}},
        {"a model without a row", BRAND_QARL, 2094, true, 6, 0x1A5, false, {}},
        {"a Brand without a row", BRAND_XX01, 5094, true, 6, 0x1A5, false, {}},
        {"A: 13 s in 53 ms units",
         BRAND_DEFAULT,
         2094,
         true,
         13,
         0x1A5,
         true,
         {"$0AF", "~0A21F5A5"}},
        {"A: 13 s in 100 ms units",
         BRAND_DEFAULT,
         2094,
         true,
         13,
         0x1A5,
         false,
         {"$0AF", "~0A2182A5"}},
        {"A: off", BRAND_DEFAULT, 2094, false, 13, 0x1A5, false, {"~0A200000"}},
        {"B: safe value before the time",
         BRAND_DEFAULT,
         5094,
         true,
         13,
         0x1FF,
         true,
         {"~0A1", "#0A00FF", "~0A5S", "~0A3182"}},
        {"B: off", BRAND_DEFAULT, 5094, false, 13, 0x1FF, false, {"~0A1", "~0A3000"}},
        {"C: time before the safe value, any model",
         BRAND_XX03,
         1094,
         true,
         6,
         0x0F,
         false,
         {"~0A1", "~0A313C", "#0A000F", "~0A5S"}},
        {"C: off", BRAND_XX03, 2094, false, 6, 0x0F, false, {"~0A1", "~0A3000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brand is set before the instance is made, so its start looks up rows for this Brand.
        Brand = c.brand;
        HostModule& m = Module(kKr9003Entry, 1, 0x0A);
        m.Measure().Watchdog_On = c.on;
        m.Measure().Watchdog_Time = c.seconds;
        m.Measure().Watchdog_Value = c.value;
        modsim::SimModule* s = Simulated(0x0A, c.model);
        // The module's unit report is changed under the simulator's edit, before any line of the
        // start is sent.
        sim().Edit([&] { s->watchdog.units53ms = c.units53ms; });
        sim().ClearLines();
        EXPECT_EQ(m.Send(MODMSG_START), 1);
        sim().WaitIdle();
        // Each start opens with the probe and the model query; the case's commands follow.
        Lines expected{"$0A2", "$0AM"};
        expected.insert(expected.end(), c.commands.begin(), c.commands.end());
        EXPECT_EQ(sentTexts(), expected);
        // "off" cases still send a command, yet leave the watchdog and the keep-alive unarmed.
        const bool armed = c.on && !c.commands.empty();
        EXPECT_EQ(WatchdogInterval(1) > 0, armed) << "the port's keep-alive with the set-up only";
        sim().Edit([&] {
            EXPECT_EQ(s->watchdog.on, armed) << "the module took the set-up";
            if (armed) {
                EXPECT_GT(s->watchdog.timeMs, 0.0);
            }
        });
        // A time raised to 2 s is told, where a watchdog was set up.
        std::vector<std::string> warnings;
        for (const auto& w : vnxhost::Warnings())
            warnings.push_back(w.text);
        // Only an armed watchdog below 2 s warns, so the 0 s and negative cases do and the others
        // stay silent.
        const std::string raised = "Watchdog_Time is " + std::to_string(c.seconds) +
                                   " s, below the 2 s a module holds: it is set to 2 s.";
        EXPECT_EQ(warnings, armed && c.seconds < 2 ? std::vector<std::string>{raised}
                                                   : std::vector<std::string>{});
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
        // Records, the instance and the keep-alive are cleared per case so the next case's checks
        // see only its own start.
        vnxhost::ClearRecords();
        Discard(m, s);
        WatchdogReset();
    }
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
}

TEST_F(ModuleWatchdogStart, ACommandTheModuleDoesNotAnswerEndsTheStart) {
    HostModule& m = Module(kKr9003Entry, 1, 0x0A);
    m.Measure().Watchdog_On = 1;
    m.Measure().Watchdog_Time = 6;
    Simulated(0x0A, 5067); // a module without a watchdog of its own
    sim().ClearLines();
    // The start fails with 0, and the checks below show the command sent twice, one warning and
    // one StopExperiment call.
    EXPECT_EQ(m.Send(MODMSG_START), 0);
    // Asked once more, as the scheduler asks; nothing after the failed one.
    EXPECT_EQ(sentTexts(), (Lines{"$0A2", "$0AM", "~0A50000", "~0A50000"}));
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Communication problem with this module occured.");
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
}

} // namespace
