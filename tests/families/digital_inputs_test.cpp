// The digital input families against simulated modules on the real serial
// layer: the start transcript of each family under its Brands, the refusals,
// the lines of one reading into every output block, and lines that change.
#include "tests/families/digital_family_fixture.h"

#include <climits>
#include <functional>

namespace {

DIGITAL_ENTRY(Kr2038i)
DIGITAL_ENTRY(Kr2061di)
DIGITAL_ENTRY(Kr2049i)
DIGITAL_ENTRY(Kr2058i)
DIGITAL_ENTRY(Kr2094i)
DIGITAL_ENTRY(Kr2067)
DIGITAL_ENTRY(Kr2022)
DIGITAL_ENTRY(Kr2089)
DIGITAL_ENTRY(Kr2045i)
DIGITAL_ENTRY(Kr2052i)
DIGITAL_ENTRY(Kr2069i)
DIGITAL_ENTRY(Kr2028i)
#undef DIGITAL_ENTRY

using namespace digitaltest;

// Every field but the first matches on6 below, so a case that swaps in on6 changes only whether
// the module's watchdog is enabled.
constexpr Watchdog kWatchdogOff{false, 6, 0x1A5};

class DigitalInputs : public DigitalInputTest {
  protected:
    // Each test in this fixture starts from the watchdog-off settings. Cases that need a watchdog
    // pass their own to ExpectStartAndReading or Placed.
    DigitalInputs() : DigitalInputTest(kWatchdogOff) {}
};

// ExpectStartAndReading compares each case's lines against what the simulated module at address
// 0x0A receives. Only QARL models with a watchdog, such as 5094, 5045, 5058 and 5038, send the two
// "~" set-up lines. Models without one (2094, 2045, 2038) skip them, as do other Brands.
TEST_F(DigitalInputs, StartSendsTheProbeAndTheModulesOwnWatchdogThenReadsWithOneRequest) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        BrandCode brand;
        int model;
        Watchdog watchdog;
        Lines lines; // the start's, then the first reading's
    };
    // The watchdog times can be traced in the expected lines, read in tenths of a second. 6 s is
    // 60 = 0x3C, in "~0A313C". 13 s is 130 = 0x82. 0 s is sent as 2 s = 0x14. For 30 s, 300 does
    // not fit a byte, and the line ends in FF.
    const Watchdog on6{true, 6, 0x1A5};
    const Case cases[] = {
        {"kr2094i, QARL, watchdog model, 6 s",
         &kKr2094i,
         BRAND_QARL,
         5094,
         on6,
         {"$0A2", "$0AM", "~0A5A5A5", "~0A313C", "$0A6"}},
        {"kr2094i, QARL, 30 s",
         &kKr2094i,
         BRAND_QARL,
         5094,
         {true, 30, 0x1A5},
         {"$0A2", "$0AM", "~0A5A5A5", "~0A31FF", "$0A6"}},
        {"kr2094i, QARL, watchdog off",
         &kKr2094i,
         BRAND_QARL,
         5094,
         kWatchdogOff,
         {"$0A2", "$0AM", "~0A3000", "$0A6"}},
        {"kr2094i, QARL, a model without watchdog",
         &kKr2094i,
         BRAND_QARL,
         2094,
         on6,
         {"$0A2", "$0AM", "$0A6"}},
        {"kr2094i, another Brand", &kKr2094i, BRAND_XX03, 5094, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2045i, QARL",
         &kKr2045i,
         BRAND_QARL,
         5045,
         {true, 13, 0x00F0},
         {"$0A2", "$0AM", "~0A5F0F0", "~0A3182", "$0A6"}},
        {"kr2045i, QARL, 2045", &kKr2045i, BRAND_QARL, 2045, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2058i, QARL: 0 s is 2 s",
         &kKr2058i,
         BRAND_QARL,
         5058,
         {true, 0, 0x0003},
         {"$0A2", "$0AM", "~0A50303", "~0A3114", "$0A6"}},
        {"kr2058i, XX03", &kKr2058i, BRAND_XX03, 5058, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2038i, QARL, alarm outputs read back",
         &kKr2038i,
         BRAND_QARL,
         5038,
         on6,
         {"$0A2", "$0AM", "~0A5A5A5", "~0A313C", "@0ADI"}},
        {"kr2038i, QARL, 2038", &kKr2038i, BRAND_QARL, 2038, on6, {"$0A2", "$0AM", "@0ADI"}},
        {"kr2049i, QARL", &kKr2049i, BRAND_QARL, 5049, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2049i, XX06", &kKr2049i, BRAND_XX06, 3049, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2067", &kKr2067, BRAND_QARL, 5067, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2022", &kKr2022, BRAND_DEFAULT, 2022, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2089 with a module reporting 1022",
         &kKr2089,
         BRAND_DEFAULT,
         1022,
         on6,
         {"$0A2", "$0AM", "$0A6"}},
        {"kr2052i", &kKr2052i, BRAND_QARL, 5052, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2028i", &kKr2028i, BRAND_QARL, 5028, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2069i", &kKr2069i, BRAND_QARL, 5069, on6, {"$0A2", "$0AM", "$0A6"}},
        {"kr2061di", &kKr2061di, BRAND_DEFAULT, 2061, on6, {"$0A2", "$0AM", "$0AI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brand is fixture state read during start, so it must be set before each case's start
        // rather than once for the table.
        Brand = c.brand;
        ASSERT_NO_FATAL_FAILURE(
            ExpectStartAndReading(*c.family, 0x0A, c.model, c.watchdog, c.lines));
    }
    // None of these starts may stop the experiment, whether or not it sent watchdog lines.
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
}

// Two passes, at 0 s and 2 s, show whether "~**" comes before the second reading. WatchdogInit
// registers another module's watchdog on port 1 in every case. Even so, the keep-alive follows
// only this module's Brand and watchdog switch. Per the table, it does not follow the model.
TEST_F(DigitalInputs, UnderQarlTheKeepAliveFollowsWatchdogOnForEveryModel) {
    struct Case {
        const char* what;
        BrandCode brand;
        int model;
        bool on;
        bool keepAlive;
    } cases[] = {
        {"the watchdog model", BRAND_QARL, 5094, true, true},
        {"another model: the port is kept alive by others", BRAND_QARL, 2094, true, true},
        {"watchdog off", BRAND_QARL, 5094, false, false},
        {"another Brand", BRAND_XX03, 5094, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = c.brand;
        // This module's own watchdog is 4 s, enabled per case.
        HostModule& m = Placed(kKr2094i, 0x01, 1, 1, {c.on, 4, 0});
        m.Measure().Sample_Distance = 2.0; // one reading at 2 s
        modsim::SimModule* s = Simulated(1, c.model);
        // Another module on the port whose watchdog arms the keep-alive.
        WatchdogInit(1, &m.Measure());
        ASSERT_EQ(m.Send(MODMSG_START), 1);
        ASSERT_TRUE(PassAt(m, 0.0));
        // WaitIdle before ClearLines keeps the first pass's replies from spilling into the lines
        // checked after the 2 s pass.
        sim().WaitIdle();
        sim().ClearLines();
        ASSERT_TRUE(PassAt(m, 2.0));
        sim().WaitIdle();
        // When armed, the keep-alive comes first, then the one read command "$016".
        EXPECT_EQ(sentTexts(), (c.keepAlive ? Lines{"~**", "$016"} : Lines{"$016"}));
        // Each case removes its module and simulation so the next case starts with an empty port.
        Remove(m, s);
    }
}

// Each case expects exactly one warning, captioned "Test", with the family's text. A module that
// is silent, or that reports a negative number, gets the no-reply text. A wrong model gets the
// wrong-type text. Only kr2067 keeps the experiment running when its module is silent.
TEST_F(DigitalInputs, RefusesWrongOrSilentModulesWithTheFamilysText) {
    const char* noReply = "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?";
    const char* wrong = "Wrong module type connected.";
    plat::clock::UseTestClock(100000, 20); // a silent module's time-outs pass quickly
    constexpr int kSilent = -99;           // the module does not answer
    struct Case {
        const char* what;
        const FamilyEntry* family;
        int model;
        const char* warning;
        int stops;
    } cases[] = {
        {"kr2094i silent: no question", &kKr2094i, kSilent, noReply, 1},
        {"kr2094i, another module", &kKr2094i, 2045, wrong, 1},
        {"kr2094i, a negative number", &kKr2094i, -1, noReply, 1},
        {"kr2049i silent", &kKr2049i, kSilent, noReply, 1},
        {"kr2067 silent: the experiment goes on", &kKr2067, kSilent, noReply, 0},
        {"kr2089 refuses 2022", &kKr2089, 2022, wrong, 1},
        {"kr2052i refuses 1052", &kKr2052i, 1052, wrong, 1},
        {"kr2052i refuses a module without number", &kKr2052i, 0, wrong, 1},
        {"kr2052i, a negative number", &kKr2052i, -1, noReply, 1},
        {"kr2028i refuses 2028", &kKr2028i, 2028, wrong, 1},
        {"kr2061di silent", &kKr2061di, kSilent, noReply, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = BRAND_DEFAULT;
        HostModule& m = Placed(*c.family, 0x01, 1, 1);
        modsim::SimModule* s = Simulated(1, c.model);
        // Only the silent marker injects silence. The other cases answer with their model number.
        if (c.model == kSilent)
            sim().InjectFault(1, 1, modsim::Fault::Silent, 4);
        // A refused start returns 0. The following checks read the single warning it raised.
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].caption, "Test");
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        // stops is 0 only for the kr2067 case. Every other refusal stops the experiment once.
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stops);
        Remove(m, s);
    }
}

