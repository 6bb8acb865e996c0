// The RTD and thermistor input families against simulated modules: the
// start's exact command lines by Brand and settings, the reads and their
// values, and the channel layouts each family accepts.
#include "modsim/series/rtd_thermistor.h"
#include "tests/families/analog_bus_fixture.h"

#include <bit>
#include <cmath>
#include <functional>
#include <sstream>

namespace {

using Lines = std::vector<std::string>;

// Family field: RTD_Type (kr2091), RTD_Type[0] (kr2063).
const FamilyEntry kKr2091{Kr2091_ModuleProc, Kr2091_ProcessModule, 1576, 396, 392, 400, 432};
// kr2063 shares kr2091's first two offsets, 396 for its field and 392 for its mask, but its
// settings record is 1640 bytes, as the registration test expects.
const FamilyEntry kKr2063{Kr2063_ModuleProc, Kr2063_ProcessModule, 1640, 396, 392, 460, 496};
// Family field: TC_Type[0].
const FamilyEntry kKr2038{Kr2038_ModuleProc, Kr2038_ProcessModule, 2096, 392, 904, 908, 944};

// kr2038's own fields by channel.
struct Thermistor {
    // The struct keeps only this reference, so each Thermistor is a view onto the module's
    // settings record made where it is needed.
    HostModule& m;
    // BOOL flags lie 4 bytes apart per channel, so channel 2's alarm switch is at 464.
    BOOL& AlarmOn(int ch) { return m.At<BOOL>(456 + 4 * ch); }
    BOOL& Latched(int ch) { return m.At<BOOL>(520 + 4 * ch); }
    int32_t& Output(int ch) { return m.At<int32_t>(584 + 4 * ch); }
    // Limits are doubles 8 bytes apart: High(2) is at 664 and Low(2) at 792.
    double& High(int ch) { return m.At<double>(648 + 8 * ch); }
    double& Low(int ch) { return m.At<double>(776 + 8 * ch); }
    // A single selector for the whole module: 2 makes the start send "~01DF", while 1 sends
    // "~01DC", the same as an untouched record.
    int32_t& UnitSelector() { return m.At<int32_t>(2088); }
};
// kr2098 uses kr2091's record size and offsets, so Field() and Mask() reach the same bytes in both
// families.
const FamilyEntry kKr2098{Kr2098_ModuleProc, Kr2098_ProcessModule, 1576, 396, 392, 400, 432};

struct StartCase {
    const char* what;
    BrandCode brand;
    const FamilyEntry* family;
    int outputs;
    int model;
    const char* config; // the module's "$AA2" reply after "!AA"
    // Runs inside sim().Edit and may set both the host record and the simulated module's state.
    std::function<void(HostModule&, modsim::SimModule&)> setUp;
    Lines lines;
};

class RtdThermistor : public AnalogBusTest {
  protected:
    // Each case sets Brand, builds a fresh module and simulated module, and compares only the
    // start's traffic; warnings and stop calls are checked once after all cases, so any case that
    // raises one fails the whole test.
    void RunStarts(const std::vector<StartCase>& cases) {
        for (const StartCase& c : cases) {
            SCOPED_TRACE(c.what);
            Brand = c.brand;
            HostModule& m = Module(*c.family, c.outputs);
            modsim::SimModule* s = Simulated(1, c.model, c.config);
            if (c.setUp)
                sim().Edit([&] { c.setUp(m, *s); });
            // Cleared after the setup, so that only lines sent by MODMSG_START are compared.
            sim().ClearLines();
            EXPECT_EQ(m.Send(MODMSG_START), 1);
            // Waiting for the bus to go idle before reading sentTexts ensures that every line of
            // the start has been written.
            sim().WaitIdle();
            EXPECT_EQ(sentTexts(), c.lines);
            // One scan request per output: a case with three outputs expects exactly 3.
            EXPECT_EQ(ScanRequestCount(), int{m.record.outputCount});
            Discard(m, s);
        }
        EXPECT_TRUE(vnxhost::Warnings().empty());
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
    }
};

// The start always sends "$012", "$01M", "$012"; a "%01" type write follows only when the record's
// type differs from the type in the config reply. For example, reply "200600" with Field 0x29
// gives "%01" + "01" + "29" + "0600".
TEST_F(RtdThermistor, Kr2091WritesItsTypeOnlyWhereTheModuleDiffers) {
    RunStarts({
        {"default Brand, type as configured",
         BRAND_DEFAULT,
         &kKr2091,
         3,
         2091,
         "200600",
         {},
         {"$012", "$01M", "$012"}},
        {"QARL, Ni-120 on a module set to Pt-100",
         BRAND_QARL,
         &kKr2091,
         1,
         5091,
         "200600",
         [](HostModule& m, modsim::SimModule&) { m.Field() = 0x29; },
         {"$012", "$01M", "$012", "%0101290600"}},
        {"XX01, type as configured",
         BRAND_XX01,
         &kKr2091,
         1,
         1091,
         "290600",
         [](HostModule& m, modsim::SimModule&) { m.Field() = 0x29; },
         {"$012", "$01M", "$012"}},
        {"XX06 at 19200 baud",
         BRAND_XX06,
         &kKr2091,
         1,
         3091,
         "230600",
         [](HostModule& m, modsim::SimModule&) {
             // With Baud_Rate 4 the tail of the type write becomes "0700" instead of "0600".
             m.Port().Baud_Rate = 4;
             m.Field() = 0x24;
         },
         {"$012", "$01M", "$012", "%0101240700"}},
    });
}

// Same rule as kr2091, here under QARL only: the config reply "2A0600" against Field 0x2A would
// give no write, while against 0x28 it gives "%0101280700".
TEST_F(RtdThermistor, Kr2098WritesItsTypeOnlyWhereTheModuleDiffers) {
    RunStarts({
        {"type as configured",
         BRAND_QARL,
         &kKr2098,
         1,
         5098,
         "200600",
         {},
         {"$012", "$01M", "$012"}},
        {"Pt-1000 on a module set to Pt-100",
         BRAND_QARL,
         &kKr2098,
         1,
         5098,
         "200600",
         [](HostModule& m, modsim::SimModule&) { m.Field() = 0x2A; },
         {"$012", "$01M", "$012", "%01012A0600"}},
        {"Ni-120 at 19200 baud, three outputs",
         BRAND_QARL,
         &kKr2098,
         3,
         5098,
         "2A0600",
         [](HostModule& m, modsim::SimModule&) {
             // Three channels in the mask still lead to a single type write, because kr2098 sends
             // one type for the whole module.
             m.Mask() = 0x07;
             m.Port().Baud_Rate = 4;
             m.Field() = 0x28;
         },
         {"$012", "$01M", "$012", "%0101280700"}},
    });
}

// kr2063 always sends the format write "%0101000600", then for each channel in the mask a
// "$018C<ch>" query, and "$017C<ch>R<type>" only where the module's type differs from Field(ch).
// In the first case, channel 0 matches (0x21), while channel 2 has 0x2D in the record and 0x20 in
// the module, which gives "$017C2R2D".
TEST_F(RtdThermistor, Kr2063WritesItsFormatAlwaysAndEachUsedChannelsTypeWhereItDiffers) {
    RunStarts({
        {"channels 0 and 2, channel 2 differs",
         BRAND_QARL,
         &kKr2063,
         2,
         5063,
         "200600",
         [](HostModule& m, modsim::SimModule& s) {
             m.Mask() = 0x05;
             m.Field(0) = 0x21;
             m.Field(2) = 0x2D;
             s.channelType[0] = 0x21;
             // Channel 1 is outside mask 0x05, so its type is neither queried nor written, even
             // though it differs.
             s.channelType[1] = 0x2D;
             s.channelType[2] = 0x20;
         },
         {"$012", "$01M", "%0101000600", "$018C0", "$018C2", "$017C2R2D"}},
        {"six channels as configured, 9600 baud",
         BRAND_XX03,
         &kKr2063,
         6,
         2063,
         "200600",
         [](HostModule& m, modsim::SimModule& s) {
             m.Mask() = 0x3F;
             // Baud_Rate 3 leaves the format write's tail at "0600".
             m.Port().Baud_Rate = 3;
             for (int ch = 0; ch < 6; ++ch)
                 s.channelType[ch] = 0x20;
         },
         {"$012", "$01M", "%0101000600", "$018C0", "$018C1", "$018C2", "$018C3", "$018C4",
          "$018C5"}},
    });
}

// Its configuration replies and their verdicts go to the debugger output.
TEST_F(RtdThermistor, Kr2063TracesEachConfigurationReply) {
    HostModule& m = Module(kKr2063, 1);
    modsim::SimModule* s = Simulated(1, 5063);
    // With no channels, the simulated module refuses the type queries, so the start fails and
    // returns 0.
    sim().Edit([&] { s->channels = 0; }); // refuses every channel's type query
    plat::ui::ClearRecords();
    EXPECT_EQ(m.Send(MODMSG_START), 0);
    // The family's lines, without the command lines the bus writes there.
    std::string traced;
    // Lines ending in '\r' are the bus's command lines and are dropped; only the family's own
    // trace is kept.
    std::istringstream output(plat::ui::DebugOutput());
    for (std::string line; std::getline(output, line);)
        if (line.empty() || line.back() != '\r')
            traced += line + "\n";
    // "!01" is answered positively and the start continues; the negative reply to "?01" ends it.
    EXPECT_EQ(traced, "ProcessCommand: !01\nCont: positive Response\n"
                      "ProcessCommand: ?01\nAbbruch: negative Response\n");
    // Exactly one warning, so the failed start reports the problem to the user once.
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Communication problem with this module occured.");
    Discard(m, s);
}

// kr2038 sends the format write, then "~01D" with the scale letter, then "$015" with the enable
// mask as two hex digits ("$01505" for 0x05). For each used channel it sends the type query and a
// type write where the type differs. It then sends either "@01DHC<ch>" and "@01DLC<ch>" when the
// alarm is off, or "@01HI"/"@01LO" with a sign, three integer digits, two decimals, "C<ch>", "LO"
// (latched) or "MO" (momentary) and the output number.
TEST_F(RtdThermistor, Kr2038SetsScaleEnableTypesAndAlarmsOfItsUsedChannels) {
    RunStarts({
        {"channels 0 and 2: alarm off, and latched on output 3",
         BRAND_QARL,
         &kKr2038,
         2,
         5038,
         "",
         [](HostModule& m, modsim::SimModule& s) {
             Thermistor t{m};
             m.Mask() = 0x05;
             // Type indices map to codes: 3 goes out as 63, 12 matches the module's 6C, 13 matches
             // 70 and 20 goes out as 77.
             m.Field(0) = 12; // the module reports 6C: no type command
             m.Field(2) = 3;
             t.AlarmOn(2) = TRUE;
             t.Latched(2) = TRUE;
             t.Output(2) = 3;
             // 35.5 on a latched alarm with output 3 on channel 2 gives "@01HI+035.50C2LO3".
             t.High(2) = 35.5;
             t.Low(2) = -10;
             s.channelType[0] = 0x6C;
             s.channelType[2] = 0x60;
         },
         {"$012", "$01M", "%0101000600", "~01DC", "$01505", "$018C0", "@01DHC0", "@01DLC0",
          "$018C2", "$017C2R63", "@01HI+035.50C2LO3", "@01LO-010.00C2LO3"}},
        {"Fahrenheit, momentary on output 0",
         BRAND_DEFAULT,
         &kKr2038,
         1,
         2038,
         "",
         [](HostModule& m, modsim::SimModule& s) {
             Thermistor t{m};
             // Selector 2 gives "~01DF".
             t.UnitSelector() = 2;
             t.AlarmOn(0) = TRUE;
             t.High(0) = 600;
             // -0.25 is padded to "-000.25"; the alarm is momentary because Latched(0) was left
             // unset.
             t.Low(0) = -0.25;
             s.channelType[0] = 0x60;
         },
         {"$012", "$01M", "%0101000600", "~01DF", "$01501", "$018C0", "@01HI+600.00C0MO0",
          "@01LO-000.25C0MO0"}},
        // The user-defined types go out with the code their texts name.
        {"user-defined types 0x70 and 0x77",
         BRAND_QARL,
         &kKr2038,
         2,
         5038,
         "",
         [](HostModule& m, modsim::SimModule& s) {
             m.Mask() = 0x03;
             // Index 13 matches the module's 0x70 and sends no write; index 20 differs from 0x74
             // and sends "R77".
             m.Field(0) = 13; // the module reports 70: no type command
             m.Field(1) = 20;
             s.channelType[0] = 0x70;
             s.channelType[1] = 0x74;
         },
         {"$012", "$01M", "%0101000600", "~01DC", "$01503", "$018C0", "@01DHC0", "@01DLC0",
          "$018C1", "$017C1R77", "@01DHC1", "@01DLC1"}},
        {"unit selector 1 keeps Celsius",
         BRAND_XX03,
         &kKr2038,
         1,
         3038,
         "",
         [](HostModule& m, modsim::SimModule& s) {
             // Selector 1 keeps "~01DC", the same as the default.
             Thermistor{m}.UnitSelector() = 1;
             s.channelType[0] = 0x60;
         },
         {"$012", "$01M", "%0101000600", "~01DC", "$01501", "$018C0", "@01DHC0", "@01DLC0"}},
    });
}

// What the module holds after the start: the scale and each channel's alarms.
TEST_F(RtdThermistor, Kr2038LeavesTheModuleWithItsScaleAndAlarms) {
    HostModule& m = Module(kKr2038, 2);
    Thermistor t{m};
    m.Mask() = 0x03;
    t.UnitSelector() = 2;
    t.AlarmOn(1) = TRUE;
    t.Output(1) = 5;
    t.High(1) = 99.99;
    t.Low(1) = -40;
    modsim::SimModule* s = Simulated(1, 5038);
    sim().Edit([&] {
        auto& state = s->state.Get<modsim::ThermistorState>();
        // Channel 0's alarm is off, so these leftover limit strings must be cleared by the start's
        // disable commands.
        state.high[0] = state.low[0] = "+010.00 MO1"; // from an earlier run
    });
    ASSERT_EQ(m.Send(MODMSG_START), 1);
    sim().WaitIdle();
    sim().Edit([&] {
        const auto& state = s->state.Get<modsim::ThermistorState>();
        // Selector 2 leaves the module on the Fahrenheit scale.
        EXPECT_EQ(state.scale, 'F');
        // Channel 0's stale limits are emptied by "@01DHC0" and "@01DLC0".
        EXPECT_EQ(state.high[0], "");
        EXPECT_EQ(state.low[0], "");
        // 99.99 is formatted "+099.99"; "MO5" shows a momentary alarm on output 5.
        EXPECT_EQ(state.high[1], "+099.99 MO5");
        EXPECT_EQ(state.low[1], "-040.00 MO5");
        EXPECT_EQ(s->channelType[1], 0x60);
        // The module's enable mask equals the record's mask 0x03.
        EXPECT_EQ(s->channelEnable, 0x03);
    });
    Discard(m, s);
}

// Limits outside the dialog's bounds would not fit their command: a
// worksheet's are refused before anything is sent.
TEST_F(RtdThermistor, Kr2038RefusesAlarmLimitsOutOfBounds) {
    // A single simulated module serves both cases, since a refused start sends nothing to it.
    Simulated(1, 5038);
    for (const auto& [high, line] :
         {std::pair{600.01, "Alarm_High[0] is 600.01, outside -600 to 600."},
          std::pair{std::nan(""), "Alarm_High[0] is nan, outside -600 to 600."}}) {
        vnxhost::ClearRecords();
        sim().ClearLines();
        HostModule& m = Module(kKr2038, 1);
        Thermistor{m}.AlarmOn(0) = TRUE;
        Thermistor{m}.High(0) = high;
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text,
                  std::string("The setting Alarm_High of this module is out of range.\n") + line);
        // Not even the first query goes out, so the bounds check comes before any bus traffic.
        EXPECT_TRUE(sentTexts().empty());
        m.Send(MODMSG_STOP);
        m.Send(MODMSG_DELETE);
        // Clearing the list lets the next iteration's Module start from a fresh instance.
        modules.clear();
    }
}

