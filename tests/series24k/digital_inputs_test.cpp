// The 24K digital input families against simulated 24K modules on the real
// serial layer: start transcripts under the Brands that change them, the
// modules each family takes or refuses, and the lines of one reading.
#include "builds/families_24k.h"
#include "tests/families/digital_family_fixture.h"

namespace {

// Each line makes a family entry used in the cases as kKr2613 and the like.
DIGITAL_ENTRY(Kr2613)
DIGITAL_ENTRY(Kr2622)
DIGITAL_ENTRY(Kr2667)
DIGITAL_ENTRY(Kr2696)
DIGITAL_ENTRY(Kr2689i)
DIGITAL_ENTRY(Kr2645i)
DIGITAL_ENTRY(Kr2628i)
#undef DIGITAL_ENTRY

using namespace digitaltest;

// Watchdog off, with 2 and 5 as time and safe value (the time in seconds, going by the case names
// below).
constexpr Watchdog kWatchdogOff{false, 2, 5};

class DigitalInputs24K : public DigitalInputTest {
  protected:
    DigitalInputs24K() : DigitalInputTest(kWatchdogOff) {}
};

TEST_F(DigitalInputs24K, StartTranscriptsThenOneReadingPerModule) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        BrandCode brand;
        int model;
        Watchdog watchdog;
        // Every start sends "$012" and "$01M", and every first reading sends "$016"; only watchdog
        // lines differ between cases.
        Lines lines; // the start's, then the first reading's
        std::string series = "";
    };
    const Watchdog on{true, 2, 5};
    // Watchdog lines appear only for kr2689i and kr2645i under QARL: the same families under XX03
    // or XX06 send none.
    const Case cases[] = {
        {"kr2613", &kKr2613, BRAND_QARL, 24013, on, {"$012", "$01M", "$016"}},
        {"kr2613, XX03, 5613", &kKr2613, BRAND_XX03, 5613, on, {"$012", "$01M", "$016"}},
        {"kr2622, XX01, 1022", &kKr2622, BRAND_XX01, 1022, on, {"$012", "$01M", "$016"}},
        {"kr2667, XX04", &kKr2667, BRAND_XX04, 24067, on, {"$012", "$01M", "$016"}},
        {"kr2696, XX05, 1696", &kKr2696, BRAND_XX05, 1696, on, {"$012", "$01M", "$016"}},
        {"kr2689i, QARL, watchdog 2 s, safe 5",
         &kKr2689i,
         BRAND_QARL,
         24089,
         on,
         {"$012", "$01M", "~0150505", "~013114", "$016"}},
        {"kr2689i, QARL, 30 s",
         &kKr2689i,
         BRAND_QARL,
         24089,
         {true, 30, 5},
         {"$012", "$01M", "~0150505", "~0131FF", "$016"}},
        {"kr2689i, QARL, watchdog off",
         &kKr2689i,
         BRAND_QARL,
         24089,
         kWatchdogOff,
         {"$012", "$01M", "~013000", "$016"}},
        {"kr2689i, QARL, a module reporting 2089",
         &kKr2689i,
         BRAND_QARL,
         2089,
         on,
         {"$012", "$01M", "$016"},
         "x689"}, // the module of 8 inputs and 8 outputs, not the 15-input one
        {"kr2689i, XX03", &kKr2689i, BRAND_XX03, 24089, on, {"$012", "$01M", "$016"}},
        {"kr2645i, QARL, safe value's low byte",
         &kKr2645i,
         BRAND_QARL,
         24045,
         {true, 13, 0x1F0},
         {"$012", "$01M", "~015F0F0", "~013182", "$016"}},
        {"kr2645i, XX06", &kKr2645i, BRAND_XX06, 24045, on, {"$012", "$01M", "$016"}},
        {"kr2628i", &kKr2628i, BRAND_QARL, 24028, on, {"$012", "$01M", "$016"}},
    };
    for (const Case& c : cases) {
        // The safe value 0x1F0 shows as F0 twice, as 5 shows as 05 twice above, so only its low
        // byte is sent.
        SCOPED_TRACE(c.what);
        // Families read the global Brand when they start, so it is set per case.
        Brand = c.brand;
        ASSERT_NO_FATAL_FAILURE(
            ExpectStartAndReading(*c.family, 1, c.model, c.watchdog, c.lines, c.series));
    }
    // No start in these cases stopped the experiment.
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
}

