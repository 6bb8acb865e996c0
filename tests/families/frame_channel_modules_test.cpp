// Channels that are modules of their own, on test-only records with one
// address per channel and no channel mask: each channel's module is probed,
// identified and configured with its own checksum flag, and then read
// (kr9011) or written with the newest sample of its input (kr9012).
#include "tests/families/frame_family_fixture.h"
#include "tests/support/test_family.h"

TMPL_DECLARE_ENTRY_POINTS(Kr9011);
TMPL_DECLARE_ENTRY_POINTS(Kr9012);

namespace {

#pragma pack(push, 1)
// Packed so that field offsets match the field table's rows; each of the 16 channels has its own
// Module_Address entry and there is no channel mask, so the created module's output count decides
// which channels are used.
struct Settings {
    int32_t Version;
    char Channel_Name[16][24];
    int32_t Module_Address[16];
    ComPortConfig Port;
    MeasureParams Measure;
    char Unit[16][64];
    BOOL Copy_Channel_Name[16];
};
#pragma pack(pop)
// Rows are joined in the order of the struct's fields: version, names and addresses, then the port
// and measure rows, then units and name-copy flags.
constexpr auto kFieldTable =
    tmpl::JoinRows(std::array{TMPL_FIELD(Settings, Version, "int"),
                              TMPL_FIELD16(Settings, Channel_Name, "string[24]"),
                              TMPL_FIELD16(Settings, Module_Address, "int")},
                   tmpl::PortRows<Settings>(), tmpl::MeasureRows<Settings>(),
                   std::array{TMPL_FIELD16(Settings, Unit, "string[64]"),
                              TMPL_FIELD16(Settings, Copy_Channel_Name, "BOOL")});

// Filled by ConfigureChannel and cleared in each SetUp, so a test sees only the steps of its own
// start.
std::vector<std::string> configured; // "channel checksum model" per configuration step

// Records which channel was configured, with its checksum flag and model, then returns 1 so the
// start goes on; the expected "1 1 9011" shows channel 1's module configured with its checksum on.
int ConfigureChannel(const tmpl::StartContext& start) {
    configured.push_back(std::to_string(start.channel) + " " + std::to_string(start.checksum) +
                         " " + std::to_string(start.model));
    return 1;
}

// One read per channel, of the whole module at the channel's address.
int AddRequests(const tmpl::StartContext& start) {
    const tmpl::StandardView s = tmpl::View(start.family, start.module);
    // Adds one analog read per used output, each at that channel's own address and with that
    // channel's checksum flag; the first negative handle returns 0 and no later channel is added.
    for (int k = 0; k < start.module->outputCount; ++k) {
        auto* channel = static_cast<tmpl::ChannelRuntime*>(start.module->channelRuntime[k]);
        channel->scanHandle = ScanAddReadAi(s.Port.Port_Number, s.AddressOf(k), -1, &channel->value,
                                            tmpl::ChannelChecksum(start.family, start.module, k));
        if (channel->scanHandle < 0)
            return 0;
    }
    return 1;
}

constexpr tmpl::FamilyDesc DescribeKr9011() {
    tmpl::FamilyDesc family = testfamily::Base<9011>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 16;
    // Paired with the test's expectations: a channel module that does not reply makes MODMSG_START
    // return 0.
    family.noAnswer = tmpl::NoAnswer::Refuse;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = tmpl::kChannelChecksumRuntimeSize;
    family.defaultChannelName = "AO %d";
    family.hooks = {.configureChannel = ConfigureChannel, .addRequests = AddRequests};
    return family;
}
constexpr tmpl::FamilyDesc kKr9011 = DescribeKr9011();

constexpr int kKr9012Models[] = {9012};
constexpr tmpl::FamilyDesc DescribeKr9012() {
    // Starts from kKr9011's description, so layout, field table, channel count and runtime size
    // are shared.
    tmpl::FamilyDesc family = kKr9011;
    family.restartNote = "Restart 9012";
    family.kind = tmpl::FamilyKind::Output;
    family.modelNumber = 9012;
    family.acceptedModels = kKr9012Models;
    // Each channel gets a write request instead of a read; the expected "#0302.500" carries the
    // address and value but no channel number.
    family.channelRequest = ScanAddWriteAo;
    family.channelInCommand = false;
    family.menuCommand = 2998;
    family.brands = testfamily::kQarlOnly<9012>;
    // Cleared, so neither ConfigureChannel nor the read-adding hook runs for kKr9012.
    family.hooks = {};
    return family;
}
constexpr tmpl::FamilyDesc kKr9012 = DescribeKr9012();

} // namespace

TMPL_ENTRY_POINTS(Kr9011, kKr9011)
TMPL_ENTRY_POINTS(Kr9012, kKr9012)