// Each used channel's reply goes into its output; kr2091 under the
// one-channel Brands reads the module without a channel digit.
TEST_F(RtdThermistor, EachUsedChannelIsReadIntoItsOutput) {
    // 250 ms per sample with blocks of two samples: each output is expected to release a block of
    // 2 equal samples.
    plat::clock::UseTestClock(100000, 1);
    fGlobalMilliSecondsPerSample = 250;
    uiGlobalBlockSize = 2;
    struct Case {
        const FamilyEntry* family;
        BrandCode brand;
        int model;
        WORD mask;
        int moduleChannels;
        Lines reads;
        std::vector<int> channels; // of the outputs in turn
    } cases[] = {
        {&kKr2091, BRAND_DEFAULT, 2091, 0x07, 3, {"#010", "#011", "#012"}, {0, 1, 2}},
        {&kKr2091, BRAND_XX04, 2091, 0x03, 3, {"#010", "#011"}, {0, 1}},
        {&kKr2091, BRAND_QARL, 5091, 0x01, 1, {"#01"}, {0}},
        {&kKr2091, BRAND_XX06, 3091, 0x01, 1, {"#01"}, {0}},
        {&kKr2063, BRAND_QARL, 5063, 0x24, 6, {"#012", "#015"}, {2, 5}},
        {&kKr2038, BRAND_DEFAULT, 2038, 0x85, 8, {"#010", "#012", "#017"}, {0, 2, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads[0] + " of " + std::to_string(c.model));
        Brand = c.brand;
        // The number of outputs is the number of set mask bits: 0x85 (channels 0, 2, 7) gives 3,
        // and 0x24 gives 2.
        const int outputs = std::popcount(c.mask);
        HostModule& m = Module(*c.family, outputs);
        m.Mask() = c.mask;
        m.Measure().Use_Global_Settings = 1;
        // Numbering the outputs by the mask maps output k to the k-th set bit: for 0x24, output 0
        // reads channel 2 and output 1 reads channel 5.
        m.Send(MODMSG_LOADED); // the outputs numbered by the mask
        for (int k = 0; k < outputs; ++k)
            m.Send(MODMSG_TIMEBASE, k);
        modsim::SimModule* s = Simulated(1, c.model, "200600");
        sim().Edit([&] {
            s->channels = c.moduleChannels;
            for (int ch = 0; ch < 8; ++ch)
                s->analog[ch] = modsim::ValueSource::Constant(21.5 + ch);
        });
        // The host keeps the blocks by connector, which the next case's module reuses.
        std::vector<size_t> before;
        // Counted beforehand because blocks accumulate per connector across cases, so only the new
        // block is compared.
        for (int k = 0; k < outputs; ++k)
            before.push_back(vnxhost::ReleasedBlocks(&m.connectors[k]).size());
        StartAll();
        const int last = outputs - 1;
        // Waiting on the last output alone is enough, since reads go in output order within a
        // turn.
        ASSERT_TRUE(CycleUntil(
            [&] { return vnxhost::ReleasedBlocks(&m.connectors[last]).size() > before[last]; }));
        EXPECT_EQ(sentTexts(), c.reads);
        for (int k = 0; k < outputs; ++k) {
            const auto& blocks = vnxhost::ReleasedBlocks(&m.connectors[k]);
            ASSERT_EQ(blocks.size(), before[k] + 1);
            // For mask 0x24, output 1 must hold two samples of 26.5, the value of channel 5.
            EXPECT_EQ(blocks.back().samples, std::vector<float>(2, 21.5f + c.channels[k]));
        }
        Discard(m, s);
    }
}

// Only its own module, 5098, starts; a silent one is refused without a
// question and without stopping the experiment.
TEST_F(RtdThermistor, Kr2098RefusesOtherOrSilentModules) {
    const char* noReply = "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?";
    // The wrong model is refused with one stop of the experiment; the silent one gets the no-reply
    // warning and no stop.
    const Refusal cases[] = {
        {"the kr2091 module", &kKr2098, 5091, 0, "Wrong module type connected.", 1},
        {"silent", &kKr2098, 0, 0, noReply, 0},
    };
    Brand = BRAND_QARL;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        vnxhost::ClearRecords();
        plat::ui::ClearRecords();
        HostModule& m = Module(*c.family, 1);
        modsim::SimModule* s = Simulated(1, c.model);
        // For the silent case the simulated module is made silent by an injected fault on the bus.
        if (c.model == 0)
            sim().InjectFault(1, 1, modsim::Fault::Silent, 4);
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stops);
        // Neither refusal opens a message box; the warning is the only report.
        EXPECT_TRUE(plat::ui::MessageBoxes().empty());
        Discard(m, s);
    }
}

