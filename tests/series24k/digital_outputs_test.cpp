// The 24K digital output families against simulated 24K modules: the
// module's own watchdog by family, Brand and reported model, the writes of
// one period, and the modules each family refuses.
#include "builds/families_24k.h"
#include "tests/families/digital_family_fixture.h"

#include <cmath>

namespace {

// Drives the 24K digital output families through the DigitalOutputTest fixture against simulated
// modules, one case table per test. The first test sets a watchdog in the host record, starts the
// module and compares the sent lines with the probe followed by the case's commands. It also
// checks the host's watchdog interval and the simulated module's own watchdog, then stops and
// discards the module. The second test checks through ExpectFirstWrite that one period writes the
// newest samples onto the mask's bits. The third checks that a wrong or silent module is refused
// with the family's text.
DIGITAL_ENTRY(Kr2689o)
DIGITAL_ENTRY(Kr2645o)
DIGITAL_ENTRY(Kr2681)
DIGITAL_ENTRY(Kr2669)
DIGITAL_ENTRY(Kr2643)
DIGITAL_ENTRY(Kr2674)
DIGITAL_ENTRY(Kr2639)
DIGITAL_ENTRY(Kr2634o)
DIGITAL_ENTRY(Kr2628o)
#undef DIGITAL_ENTRY

using namespace digitaltest;

// Adds nothing to DigitalOutputTest; it only names the suite these tests run in.
class DigitalOutputs24K : public DigitalOutputTest {};

// 2089 is also the 15-input module's number: kr2689o's modules of the other
// Brands are played as the module of 8 inputs and 8 outputs.
const std::string kInOut = "x689";

TEST_F(DigitalOutputs24K, StartSetsUpTheModulesOwnWatchdogByFamilyBrandAndModel) {
    // One start: family, Brand and reported model, the watchdog as the host record holds it, and
    // the series the simulated module is played as, empty unless it is kInOut.
    struct Case {
        const char* what;
        const FamilyEntry* family;
        BrandCode brand;
        int model;
        bool on;
        int32_t seconds;
        WORD value;
        Lines commands; // after the probe and the model query
        std::string series = "";
    };
    // Shared expectations. bOn5s3 serves the cases that arm 5 seconds with safe value 3. bcOff
    // serves the off cases of 24089, 24039 and 5628, so those off commands carry neither the time
    // nor the value.
    const Lines bOn5s3 = {"~011", "#010003", "~015S", "~013132"};
    const Lines bcOff = {"~011", "~013000"};
    // An empty command list means nothing follows the probe and the watchdog stays unarmed. The
    // same kr2628o model 24028 expects one form under BRAND_DEFAULT and another, time first, under
    // QARL.
    const Case cases[] = {
        {"kr2689o 2089: set-up A",
         &kKr2689o,
         BRAND_QARL,
         2089,
         true,
         6,
         0x1A5,
         {"$01F", "~01213CA5"},
         kInOut},
        {"kr2689o 2089 off", &kKr2689o, BRAND_XX01, 2089, false, 6, 0, {"~01200000"}, kInOut},
        {"kr2689o 24089: set-up B", &kKr2689o, BRAND_XX04, 24089, true, 5, 3, bOn5s3},
        {"kr2689o 24089 off", &kKr2689o, BRAND_QARL, 24089, false, 5, 3, bcOff},
        {"kr2689o 1089: none", &kKr2689o, BRAND_XX01, 1089, true, 5, 3, {}, kInOut},
        {"kr2689o 5089: none", &kKr2689o, BRAND_XX03, 5089, true, 5, 3, {}, kInOut},
        {"kr2689o 0: none", &kKr2689o, BRAND_QARL, 0, true, 5, 3, {}},
        {"kr2645o 24045", &kKr2645o, BRAND_XX05, 24045, true, 5, 3, bOn5s3},
        {"kr2645o 2045: none", &kKr2645o, BRAND_QARL, 2045, true, 5, 3, {}},
        {"kr2681 24081", &kKr2681, BRAND_QARL, 24081, true, 5, 3, bOn5s3},
        {"kr2681 1058: none", &kKr2681, BRAND_QARL, 1058, true, 5, 3, {}},
        {"kr2669 24069", &kKr2669, BRAND_XX03, 24069, true, 5, 3, bOn5s3},
        {"kr2643 24043", &kKr2643, BRAND_XX03, 24043, true, 5, 3, bOn5s3},
        {"kr2674 24074", &kKr2674, BRAND_QARL, 24074, true, 5, 3, bOn5s3},
        {"kr2639 24039 off", &kKr2639, BRAND_QARL, 24039, false, 5, 3, bcOff},
        {"kr2634o 24034: the low byte of the safe value",
         &kKr2634o,
         BRAND_QARL,
         24034,
         true,
         6,
         0xFFFF,
         {"~011", "#0100FF", "~015S", "~01313C"}},
        {"kr2634o 2634: none", &kKr2634o, BRAND_QARL, 2634, true, 6, 0xFFFF, {}},
        {"kr2628o default: set-up A whatever the model",
         &kKr2628o,
         BRAND_DEFAULT,
         24028,
         true,
         6,
         0x0F,
         {"$01F", "~01213C0F"}},
        {"kr2628o QARL: the time before the safe value",
         &kKr2628o,
         BRAND_QARL,
         24028,
         true,
         6,
         0x0F,
         {"~011", "~01313C", "#01000F", "~015S"}},
        {"kr2628o XX03 off", &kKr2628o, BRAND_XX03, 5628, false, 6, 0x0F, bcOff},
        {"kr2628o XX01: none", &kKr2628o, BRAND_XX01, 1628, true, 6, 0x0F, {}},
        {"kr2628o XX06: none", &kKr2628o, BRAND_XX06, 3628, true, 6, 0x0F, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = c.brand;
        HostModule& m = Output(*c.family, 1, 0x01);
        m.Measure().Watchdog_On = c.on;
        m.Measure().Watchdog_Time = c.seconds;
        m.Measure().Watchdog_Value = c.value;
        modsim::SimModule* s = Played(1, c.model, c.series);
        sim().ClearLines();
        EXPECT_EQ(m.Send(MODMSG_START), 1);
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), Join(kProbe, c.commands));
        EXPECT_EQ(ScanRequestCount(), 1) << "one write for the module";
        // Armed needs both the record's switch and a sent set-up: kr2689o on 1089 is switched on
        // but sends nothing, so its interval must stay 0.
        const bool armed = c.on && !c.commands.empty();
        EXPECT_EQ(WatchdogInterval(1) > 0, armed);
        // The simulated module's state is read inside Edit. For kr2634o with 0xFFFF its low byte
        // must be 0xFF, and 6 seconds must arrive as 6000.0 ms.
        sim().Edit([&] {
            EXPECT_EQ(s->watchdog.on, armed) << "the module's watchdog";
            if (armed) { // as the module took them: the low byte, the time
                EXPECT_EQ(s->watchdog.safeValue & 0xFF, c.value & 0xFFu);
                EXPECT_EQ(s->watchdog.timeMs, c.seconds * 1000.0);
            }
        });
        m.Send(MODMSG_STOP);
        EXPECT_EQ(WatchdogInterval(1), 0.0) << "cleared at stop";
        Discard(m, s);
    }
    // Checked once after all cases: no start or stop raised a warning or stopped the experiment.
    EXPECT_TRUE(vnxhost::Warnings().empty());
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
}

