// The digital and relay output families against simulated modules: what a
// start sends per family, Brand and model (the module's own watchdog), the
// outputs each period writes from the worksheet inputs, the change-writing
// families, and the module watchdog kept alive by the port's keep-alive.
#include "tests/families/digital_family_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// All ten entries share the same five numbers and differ only in their two family procedures.
const FamilyEntry kKr2094o{Kr2094o_ModuleProc, Kr2094o_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2045o{Kr2045o_ModuleProc, Kr2045o_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2058o{Kr2058o_ModuleProc, Kr2058o_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2076o{Kr2076o_ModuleProc, Kr2076o_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2031o{Kr2031o_ModuleProc, Kr2031o_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2071{Kr2071_ModuleProc, Kr2071_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2052o{Kr2052o_ModuleProc, Kr2052o_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2069o{Kr2069o_ModuleProc, Kr2069o_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2028{Kr2028_ModuleProc, Kr2028_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr2016{Kr2016_ModuleProc, Kr2016_ProcessModule, 1576, 392, 392, 396, 432};

using namespace digitaltest;

// The change-writing families' run-time record after the basic one.
struct ChangeFields {
    int forceWrite;
    uint32_t lastState;
};

class DigitalOutputs : public DigitalOutputTest {
  protected:
    // Cycles at experiment time `t` until the module has passed its turn
    // `turns` times without work left (a change-writing module that writes
    // nothing).
    void IdleTurns(HostModule& m, double t, int turns = 3) {
        vnxhost::SetExperimentTime(t);
        // Each turn allows 50 Process calls, so the default 3 turns make 150. The closing WaitIdle
        // lets the simulation finish any line those calls sent.
        for (int i = 0; i < turns * 50; ++i)
            m.Process();
        sim().WaitIdle();
    }
    // Feed queues a one-sample block on each input in order: the first value goes to input 0, the
    // next to input 1, and so on.
    void Feed(HostModule& m, std::initializer_list<float> newest) {
        int k = 0;
        for (float v : newest)
            vnxhost::QueueInputBlock(&m.record, k++, {v});
    }
};

// After the probe, each case expects its family's, Brand's and model's watchdog lines. For
// example, 6 s is 60 = 0x3C in 100 ms units, but 113 = 0x71 in 53 ms units. 13 s is 245 = 0xF5 in
// 53 ms units, or 130 = 0x82 in tenths. A 0 s setting is sent as 2 s = 0x14. Cases that send no
// watchdog lines leave the keep-alive unarmed.
TEST_F(DigitalOutputs, StartSetsUpTheModulesOwnWatchdogByFamilyBrandAndModel) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        BrandCode brand;
        int model;
        bool on;
        int32_t seconds;
        WORD value;
        bool units53ms; // what "$AAF" reports
        Lines commands; // after the probe and the model query
        bool armed;     // the port's keep-alive after start
    };
    const Case cases[] = {
        {"kr2094o 2094, 53 ms units",
         &kKr2094o,
         BRAND_QARL,
         2094,
         true,
         6,
         0x1FF,
         true,
         {"$01F", "~012171FF"},
         true},
        {"kr2094o 2094, 100 ms units",
         &kKr2094o,
         BRAND_QARL,
         2094,
         true,
         6,
         0x1FF,
         false,
         {"$01F", "~01213CFF"},
         true},
        {"kr2094o 2094 off",
         &kKr2094o,
         BRAND_XX01,
         2094,
         false,
         6,
         0x1FF,
         false,
         {"~01200000"},
         false},
        {"kr2094o 5094: safe value kept, then the time",
         &kKr2094o,
         BRAND_DEFAULT,
         5094,
         true,
         6,
         0x1A5,
         false,
         {"~011", "#0100A5", "~015S", "~01313C"},
         true},
        {"kr2094o 5094 off",
         &kKr2094o,
         BRAND_QARL,
         5094,
         false,
         6,
         0,
         false,
         {"~011", "~013000"},
         false},
        {"kr2094o 1094 has no watchdog",
         &kKr2094o,
         BRAND_QARL,
         1094,
         true,
         6,
         0xFF,
         false,
         {},
         false},
        {"kr2045o 5045 off",
         &kKr2045o,
         BRAND_XX03,
         5045,
         false,
         6,
         0,
         false,
         {"~011", "~013000"},
         false},
        {"kr2058o 5058, 0 s gives the dialog's shortest, 2 s",
         &kKr2058o,
         BRAND_QARL,
         5058,
         true,
         0,
         0x81,
         false,
         {"~011", "#010081", "~015S", "~013114"},
         true},
        {"kr2031o 2031: the low byte of the safe value",
         &kKr2031o,
         BRAND_QARL,
         2031,
         true,
         6,
         0xFFFF,
         false,
         {"$01F", "~01213CFF"},
         true},
        {"kr2076o 5076 under QARL: thirteen safe lines",
         &kKr2076o,
         BRAND_QARL,
         5076,
         true,
         6,
         0xFFFF,
         false,
         {"~011", "@011FFF", "~015S", "~01313C"},
         true},
        {"kr2076o 5076 under XX03: the low byte",
         &kKr2076o,
         BRAND_XX03,
         5076,
         true,
         6,
         0xFFFF,
         false,
         {"~011", "#0100FF", "~015S", "~01313C"},
         true},
        {"kr2071: sixteen safe lines",
         &kKr2071,
         BRAND_DEFAULT,
         2071,
         true,
         6,
         0x7FFF,
         false,
         {"$01F", "~01213C7FFF"},
         true},
        {"kr2071 off",
         &kKr2071,
         BRAND_DEFAULT,
         1071,
         false,
         6,
         0x7FFF,
         false,
         {"~0120000000"},
         false},
        {"kr2071 under XX05: none", &kKr2071, BRAND_XX05, 2071, true, 6, 0x7FFF, false, {}, false},
        {"kr2016 2016, 13 s in 53 ms units",
         &kKr2016,
         BRAND_QARL,
         2016,
         true,
         13,
         0x1A5,
         true,
         {"$01F", "~0121F5A5"},
         true},
        {"kr2016 3016",
         &kKr2016,
         BRAND_XX06,
         3016,
         true,
         13,
         0x05,
         false,
         {"~011", "#010005", "~015S", "~013182"},
         true},
        {"kr2028 QARL 5028",
         &kKr2028,
         BRAND_QARL,
         5028,
         true,
         6,
         0x05,
         false,
         {"~011", "#010005", "~015S", "~01313C"},
         true},
        {"kr2028 QARL 2028 has none", &kKr2028, BRAND_QARL, 2028, true, 6, 0x05, false, {}, false},
        {"kr2028 default 5028 tells its unit",
         &kKr2028,
         BRAND_DEFAULT,
         5028,
         true,
         6,
         0x05,
         false,
         {"$01F", "~01213C05"},
         true},
        {"kr2052o default: by Brand",
         &kKr2052o,
         BRAND_DEFAULT,
         1052,
         true,
         6,
         0x0F,
         false,
         {"$01F", "~01213C0F"},
         true},
        {"kr2052o QARL: the time before the safe value",
         &kKr2052o,
         BRAND_QARL,
         5052,
         true,
         6,
         0x0F,
         false,
         {"~011", "~01313C", "#01000F", "~015S"},
         true},
        {"kr2052o XX05: none", &kKr2052o, BRAND_XX05, 2052, true, 6, 0x0F, false, {}, false},
        {"kr2069o off",
         &kKr2069o,
         BRAND_QARL,
         5069,
         false,
         6,
         0x0F,
         false,
         {"~011", "~013000"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = c.brand;
        HostModule& m = Output(*c.family, 1, 0x01);
        m.Measure().Watchdog_On = c.on;
        m.Measure().Watchdog_Time = c.seconds;
        m.Measure().Watchdog_Value = c.value;
        modsim::SimModule* s = Simulated(1, c.model);
        // The setting is changed inside Edit so the simulation thread sees the unit before the
        // module asks for it.
        sim().Edit([&] { s->watchdog.units53ms = c.units53ms; });
        // Lines are cleared after setup so sentTexts holds exactly this start's probe and
        // commands.
        sim().ClearLines();
        EXPECT_EQ(m.Send(MODMSG_START), 1);
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), Join(kProbe, c.commands));
        EXPECT_EQ(ScanRequestCount(), 1) << "one write for the module";
        // A positive interval on port 1 means the keep-alive was armed by this start.
        EXPECT_EQ(WatchdogInterval(1) > 0, c.armed);
        m.Send(MODMSG_STOP);
        EXPECT_EQ(WatchdogInterval(1), 0.0) << "cleared at stop";
        // 0 s is raised to 2 s where a watchdog was set up, and told.
        if (c.armed && c.seconds < 2) {
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].text,
                      "Watchdog_Time is 0 s, below the 2 s a module holds: it is set to 2 s.");
        } else {
            EXPECT_TRUE(vnxhost::Warnings().empty());
        }
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
        // Records are cleared per case, so the next case's warning count starts at zero.
        vnxhost::ClearRecords();
        Discard(m, s);
    }
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
}

// Refusal cases give a model and an optional message-box answer. Model 0 stands for silence here;
// -1 means a reply without a number, and -2 makes kr2071 ask about checksums. kr2071 runs under
// the default Brand and never stops the experiment. When kr2069o answers Yes to retry, the set-up
// that follows finds no module and reports a communication problem.
TEST_F(DigitalOutputs, StartRefusesWithTheFamilysText) {
    const char* noReply = "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?";
    const Refusal cases[] = {
        {"kr2094o wrong model", &kKr2094o, 2045, 0, "Wrong module type connected.", 1},
        {"kr2094o silent: no question", &kKr2094o, 0, 0, noReply, 1},
        {"kr2071 another series: not stopped", &kKr2071, 2072, 0, "Wrong module type connected.",
         0},
        {"kr2071 checksums", &kKr2071, -2, 0, "Error. Uses checksums ?", 0},
        {"kr2071 no number: a text without a blank", &kKr2071, -1, 0, noReply, 0},
        {"kr2052o no number: a text without a blank", &kKr2052o, -1, 0, noReply, 1},
        {"kr2052o silent, No", &kKr2052o, 0, IDNO, noReply, 1},
        {"kr2069o silent, Yes: the set-up finds no module", &kKr2069o, 0, IDYES,
         "Communication problem with this module occured.", 1},
    };
    plat::clock::UseTestClock(100000, 20); // a silent module's time-outs pass quickly
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = BRAND_QARL;
        if (c.family == &kKr2071)
            Brand = BRAND_DEFAULT;
        vnxhost::ClearRecords();
        plat::ui::ClearRecords();
        HostModule& m = Output(*c.family, 1, 0x01);
        modsim::SimModule* s = Simulated(1, c.model);
        if (c.model == 0) // the probe's four tries, and the set-up's first command after Yes
            sim().InjectFault(1, 1, modsim::Fault::Silent, c.answer == IDYES ? 5 : 4);
        // The queued IDYES or IDNO answers the question the no-reply text asks. Cases with answer
        // 0 queue nothing.
        if (c.answer)
            plat::ui::QueueMessageBoxAnswer(c.answer);
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(m, c));
        Discard(m, s);
    }
}

// Each mask bit, in order, takes its input's newest sample. Values above 1.5 set the bit, while
// 1.5 and NaN clear it. For mask 0x21 with {2.0, 1.0}: bit 0 is set and bit 5 is clear, giving
// 0x01 ("#010001"). For kr2031o, mask 0x8001 with {0, 5} gives 0x8000. The command form follows
// the family and Brand, as "@" or "#".
TEST_F(DigitalOutputs, EachPeriodWritesTheNewestSamplesOnTheirMaskBits) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        const FamilyEntry* family;
        BrandCode brand;
        int model;
        WORD mask;
        std::vector<float> newest; // of inputs 0, 1, ...
        const char* write;
        uint32_t outputs; // as the module holds them afterwards
    };
    const std::vector<float> high16(16, 5.0f);
    const Case cases[] = {
        {"kr2094o bits 0 and 5", &kKr2094o, BRAND_QARL, 2094, 0x21, {2.0f, 1.0f}, "#010001", 0x01},
        {"kr2094o: 1.5 clears, above sets",
         &kKr2094o,
         BRAND_QARL,
         2094,
         0x21,
         {1.5f, 5.0f},
         "#010020",
         0x20},
        {"kr2094o: not a number clears",
         &kKr2094o,
         BRAND_QARL,
         2094,
         0x03,
         {nan, 1.5001f},
         "#010002",
         0x02},
        {"kr2016 bits 0 and 2", &kKr2016, BRAND_XX03, 2016, 0x05, {5.0f, 5.0f}, "#010005", 0x05},
        {"kr2028 QARL: one digit", &kKr2028, BRAND_QARL, 5028, 0x05, {5.0f, 5.0f}, "@015", 0x05},
        {"kr2028 QARL: the third relay",
         &kKr2028,
         BRAND_QARL,
         5028,
         0x06,
         {0.0f, 5.0f},
         "@014",
         0x04},
        {"kr2028 default: the byte",
         &kKr2028,
         BRAND_DEFAULT,
         2028,
         0x81,
         {5.0f, 5.0f},
         "#010081",
         0x81},
        {"kr2076o thirteen lines", &kKr2076o, BRAND_QARL, 5076, 0x1FFF,
         std::vector<float>(13, 5.0f), "@011FFF", 0x1FFF},
        {"kr2031o sixteen lines", &kKr2031o, BRAND_XX03, 2031, 0xFFFF, high16, "@01FFFF", 0xFFFF},
        {"kr2031o lines 15 and 0",
         &kKr2031o,
         BRAND_QARL,
         2031,
         0x8001,
         {0.0f, 5.0f},
         "@018000",
         0x8000},
        {"kr2071 fifteen lines", &kKr2071, BRAND_DEFAULT, 2071, 0x7FFF,
         std::vector<float>(15, 5.0f), "#01T7FFF", 0x7FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = c.brand;
        ASSERT_NO_FATAL_FAILURE(
            ExpectFirstWrite(*c.family, c.model, c.mask, c.newest, c.write, c.outputs));
    }
}

TEST_F(DigitalOutputs, InputsWithoutANewBlockKeepTheirLinesAndEveryPeriodWrites) {
    HostModule& m = Output(kKr2094o, 2, 0x21);
    Simulated(1, 2094);
    StartAll();
    Feed(m, {5.0f, 5.0f});
    ASSERT_TRUE(PassAt(m, 0.0));
    // With no new block, both inputs keep 5 V, so the same 0x21 is written again. Then input 1
    // drops to 0, clearing bit 5 and giving 0x01.
    ASSERT_TRUE(PassAt(m, 2.0)); // no new block on either input
    vnxhost::QueueInputBlock(&m.record, 1, {0.0f});
    ASSERT_TRUE(PassAt(m, 4.0));
    EXPECT_EQ(Writes(), (Lines{"#010021", "#010021", "#010001"}));
    m.Send(MODMSG_STOP);
    sim().WaitIdle();
    // Stop must not write the outputs once more, so the count stays at three.
    EXPECT_EQ(Writes().size(), 3u) << "nothing is written at stop";
}

// A change-writing module waits until every input has given a sample, then writes only when the
// state changes. Repeating {5, 0} at 2 s and 4 s sends nothing. A change seen at 1 s waits for its
// due time.
TEST_F(DigitalOutputs, AChangeWritingModuleWritesOnceEveryInputGaveASampleThenOnChanges) {
    HostModule& m = Output(kKr2052o, 2, 0x03);
    Simulated(1, 2052);
    StartAll();

    vnxhost::QueueInputBlock(&m.record, 0, {5.0f});
    IdleTurns(m, 0.0);
    // Input 0 alone has a sample, so the first write cannot be built.
    EXPECT_EQ(Writes(), Lines{}) << "input 1 has given nothing yet";

    Feed(m, {5.0f, 0.0f});
    ASSERT_TRUE(PassAt(m, 0.0));
    Feed(m, {5.0f, 0.0f});
    IdleTurns(m, 2.0);
    Feed(m, {5.0f, 0.0f});
    IdleTurns(m, 4.0);
    EXPECT_EQ(Writes(), Lines{"#010001"}) << "the first write, then nothing while nothing changes";

    Feed(m, {5.0f, 5.0f});
    // 1 s is before the 2 s due time set by the first write at 0 s.
    IdleTurns(m, 1.0); // seen before its due time: the change waits
    EXPECT_EQ(Writes().size(), 1u);
    vnxhost::SetExperimentTime(4.0); // due since 2 s: no write moved the due time on
    ASSERT_TRUE(CycleUntil([&] { return Writes().size() == 2; }));
    EXPECT_EQ(Writes(), (Lines{"#010001", "#010003"}));
}

TEST_F(DigitalOutputs, AFailedChangeIsWrittenAgainAtTheNextDueTurn) {
    HostModule& m = Output(kKr2052o, 1, 0x01);
    // With no stop and no minimum wait on error, a failed write stays with the module and does not
    // end the run.
    m.Measure().Error_Stop = 0;
    m.Measure().Error_Wait_Min = 0;
    Simulated(1, 2052);
    StartAll();
    Feed(m, {0.0f});
    ASSERT_TRUE(PassAt(m, 0.0));

    Feed(m, {5.0f});
    sim().InjectFault(1, 1, modsim::Fault::Question, 2); // the write and its resend
    vnxhost::SetExperimentTime(2.0);
    // The three lines are the initial 0x00 write and the failed write of 0x01 with its resend.
    ASSERT_TRUE(CycleUntil([&] { return sim().Lines().size() >= 3; }));
    sim().WaitIdle();
    EXPECT_EQ(Writes(), (Lines{"#010000", "#010001", "#010001"}));

    // No new sample: the state the module never confirmed is still owed.
    ASSERT_TRUE(PassAt(m, 2.0));
    EXPECT_EQ(Writes(), (Lines{"#010000", "#010001", "#010001", "#010001"}));
    IdleTurns(m, 4.0);
    EXPECT_EQ(Writes().size(), 4u) << "confirmed: nothing more is owed";
}

// A 4 s module watchdog is set with safe value 0x80. Module time moves only 2000 ms per period, so
// each of the five periods must carry a keep-alive "~**" to keep the watchdog from tripping. After
// stop, 4000 ms without keep-alive trips it once, and the module falls to 0x80.
TEST_F(DigitalOutputs, TheKeepAliveHoldsTheModulesWatchdogUntilStop) {
    Brand = BRAND_QARL;
    HostModule& m = Output(kKr2094o, 1, 0x01);
    m.Measure().Watchdog_On = 1;
    m.Measure().Watchdog_Time = 4;
    m.Measure().Watchdog_Value = 0x80;
    modsim::SimModule* s = Simulated(1, 2094);
    sim().HoldModuleTime();
    StartAll();
    for (int period = 0; period < 5; ++period) {
        Feed(m, {5.0f});
        ASSERT_TRUE(PassAt(m, 2.0 * period));
        sim().AdvanceModuleTime(2000);
    }
    sim().WaitIdle();
    // At least four keep-alives must have gone out over the five 2 s periods.
    EXPECT_GE(std::ranges::count(sentTexts(), std::string("~**")), 4);
    sim().Edit([&] {
        EXPECT_EQ(s->watchdog.trips, 0);
        EXPECT_EQ(s->digitalOut, 0x01u);
    });

    m.Send(MODMSG_STOP);
    // 4000 ms matches the 4 s watchdog time, enough for one trip with no keep-alive.
    sim().AdvanceModuleTime(4000);
    sim().Edit([&] {
        EXPECT_EQ(s->watchdog.trips, 1) << "no keep-alive after stop";
        EXPECT_EQ(s->digitalOut, 0x80u) << "the safe value";
    });
}

// Decoding the expected masks: 0x10 is bit 4, channel 5. 0x08 is bit 3, channel 4, outside the
// QARL kr2028's channels 1 to 3. 0x2000 is bit 13, channel 14. 0x0003 names two channels against
// three inputs. Each refusal must send nothing to the bus.
TEST_F(DigitalOutputs, SettingsFromAWorksheetAreCheckedBeforeUse) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        int inputs;
        WORD mask;
        std::function<void(HostModule&)> spoil;
        const char* field;
        BrandCode brand = BRAND_DEFAULT;
    } cases[] = {
        {"address", &kKr2094o, 1, 0x01, [](HostModule& m) { m.At<int32_t>(388) = 256; },
         "Module_Address"},
        {"a relay the module does not have", &kKr2052o, 1, 0x10, {}, "Channel_Mask"},
        {"a relay the QARL module does not have",
         &kKr2028,
         1,
         0x08,
         {},
         "Channel_Mask",
         BRAND_QARL},
        {"a line beyond thirteen", &kKr2076o, 1, 0x2000, {}, "Channel_Mask"},
        {"inputs not matching the mask", &kKr2031o, 3, 0x0003, {}, "Channel_Mask"},
        {"more inputs than the record holds", &kKr2031o, 17, 0xFFFF, {}, "Channel_Mask"},
    };
    // Below the frame's text, case by case: the value and what is allowed.
    const char* lines[] = {
        "Module_Address is 256, outside 0 to 255.",
        "Channel_Mask is 0x0010: it names channel 5, beyond the channels 1 to 4.",
        "Channel_Mask is 0x0008: it names none of the module's channels 1 to 3.",
        "Channel_Mask is 0x2000: it names channel 14, beyond the channels 1 to 13.",
        "Channel_Mask is 0x0003: it names 2 channels, the module has 3 inputs.",
        "Channel_Mask is 0xFFFF: the module has 17 inputs, not 1 to 16.",
    };
    static_assert(std::size(lines) == std::size(cases));
    // One simulated module is enough for all cases, because every refusal comes before any bus
    // traffic.
    Simulated(1, 2052);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* line = lines[&c - cases];
        Brand = c.brand;
        vnxhost::ClearRecords();
        sim().ClearLines();
        HostModule& m = Output(*c.family, 1, c.mask);
        // The input count is set after Output so it can disagree with the mask the module was
        // placed with.
        m.record.inputCount = c.inputs;
        if (c.spoil)
            c.spoil(m);
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, std::string("The setting ") + c.field +
                                                   " of this module is out of range.\n" + line);
        EXPECT_TRUE(sentTexts().empty()) << "nothing reaches the bus";
        m.Send(MODMSG_STOP);
        m.Send(MODMSG_DELETE);
        // Each case deletes its module and empties the list before the next is placed.
        modules.clear();
    }
}