TEST_F(DigitalInputs, OneReadingFillsEveryOutputFromTheLineOfItsSetBit) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        BrandCode brand;
        int model;
        WORD mask;
        uint32_t lines; // as the module reads them
        std::vector<float> outputs;
    };
    const Case cases[] = {
        {"lines 0, 1 and 3", &kKr2094i, BRAND_QARL, 5094, 0x0B, 0x09, {5, 0, 5}},
        {"a set line outside the mask reaches nothing",
         &kKr2045i,
         BRAND_QARL,
         5045,
         0x06,
         0xF9,
         {0, 0}},
        {"kr2038i lines 0 and 5", &kKr2038i, BRAND_QARL, 5038, 0x21, 0x20, {0, 5}},
        {"kr2058i", &kKr2058i, BRAND_QARL, 5058, 0x0C, 0x04, {5, 0}},
        {"kr2052i lines 1 and 3", &kKr2052i, BRAND_QARL, 5052, 0x0A, 0x08, {0, 5}},
        {"kr2052i the digits 05", &kKr2052i, BRAND_QARL, 5052, 0x0F, 0x05, {5, 0, 5, 0}},
        {"kr2028i", &kKr2028i, BRAND_QARL, 5028, 0x81, 0x80, {0, 5}},
        {"kr2069i", &kKr2069i, BRAND_QARL, 5069, 0x09, 0x01, {5, 0}},
        {"kr2067, the byte at position 1", &kKr2067, BRAND_QARL, 5067, 0x81, 0x80, {0, 5}},
        {"kr2022, a word", &kKr2022, BRAND_DEFAULT, 2022, 0x8103, 0x8102, {0, 5, 5, 5}},
        {"kr2089, line 14", &kKr2089, BRAND_DEFAULT, 2089, 0x4001, 0x4000, {0, 5}},
        {"kr2049i, QARL: the word", &kKr2049i, BRAND_QARL, 5049, 0x2081, 0x3FFF, {5, 5, 5}},
        {"kr2049i, XX03: a byte, upper lines clear",
         &kKr2049i,
         BRAND_XX03,
         5049,
         0x2081,
         0x3FFF,
         {5, 5, 0}},
        {"kr2061di, one digit", &kKr2061di, BRAND_DEFAULT, 2061, 0x0F, 0x0A, {0, 5, 0, 5}},
        {"kr2061di, lines 4 to 6 never set",
         &kKr2061di,
         BRAND_DEFAULT,
         2061,
         0x70,
         0x7F,
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = c.brand;
        int outputs = 0;
        // Kernighan's count: each step clears the lowest set bit. For 0x0B that is 0x0A, then
        // 0x08, then 0, so three outputs.
        for (WORD bits = c.mask; bits; bits &= bits - 1)
            ++outputs;
        HostModule& m = Placed(*c.family, c.mask, outputs, 1);
        // What a module's last run may have left: lines, and a pause after an error.
        m.Runtime().currentChannel = -1;
        m.Runtime().errorWait = 1;
        m.Runtime().waitUntil = 1e9;
        modsim::SimModule* s = Simulated(1, c.model);
        // The lines are changed inside Edit, so the simulation thread sees them before start.
        sim().Edit([&] { s->digitalIn = c.lines; });
        StartAll();
        ASSERT_TRUE(PassAt(m, 0.0));
        EXPECT_EQ(Outputs(m), c.outputs);
        Remove(m, s);
    }
}