// Each output has a due time of its own, counted from the module's start: a
// turn reads every due output, passes over the others ("NextChannel" to the
// debugger output) and gives the turn on after the last.
TEST_F(RtdThermistor, Kr2098ReadsEachChannelWhenItIsDue) {
    Brand = BRAND_QARL;
    HostModule& m = Module(kKr2098, 3);
    m.Mask() = 0x07;
    // Own settings with a 2-second sample distance make each output due again 2 seconds after it
    // is read.
    m.Measure().Use_Global_Settings = 0;
    m.Measure().Sample_Distance = 2.0;
    m.Send(MODMSG_LOADED);
    for (int k = 0; k < 3; ++k)
        m.Send(MODMSG_TIMEBASE, k);
    modsim::SimModule* s = Simulated(1, 5098, "200600");
    sim().Edit([&] {
        s->channels = 3;
        for (int ch = 0; ch < 3; ++ch)
            s->analog[ch] = modsim::ValueSource::Constant(20.5 + ch);
    });
    // The module's runtime bytes are viewed as ChannelDueRuntime: output 0's due time is in
    // nextDue and output k's in laterDue[k - 1]. The due lambda returns a reference, so the test
    // can also move a due time.
    auto& rt = *reinterpret_cast<tmpl::ChannelDueRuntime*>(m.runtime.data());
    auto due = [&](int k) -> double& { return k == 0 ? rt.nextDue : rt.laterDue[k - 1]; };
    auto blockTimes = [&](int k) {
        std::vector<double> times;
        for (const auto& b : vnxhost::ReleasedBlocks(&m.connectors[k]))
            times.push_back(b.startTime);
        return times;
    };
    // Counts each "NextChannel" in the debug output recorded since the last ClearRecords;
    // searching from at + 1 counts every occurrence.
    auto passOvers = [] {
        const std::string& output = plat::ui::DebugOutput();
        int count = 0;
        for (auto at = output.find("NextChannel"); at != std::string::npos;
             at = output.find("NextChannel", at + 1))
            ++count;
        return count;
    };
    std::vector<size_t> before;
    for (int k = 0; k < 3; ++k)
        before.push_back(blockTimes(k).size());
    // Block start times count from here: a read at experiment time 50 is stamped 0.
    vnxhost::SetExperimentTime(50.0); // the module's clock starts here
    StartAll();
    // Cleared after StartAll, so the start's own debug lines are not counted as pass-overs.
    plat::ui::ClearRecords();

    // All due at the start: one turn reads channels 0, 1 and 2.
    ASSERT_TRUE(CycleUntil([&] { return blockTimes(2).size() > before[2]; }));
    EXPECT_EQ(sentTexts(), (Lines{"#010", "#011", "#012"}));
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(blockTimes(k).size(), before[k] + 1);
        EXPECT_EQ(blockTimes(k).back(), 0.0) << "seconds since the module's start";
        EXPECT_EQ(vnxhost::ReleasedBlocks(&m.connectors[k]).back().samples.back(), 20.5f + k);
        // After a read at 0 with a 2-second distance, each output is next due at 2.0.
        EXPECT_EQ(due(k), 2.0);
    }
    EXPECT_EQ(passOvers(), 0);

    // Channel 0 not yet due, channels 1 and 2 due.
    sim().ClearLines();
    // Moving output 0 to 5.0 leaves it not yet due at 2 seconds, while outputs 1 and 2 are still
    // due at 2.0.
    due(0) = 5.0;
    vnxhost::SetExperimentTime(52.0);
    ASSERT_TRUE(CycleUntil([&] { return blockTimes(2).size() > before[2] + 1; }));
    EXPECT_EQ(sentTexts(), (Lines{"#011", "#012"}));
    // The block is stamped with the due time it was read for, 2.0, which equals the elapsed 52 -
    // 50.
    EXPECT_EQ(blockTimes(1).back(), 2.0) << "the channel's own due time";
    EXPECT_EQ(blockTimes(0).size(), before[0] + 1);
    // Output 0 is passed over once while 1 and 2 are read.
    EXPECT_EQ(passOvers(), 1);

    // None due: the call goes round the channels and passes the turn.
    sim().ClearLines();
    plat::ui::ClearRecords();
    // At 3 seconds, output 0 is due at 5 and outputs 1 and 2 at 4, so none is read.
    vnxhost::SetExperimentTime(53.0);
    EXPECT_EQ(m.Process(), 0);
    EXPECT_EQ(passOvers(), 3);
    // Going round all three channels returns the current channel to 0, and Process returns 0 to
    // give the turn on.
    EXPECT_EQ(m.Runtime().currentChannel, 0);
    sim().WaitIdle();
    EXPECT_TRUE(sentTexts().empty());
    Discard(m, s);
}