// Each family accepts 1 to its most inputs and no outputs. One input past the most, zero inputs,
// or any output is refused, for example 3 for kr2028 under QARL.
TEST_F(DigitalOutputs, EachFamilyTakesOneToItsNumberOfInputsAndNoOutputs) {
    struct Case {
        const FamilyEntry* family;
        BrandCode brand;
        int most;
    };
    const Case cases[] = {
        {&kKr2094o, BRAND_QARL, 8},    {&kKr2094o, BRAND_XX04, 8},  {&kKr2045o, BRAND_QARL, 8},
        {&kKr2058o, BRAND_QARL, 8},    {&kKr2076o, BRAND_QARL, 13}, {&kKr2031o, BRAND_QARL, 16},
        {&kKr2071, BRAND_DEFAULT, 15}, {&kKr2016, BRAND_QARL, 7},   {&kKr2028, BRAND_QARL, 3},
        {&kKr2052o, BRAND_QARL, 4},    {&kKr2069o, BRAND_QARL, 5},
    };
    for (const Case& c : cases) {
        Brand = c.brand;
        HostModule& m = Output(*c.family, 1, 0x01);
        auto accepts = [&](int inputs, int outputs) {
            ModuleRecord proposed{};
            proposed.inputCount = inputs;
            proposed.outputCount = outputs;
            // The Send result is the verdict: 1 accepts the proposed counts and 0 refuses them.
            return m.Send(MODMSG_CHECK_CHANNELS, 0, reinterpret_cast<LPARAM>(&proposed));
        };
        SCOPED_TRACE(c.most);
        EXPECT_EQ(accepts(1, 0), 1);
        EXPECT_EQ(accepts(c.most, 0), 1);
        EXPECT_EQ(accepts(c.most + 1, 0), 0);
        EXPECT_EQ(accepts(0, 0), 0);
        EXPECT_EQ(accepts(1, 1), 0);
        m.Send(MODMSG_DELETE);
        modules.clear();
    }
}