TEST_F(DigitalInputs, LinesThatChangeReachTheBlocksOfTheirPeriod) {
    Brand = BRAND_DEFAULT;
    fGlobalMilliSecondsPerSample = 250;
    uiGlobalBlockSize = 4;
    HostModule& m = Placed(kKr2022, 0x8101, 3, 1); // lines 0, 8 and 15
    m.Measure().Use_Global_Settings = 1;
    // One timebase message per output makes each follow the global settings chosen above.
    for (int k = 0; k < 3; ++k)
        m.Send(MODMSG_TIMEBASE, k);
    modsim::SimModule* s = Simulated(1, 2022);
    // With module time held, the schedule advances only through AdvanceModuleTime. Each period
    // therefore reads exactly one schedule entry.
    sim().HoldModuleTime();
    sim().Edit([&] { s->inputSchedule = {{0x0001, 0x8100, 0x0000}, 1000.0}; });
    StartAll();
    const std::vector<std::vector<float>> expected = {{5, 0, 0}, {0, 5, 5}, {0, 0, 0}, {5, 0, 0}};
    for (size_t period = 0; period < expected.size(); ++period) {
        SCOPED_TRACE(period);
        ASSERT_TRUE(PassAt(m, static_cast<double>(period)));
        EXPECT_EQ(Outputs(m), expected[period]);
        // Connector 2, the last output, stands for all three. Its newest block must carry the
        // period's start time and the full block of 4 samples.
        const auto& block = vnxhost::ReleasedBlocks(&m.connectors[2]).back();
        EXPECT_EQ(block.startTime, static_cast<double>(period)) << "all outputs, one block time";
        EXPECT_EQ(block.samples.size(), 4u);
        sim().AdvanceModuleTime(1000.0);
    }
    EXPECT_EQ(sentTexts(), Lines(4, "$016")) << "one command per period";
}