TEST_F(RtdThermistor, ChannelLayoutsByFamilyAndBrand) {
    struct Case {
        const FamilyEntry* family;
        BrandCode brand;
        // For example, kr2091 under the default Brand accepts 1, 2 or 3 outputs and refuses 0 and
        // 4.
        int most; // outputs accepted: 1 to most
    } cases[] = {
        {&kKr2091, BRAND_DEFAULT, 3}, {&kKr2091, BRAND_XX04, 3}, {&kKr2091, BRAND_XX05, 3},
        {&kKr2091, BRAND_XX01, 1},    {&kKr2091, BRAND_XX03, 1}, {&kKr2091, BRAND_XX06, 1},
        {&kKr2091, BRAND_QARL, 1},    {&kKr2063, BRAND_XX03, 6}, {&kKr2063, BRAND_QARL, 6},
        {&kKr2098, BRAND_QARL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brand);
        Brand = c.brand;
        HostModule& m = Module(*c.family, 1);
        // Going one past most makes the first refused count part of each case; any layout with an
        // input is refused.
        for (int outputs = 0; outputs <= c.most + 1; ++outputs)
            for (int inputs : {0, 1}) {
                ModuleRecord proposed{};
                proposed.inputCount = inputs;
                proposed.outputCount = outputs;
                const bool fits = inputs == 0 && outputs >= 1 && outputs <= c.most;
                EXPECT_EQ(m.Send(MODMSG_CHECK_CHANNELS, 0, reinterpret_cast<LPARAM>(&proposed)),
                          fits ? 1 : 0)
                    << inputs << " inputs, " << outputs << " outputs";
            }
        // Deleting the module and clearing the list gives the next Brand a fresh module.
        m.Send(MODMSG_DELETE);
        modules.clear();
    }
}

} // namespace