TEST_F(DigitalOutputs24K, EachPeriodWritesTheNewestSamplesOnTheirMaskBits) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        int model;
        WORD mask;
        std::vector<float> newest; // of inputs 0, 1, ...
        const char* write;
        uint32_t outputs; // as the module holds them afterwards
        std::string series = "";
    };
    // Inputs fill the mask's set bits from the lowest up; 5.0 and 2.0 set a bit, while 1.5, 1.0
    // and 0.0 clear it. For example, kr2645o's mask 0x06 with 0.0 and 2.0 leaves bit 1 clear and
    // sets bit 2, so the module holds 0x04.
    const Case cases[] = {
        {"kr2634o lines 0 and 15", &kKr2634o, 24034, 0x8001, {5.0f, 5.0f}, "@018001", 0x8001},
        {"kr2634o: 1.5 clears", &kKr2634o, 24034, 0x8001, {5.0f, 1.5f}, "@010001", 0x0001},
        {"kr2689o lines 0 and 7", &kKr2689o, 24089, 0x81, {5.0f, 5.0f}, "#010081", 0x81},
        {"kr2689o on 2089", &kKr2689o, 2089, 0x42, {5.0f, 5.0f}, "#010042", 0x42, kInOut},
        {"kr2689o on 5089", &kKr2689o, 5089, 0x80, {5.0f}, "#010080", 0x80, kInOut},
        {"kr2645o", &kKr2645o, 24045, 0x06, {0.0f, 2.0f}, "#010004", 0x04},
        {"kr2681", &kKr2681, 24081, 0x21, {2.0f, 1.0f}, "#010001", 0x01},
        {"kr2669", &kKr2669, 24069, 0x80, {5.0f}, "#010080", 0x80},
        {"kr2643", &kKr2643, 24043, 0x03, {5.0f, 5.0f}, "#010003", 0x03},
        {"kr2674", &kKr2674, 24074, 0x10, {5.0f}, "#010010", 0x10},
        {"kr2639", &kKr2639, 24039, 0x01, {0.0f}, "#010000", 0x00},
        {"kr2628o, once after the start", &kKr2628o, 24028, 0x05, {5.0f, 5.0f}, "#010005", 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = BRAND_QARL;
        // A fatal failure inside the helper becomes one here and ends the test at that case.
        ASSERT_NO_FATAL_FAILURE(
            ExpectFirstWrite(*c.family, c.model, c.mask, c.newest, c.write, c.outputs, c.series));
    }
}