TEST_F(DigitalInputs24K, EachFamilyTakesItsModelsAndRefusesOthers) {
    const char* noReply = "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?";
    const char* wrong = "Wrong module type connected.";
    struct Case {
        const char* what;
        const FamilyEntry* family;
        int model;
        // A null warning means the module is taken: START returns 1 and no warning is shown.
        const char* warning; // nullptr: taken
    } cases[] = {
        {"kr2613 takes 2613", &kKr2613, 2613, nullptr},
        {"kr2613 takes a module without number", &kKr2613, 0, nullptr},
        {"kr2622 takes 2622", &kKr2622, 2622, nullptr},
        {"kr2667 refuses 2667", &kKr2667, 2667, wrong},
        {"kr2667 refuses 2067", &kKr2667, 2067, wrong},
        {"kr2696 refuses 2696", &kKr2696, 2696, wrong},
        {"kr2689i takes 2089", &kKr2689i, 2089, nullptr},
        {"kr2645i takes 3045", &kKr2645i, 3045, nullptr},
        {"kr2645i, a negative number", &kKr2645i, -1, noReply},
        {"kr2628i takes 2052", &kKr2628i, 2052, nullptr},
        {"kr2628i refuses a module without number", &kKr2628i, 0, wrong},
        {"kr2628i refuses 5628", &kKr2628i, 5628, wrong},
        {"kr2628i, -2", &kKr2628i, -2, "Error. Uses checksums ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = BRAND_QARL;
        HostModule& m = Placed(*c.family, 0x01, 1, 1);
        modsim::SimModule* s = Simulated(1, c.model);
        // A refusal returns 0, shows exactly one warning and stops the experiment once.
        EXPECT_EQ(m.Send(MODMSG_START), c.warning ? 0 : 1);
        if (c.warning) {
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
            EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
        } else {
            EXPECT_TRUE(vnxhost::Warnings().empty());
        }
        // The module and its simulation are removed after each case, so the next case starts alone
        // on the port.
        Remove(m, s);
    }
}

TEST_F(DigitalInputs24K, OneReadingFillsEveryOutputFromTheLineOfItsSetBit) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        int model;
        // The lines to read; each set bit gives one output, in bit order from the lowest.
        WORD mask;
        uint32_t lines, outputs; // as the module has them
        std::vector<float> values;
    };
    const Case cases[] = {
        {"kr2613, lines 0 and 15", &kKr2613, 24013, 0x8001, 0x8000, 0, {0, 5}},
        {"kr2622, a word", &kKr2622, 24022, 0x8103, 0x8102, 0, {0, 5, 5, 5}},
        {"kr2667, lines 2 and 3", &kKr2667, 24067, 0x000C, 0x05, 0, {5, 0}},
        {"kr2696, lines 0 and 7", &kKr2696, 24096, 0x0081, 0x80, 0, {0, 5}},
        {"kr2689i, the inputs after the outputs", &kKr2689i, 24089, 0x0003, 0x02, 0xFF, {0, 5}},
        {"kr2645i", &kKr2645i, 24045, 0x0090, 0x10, 0x80, {5, 0}},
        {"kr2628i", &kKr2628i, 24028, 0x000A, 0x08, 0x0F, {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = BRAND_QARL;
        int outputs = 0;
        // Each pass clears the lowest set bit, so 0x8103 (bits 0, 1, 8 and 15) counts 4 outputs.
        for (WORD bits = c.mask; bits; bits &= bits - 1)
            ++outputs;
        HostModule& m = Placed(*c.family, c.mask, outputs, 1);
        modsim::SimModule* s = Simulated(1, c.model);
        // The lines are set inside Edit, before the modules are started.
        sim().Edit([&] {
            s->digitalIn = c.lines;
            s->digitalOut = c.outputs;
        });
        StartAll();
        ASSERT_TRUE(PassAt(m, 0.0));
        EXPECT_EQ(Outputs(m), c.values);
        Remove(m, s);
    }
}

// The keep-alive runs at every idle step under QARL while the watchdog is on,
// and the slots it served are cleared when the module stops.
TEST_F(DigitalInputs24K, TheKeepAliveRunsWhileTheWatchdogIsOnAndEndsAtStop) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        int model;
    } cases[] = {
        {"kr2689i", &kKr2689i, 24089},
        {"kr2645i", &kKr2645i, 24045},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = BRAND_QARL;
        // Watchdog on with 4 as its time; with the readings 4 apart, the keep-alive is the only
        // line sent before 4.0.
        HostModule& m = Placed(*c.family, 0x01, 1, 1, {true, 4, 0});
        m.Measure().Sample_Distance = 4.0;
        modsim::SimModule* s = Simulated(1, c.model);
        ASSERT_EQ(m.Send(MODMSG_START), 1);
        ASSERT_TRUE(PassAt(m, 0.0));
        sim().WaitIdle();
        sim().ClearLines();
        // Before the next reading is due: the keep-alive alone.
        vnxhost::SetExperimentTime(2.5);
        ASSERT_TRUE(CycleUntil([&] { return !sentTexts().empty(); }));
        // More steps give neither a reading nor a second keep-alive within the same half period.
        for (int turn = 0; turn < 20; ++turn)
            EXPECT_EQ(m.Process(), 0);
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), Lines{"~**"}) << "once per half watchdog time";
        m.Send(MODMSG_STOP);
        // After the stop, the port's watchdog slot is cleared to 0.
        EXPECT_EQ(WatchdogInterval(1), 0.0) << "no slot left armed after the stop";
        Remove(m, s);
    }
}

} // namespace