namespace {

class FrameChannelModules : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        Register([] {
            Kr9011_Register();
            Kr9012_Register();
        });
        configured.clear();
        // Two outputs use channels 0 and 1; only channel 1's address is set here, to 2, and the
        // simulated module at address 1 answers a constant 1.5.
        m = Create(kKr9011, "I9011_MODULE", 2);
        tmpl::View(kKr9011, &m->record).Module_Addresses[1] = 2;
        modsim::SimModule one;
        one.address = 1;
        one.model = 9011;
        one.analog[0] = modsim::ValueSource::Constant(1.5);
        sim().AddModule(1, one);
    }
    // Returns the added module so a caller can later move it away from address 2.
    modsim::SimModule* Second(int model, bool checksum) {
        modsim::SimModule two;
        two.address = 2;
        two.model = model;
        two.checksum = checksum;
        two.analog[0] = modsim::ValueSource::Constant(-2.5);
        return sim().AddModule(1, two);
    }
    vnxhost::ModuleInstance* m = nullptr;
};

TEST_F(FrameChannelModules, EachChannelsModuleIsIdentifiedAndReadWithItsOwnChecksumFlag) {
    Second(9011, true);
    // The second module uses checksums, and the expected lines show its probe repeated before the
    // checksummed "$022B8" form and its checksummed model query.
    EXPECT_EQ(Start(m), (Lines{"$012", "$01M", "$022", "$022", "$022B8", "$02MD3"}))
        << "probe and model of each channel's module in turn";
    EXPECT_EQ(configured, (std::vector<std::string>{"0 0 9011", "1 1 9011"}));
    ASSERT_TRUE(BlocksUntil(m, 1, 1));
    // One read per channel module, the second with its checksum attached.
    EXPECT_EQ(sentTexts(), (Lines{"#01", "#0285"}));
    EXPECT_EQ(LastSample(m, 0), 1.5f);
    EXPECT_EQ(LastSample(m, 1), -2.5f);

    // Saving and loading must keep channel 1's address.
    vnxhost::ModuleInstance* loaded = RoundTrip(m);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(tmpl::View(kKr9011, &loaded->record).Module_Addresses[1], 2);
}

TEST_F(FrameChannelModules, AChannelsModuleThatFailsRefusesTheStartNamingTheChannel) {
    struct Case {
        const char* what;
        int address; // of channel 1
        int model;   // of its module; 0: none there
        const char* warning;
        int stops;
        Lines lines;
    };
    const Case cases[] = {
        {"no address", 300, 9011,
         "Module address on channel 1 not configurated.\nModule_Address[1] is 300, outside 0 to "
         "255.",
         1, Lines{}},
        {"silent", 2, 0, "Module on channel 1 does not reply!\n\xB7 Connected ? Switched on ?", 0,
         Lines{"$012", "$01M", "$022", "$022", "$022B8", "$022B8"}},
        {"wrong model", 2, 9012, "Wrong module type at channel 1.", 1,
         Lines{"$012", "$01M", "$022", "$02M"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* s = c.model ? Second(c.model, false) : nullptr;
        tmpl::View(kKr9011, &m->record).Module_Addresses[1] = c.address;
        vnxhost::ClearRecords();
        sim().ClearLines();
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 0);
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), c.lines);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stops);
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        if (s)
            sim().Edit([&] { s->address = 0x7F; });
    }
}

TEST_F(FrameChannelModules, AnOutputWritesEachChannelsModuleWithItsNewestSampleEveryPeriod) {
    // Deleted so that CycleUntil turns only the output module.
    vnxhost::DeleteModule(m); // only the output module takes turns
    vnxhost::ModuleInstance* out = Create(kKr9012, "I9012_MODULE", 0, 2);
    tmpl::View(kKr9012, &out->record).Module_Addresses[0] = 3;
    tmpl::View(kKr9012, &out->record).Module_Addresses[1] = 2;
    tmpl::View(kKr9012, &out->record).Measure.Use_Global_Settings = 0;
    tmpl::View(kKr9012, &out->record).Measure.Sample_Distance = 1.0;
    Second(9012, false);
    Simulated(9012, 3);
    EXPECT_EQ(Start(out), (Lines{"$032", "$03M", "$022", "$02M"}));

    // Input 0 gets two samples and only its newest, 2.5, is written; input 1 gets -3.0 now and 4.0
    // in the next period.
    vnxhost::QueueInputBlock(&out->record, 0, {1.0f, 2.5f});
    vnxhost::QueueInputBlock(&out->record, 1, {-3.0f});
    // Waits until the first period's writes are done and the next one is scheduled.
    ASSERT_TRUE(CycleUntil([&] { return tmpl::Runtime(&out->record).nextDue > 0; }));
    vnxhost::QueueInputBlock(&out->record, 1, {4.0f}); // input 0 has no new block: it stays
    // Moves experiment time to the second period, where input 0 has no new block and its 2.5 is
    // written again.
    vnxhost::SetExperimentTime(1.0);
    ASSERT_TRUE(CycleUntil([&] { return tmpl::Runtime(&out->record).nextDue > 1; }));
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"#0302.500", "#02-3.000", "#0302.500", "#0204.000"}))
        << "every channel once per period, the whole module at the channel's address";
}

} // namespace