TEST_F(DigitalOutputs24K, StartRefusesWithTheFamilysText) {
    const char* noReply = "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?";
    const char* wrong = "Wrong module type connected.";
    // Each row gives the model the simulated module reports and the message-box answer. A model of
    // -1 expects the no-reply text.
    const Refusal cases[] = {
        {"kr2634o refuses 2681", &kKr2634o, 2681, 0, wrong, 1},
        {"kr2681 refuses 24069", &kKr2681, 24069, 0, wrong, 1},
        {"kr2689o refuses 24045", &kKr2689o, 24045, 0, wrong, 1},
        {"kr2645o, a negative number", &kKr2645o, -1, 0, noReply, 1},
        {"kr2628o refuses 2628", &kKr2628o, 2628, 0, wrong, 1},
        {"kr2628o refuses 2052", &kKr2628o, 2052, 0, wrong, 1},
        {"kr2628o silent, No", &kKr2628o, 0, IDNO, noReply, 1},
    };
    plat::clock::UseTestClock(100000, 20); // a silent module's time-outs pass quickly
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = BRAND_QARL;
        // Cleared per case, so no warning or message box from the previous refusal is seen by this
        // one.
        vnxhost::ClearRecords();
        plat::ui::ClearRecords();
        HostModule& m = Output(*c.family, 1, 0x01);
        modsim::SimModule* s = Simulated(1, c.model);
        // Only the case with an answer makes the module silent and queues that answer, No, for a
        // message box.
        if (c.answer)
            sim().InjectFault(1, 1, modsim::Fault::Silent, 4);
        if (c.answer)
            plat::ui::QueueMessageBoxAnswer(c.answer);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(m, c));
        Discard(m, s);
    }
}

} // namespace