// With output blocks withheld, Process returns 0 and releases nothing, yet the module keeps its
// scan turn. Once blocks are allowed at 0.5 s, the same reply fills all three outputs. The blocks
// are stamped 0.0, the reading's time, and no second command is sent.
TEST_F(DigitalInputs, WithoutABlockForEveryOutputTheReadingWaitsWhole) {
    Brand = BRAND_QARL;
    HostModule& m = Placed(kKr2094i, 0x0B, 3, 1);
    modsim::SimModule* s = Simulated(1, 5094);
    sim().Edit([&] { s->digitalIn = 0x09; });
    StartAll();
    vnxhost::WithholdOutputBlocks(true);
    vnxhost::SetExperimentTime(0.0);
    // This cycles until the one read command has gone out and the module reports it cannot finish
    // the pass.
    ASSERT_TRUE(CycleUntil([&] { return sentTexts().size() == 1 && m.Process() == 0; }));
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(vnxhost::ReleasedBlocks(&m.connectors[k]).empty());
    EXPECT_EQ(ScanListCurrent(1), &m.record) << "the module keeps the turn and the reply";
    vnxhost::SetExperimentTime(0.5);
    vnxhost::WithholdOutputBlocks(false);
    EXPECT_EQ(m.Process(), 1);
    EXPECT_EQ(Outputs(m), (std::vector<float>{5, 0, 5}));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(vnxhost::ReleasedBlocks(&m.connectors[k]).back().startTime, 0.0);
    EXPECT_EQ(sentTexts(), Lines{"$016"}) << "the same reading, not a new one";
}

// Each spoiled setting must make start return 0 and raise one warning naming the field. The
// warning text adds a line with the value and its allowed range. Nothing may reach the bus, and
// the experiment is stopped once.
TEST_F(DigitalInputs, SettingsFromAWorksheetAreCheckedBeforeUse) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        std::function<void(HostModule&)> spoil;
        const char* field;
    } cases[] = {
        {"address", &kKr2094i, [](HostModule& m) { m.At<int32_t>(388) = 256; }, "Module_Address"},
        {"negative address", &kKr2022, [](HostModule& m) { m.At<int32_t>(388) = -1; },
         "Module_Address"},
        {"a line the module does not have", &kKr2058i,
         [](HostModule& m) {
             // Mask 0x11 sets bits 0 and 4. The output count is raised to 2 so the count agrees,
             // leaving only bit 4 (channel 5) out of range.
             m.Mask() = 0x11;
             m.record.outputCount = 2;
         },
         "Channel_Mask"},
        {"outputs not matching the mask", &kKr2052i, [](HostModule& m) { m.Mask() = 0x03; },
         "Channel_Mask"},
    };
    // Below the frame's text, case by case: the value and what is allowed.
    const char* lines[] = {
        "Module_Address is 256, outside 0 to 255.",
        "Module_Address is -1, outside 0 to 255.",
        "Channel_Mask is 0x0011: it names channel 5, beyond the channels 1 to 4.",
        "Channel_Mask is 0x0003: it names 2 channels, the module has 1 output.",
    };
    // The static_assert keeps the two tables the same length, because each case finds its line by
    // position.
    static_assert(std::size(lines) == std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer difference gives the case's index in the table.
        const char* line = lines[&c - cases];
        Brand = BRAND_QARL;
        HostModule& m = Placed(*c.family, 0x01, 1, 1);
        // The model never matters here, because the check runs before any probe.
        modsim::SimModule* s = Simulated(1, 5094);
        c.spoil(m);
        sim().ClearLines();
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        EXPECT_TRUE(sentTexts().empty()) << "nothing reaches the bus";
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, std::string("The setting ") + c.field +
                                                   " of this module is out of range.\n" + line);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
        Remove(m, s);
    }
}

} // namespace
