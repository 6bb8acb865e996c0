// The RTD and thermistor input families against simulated modules: the
// start's exact command lines by Brand and settings, the reads and their
// values, and the channel layouts each family accepts.
#include "tests/families/analog_bus_fixture.h"

#include <functional>
#include <sstream>

namespace {

using Lines = std::vector<std::string>;

// Family field: RTD_Type (kr2091), RTD_Type[0] (kr2063).
const FamilyEntry kKr2091{Kr2091_ModuleProc, Kr2091_ProcessModule, 1576, 396, 392, 400, 432};
const FamilyEntry kKr2063{Kr2063_ModuleProc, Kr2063_ProcessModule, 1640, 396, 392, 460, 504};

struct StartCase {
    const char* what;
    BrandCode brand;
    const FamilyEntry* family;
    int outputs;
    int model;
    const char* config; // the module's "$AA2" reply after "!AA"
    std::function<void(HostModule&, modsim::SimModule&)> setUp;
    Lines lines;
};

class RtdThermistor : public AnalogBusTest {
  protected:
    void RunStarts(const std::vector<StartCase>& cases) {
        for (const StartCase& c : cases) {
            SCOPED_TRACE(c.what);
            Brand = c.brand;
            HostModule& m = Module(*c.family, c.outputs);
            modsim::SimModule* s = Simulated(1, c.model, c.config);
            if (c.setUp)
                sim().Edit([&] { c.setUp(m, *s); });
            sim().ClearLines();
            EXPECT_EQ(m.Send(MODMSG_START), 1);
            sim().WaitIdle();
            EXPECT_EQ(sentTexts(), c.lines);
            EXPECT_EQ(ScanRequestCount(), int{m.record.outputCount});
            Discard(m, s);
        }
        EXPECT_TRUE(vnxhost::Warnings().empty());
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
    }
};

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
             m.Port().Baud_Rate = 4;
             m.Field() = 0x24;
         },
         {"$012", "$01M", "$012", "%0101240700"}},
    });
}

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
    sim().Edit([&] { s->channels = 0; }); // refuses every channel's type query
    plat::ui::ClearRecords();
    EXPECT_EQ(m.Send(MODMSG_START), 0);
    // The family's lines, without the command lines the bus writes there.
    std::string traced;
    std::istringstream output(plat::ui::DebugOutput());
    for (std::string line; std::getline(output, line);)
        if (line.empty() || line.back() != '\r')
            traced += line + "\n";
    EXPECT_EQ(traced, "ProcessCommand: !01\nCont: positive Response\n"
                      "ProcessCommand: ?01\nAbbruch: negative Response\n");
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Communication problem with this module occured.");
    Discard(m, s);
}

// Each used channel's reply goes into its output; the one-channel Brands
// read the module without a channel digit.
TEST_F(RtdThermistor, Kr2091ReadsByBrandIntoItsOutputs) {
    plat::clock::UseTestClock(100000, 1);
    fGlobalMilliSecondsPerSample = 250;
    uiGlobalBlockSize = 2;
    struct Case {
        BrandCode brand;
        int outputs;
        Lines reads;
    } cases[] = {
        {BRAND_DEFAULT, 3, {"#010", "#011", "#012"}},
        {BRAND_XX04, 2, {"#010", "#011"}},
        {BRAND_QARL, 1, {"#01"}},
        {BRAND_XX06, 1, {"#01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brand);
        Brand = c.brand;
        HostModule& m = Module(kKr2091, c.outputs);
        m.Measure().Use_Global_Settings = 1;
        m.Send(MODMSG_LOADED);
        for (int k = 0; k < c.outputs; ++k)
            m.Send(MODMSG_TIMEBASE, k);
        modsim::SimModule* s = Simulated(1, 2091, "200600");
        sim().Edit([&] {
            s->channels = c.outputs;
            for (int ch = 0; ch < 3; ++ch)
                s->analog[ch] = modsim::ValueSource::Constant(21.5 + ch);
        });
        // The host keeps the blocks by connector, which the next case's module reuses.
        std::vector<size_t> before;
        for (int k = 0; k < c.outputs; ++k)
            before.push_back(vnxhost::ReleasedBlocks(&m.connectors[k]).size());
        StartAll();
        const int last = c.outputs - 1;
        ASSERT_TRUE(CycleUntil(
            [&] { return vnxhost::ReleasedBlocks(&m.connectors[last]).size() > before[last]; }));
        EXPECT_EQ(sentTexts(), c.reads);
        for (int k = 0; k < c.outputs; ++k) {
            const auto& blocks = vnxhost::ReleasedBlocks(&m.connectors[k]);
            ASSERT_EQ(blocks.size(), before[k] + 1);
            EXPECT_EQ(blocks.back().samples, std::vector<float>(2, 21.5f + k));
        }
        Discard(m, s);
    }
}

TEST_F(RtdThermistor, ChannelLayoutsByFamilyAndBrand) {
    struct Case {
        const FamilyEntry* family;
        BrandCode brand;
        int most; // outputs accepted: 1 to most
    } cases[] = {
        {&kKr2091, BRAND_DEFAULT, 3}, {&kKr2091, BRAND_XX04, 3}, {&kKr2091, BRAND_XX05, 3},
        {&kKr2091, BRAND_XX01, 1},    {&kKr2091, BRAND_XX03, 1}, {&kKr2091, BRAND_XX06, 1},
        {&kKr2091, BRAND_QARL, 1},    {&kKr2063, BRAND_XX03, 6}, {&kKr2063, BRAND_QARL, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brand);
        Brand = c.brand;
        HostModule& m = Module(*c.family, 1);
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
        m.Send(MODMSG_DELETE);
        modules.clear();
    }
}

} // namespace