// Only a channel whose copy flag is set, and which lies in the family's range, takes the source's
// name. By the table, kr2016 names channel 6 but not 7. For channel 16, 4 + 24 × 16 = 388, the
// offset the address tests write, and the record must stay unchanged.
TEST_F(DigitalOutputs, AnInputsNameReachesOnlyChannelsThatCopyItWithinTheFamilysRange) {
    struct Case {
        const FamilyEntry* family;
        int channel;
        bool copies;
        bool named;
    };
    const Case cases[] = {
        {&kKr2094o, 3, true, true},   {&kKr2094o, 3, false, false}, {&kKr2094o, 15, true, true},
        {&kKr2016, 6, true, true},    {&kKr2016, 7, true, false},   {&kKr2052o, 12, true, true},
        {&kKr2094o, 16, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        HostModule& m = Output(*c.family, 1, 0x01);
        // Where Channel_Name[channel] lies; for 16, past the names, on the address.
        const size_t name = 4 + 24 * static_cast<size_t>(c.channel);
        if (c.channel < 16) {
            // Writing "old" first makes any change to the name visible.
            std::snprintf(reinterpret_cast<char*>(m.settings.data() + name), 24, "old");
            // The copy flags are 4-byte BOOLs starting at offset 1512, one per channel.
            m.At<BOOL>(1512 + 4 * c.channel) = c.copies;
        }
        // The expected record is copied before the message, so only the name bytes may differ
        // afterwards.
        std::vector<BYTE> expected = m.settings;
        if (c.named)
            std::snprintf(reinterpret_cast<char*>(&expected[name]), 24, "Source");
        m.Send(MODMSG_INPUT_NAME, static_cast<WPARAM>(c.channel),
               reinterpret_cast<LPARAM>("Source"));
        EXPECT_TRUE(m.settings == expected)
            << (c.named ? "only this channel's name is the source's" : "the record is untouched");
        m.Send(MODMSG_DELETE);
        modules.clear();
    }
}

} // namespace
