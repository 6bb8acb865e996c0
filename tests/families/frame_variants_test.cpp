// What the frame lets a family vary, on two test-only families against
// simulated modules: kr9001, a digital input with one request per module that
// serves the host watchdog, and kr9002, a digital output with its own request,
// its own process step and a watchdog only its model 9002 has.
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "host/hostapi.h"
#include "tests/families/digital_bus_fixture.h"
#include "tests/support/test_family.h"

#include <algorithm>

// Checks what the frame lets a family vary, using two descriptors. kr9001 reads one input with one
// request per module, arms the host watchdog at start, clears it at stop, and delivers bit 0 of
// the module's state. kr9002 copies kr9001 and overrides the kind, the channel count, the accepted
// models, the state request and the hooks. Its configure hook arms the watchdog for model 9002
// only. Each test starts modules built from the two entries, steps the experiment time with
// PassAt, and checks the sent lines, the released blocks and WatchdogInterval.
TMPL_DECLARE_ENTRY_POINTS(Kr9001);
TMPL_DECLARE_ENTRY_POINTS(Kr9002);

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
// The table is a namespace-scope constexpr so the pointer from data(), stored in the descriptor,
// stays valid for the whole run.
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();

bool DeliverBit0(const tmpl::FamilyDesc&, ModuleRecord* module) {
    // Only the low bit of the state counts: a state of 3 delivers 5.0 and a state of 2 delivers
    // 0.0.
    return tmpl::DeliverValue(module, 0, tmpl::IoState(module) & 1 ? 5.0f : 0.0f);
}

// The hook returns 1 in every case, so model 1002 starts normally but its interval stays 0, as the
// case table expects.
int ArmByModel(const tmpl::StartContext& start) {
    const tmpl::StandardView s = tmpl::View(start.family, start.module);
    if (start.model == 9002 && s.Measure.Watchdog_On)
        WatchdogInit(s.Port.Port_Number, &s.Measure);
    return 1;
}

// Model 1002 is accepted so that a kr9002 model without a watchdog can be tested.
constexpr int kKr9002Models[] = {9002, 1002};

constexpr tmpl::FamilyDesc DescribeKr9001() {
    tmpl::FamilyDesc family = testfamily::Base<9001>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 1;
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.requests = tmpl::Requests::OnePerModule;
    family.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    family.watchdog = tmpl::HostWatchdog::ArmAtStart;
    family.resetWatchdogAtStop = true;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.defaultChannelName = "DI %d";
    family.menuCommand = 0; // never registered, so no registration values
    family.brands = {};
    family.hooks = {.deliverReply = DeliverBit0};
    return family;
}
constexpr tmpl::FamilyDesc kKr9001 = DescribeKr9001();

constexpr tmpl::FamilyDesc DescribeKr9002() {
    // Copying kr9001 shares every field not set below, such as noAnswer, the one-per-module
    // requests and resetWatchdogAtStop. Assigning hooks from a braced list replaces the whole set,
    // so deliverReply is not carried over.
    tmpl::FamilyDesc family = kKr9001;
    family.restartNote = "Restart 9002";
    family.kind = tmpl::FamilyKind::Output;
    family.channels = 8;
    family.modelNumber = 9002;
    family.acceptedModels = kKr9002Models;
    family.watchdog = tmpl::HostWatchdog::ArmedByFamily;
    family.defaultChannelName = "DO %d";
    family.stateRequest = TMPL_STATE_REQUEST(ScanAddWriteDo);
    family.hooks = {.configure = ArmByModel};
    return family;
}
constexpr tmpl::FamilyDesc kKr9002 = DescribeKr9002();

} // namespace

TMPL_ENTRY_POINTS(Kr9001, kKr9001)
TMPL_ENTRY_POINTS(Kr9002, kKr9002)

namespace {

const FamilyEntry kKr9001Entry{Kr9001_ModuleProc, Kr9001_ProcessModule, 1576, 392, 392, 396, 432};
const FamilyEntry kKr9002Entry{Kr9002_ModuleProc, Kr9002_ProcessModule, 1576, 392, 392, 396, 432};

class FrameVariants : public DigitalBusTest {
  protected:
    // A module on COM1 at address 1 that measures every 2 s, with a 4 s
    // watchdog when `watchdog` is set.
    HostModule& Started(const FamilyEntry& family, bool watchdog, int inputs = 0) {
        HostModule& m = Module(family, inputs ? 0 : 1, 1, inputs);
        m.Measure().Use_Global_Settings = 0;
        m.Measure().Sample_Distance = 2.0;
        m.Measure().Watchdog_On = watchdog;
        m.Measure().Watchdog_Time = 4;
        return m;
    }
    // Counts the "~**" lines sent, which are the keep-alives.
    int KeepAlives() { return std::ranges::count(sentTexts(), std::string("~**")); }
};

TEST_F(FrameVariants, TheKeepAliveGoesOutAtTheTurnOncePerIntervalAndEndsAtStop) {
    HostModule& m = Started(kKr9001Entry, true);
    modsim::SimModule* s = Simulated(1, 9001);
    sim().Edit([&] { s->digitalIn = 1; });
    StartAll();
    // A Watchdog_Time of 4 s gives an interval of 2.0.
    EXPECT_EQ(WatchdogInterval(1), 2.0) << "armed at start: half the watchdog time";
    EXPECT_EQ(ScanRequestCount(), 1) << "one request for the module";

    ASSERT_TRUE(PassAt(m, 0.0));
    vnxhost::SetExperimentTime(1.0);
    // At t = 1 s the 2 s sample distance has not passed since t = 0, so Process does nothing and
    // returns 0.
    EXPECT_EQ(m.Process(), 0) << "not due: the turn passes";
    ASSERT_TRUE(PassAt(m, 2.0));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"$016", "~**", "$016"}))
        << "the keep-alive once its interval is over, before the module's request";
    const auto& blocks = vnxhost::ReleasedBlocks(&m.connectors[0]);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].samples, std::vector<float>{5.0f}) << "the state bit, delivered";
    EXPECT_EQ(blocks[1].startTime, 2.0);

    m.Send(MODMSG_STOP);
    EXPECT_EQ(WatchdogInterval(1), 0.0) << "cleared at stop";
}

TEST_F(FrameVariants, OnlyModulesWithAWatchdogArmAndKeepThePortAlive) {
    struct Case {
        const char* what;
        const FamilyEntry* family;
        int model;
        int inputs; // for the output kind
        bool watchdogOn;
        double interval; // after start
    };
    // kKr2019 is a family that does not serve the watchdog: even with Watchdog_On set, its
    // interval stays 0.
    const Case cases[] = {
        {"armed at start", &kKr9001Entry, 9001, 0, true, 2.0},
        {"watchdog off", &kKr9001Entry, 9001, 0, false, 0.0},
        {"a family outside the watchdog", &kKr2019, 2019, 0, true, 0.0},
        {"armed by the family for its model", &kKr9002Entry, 9002, 1, true, 2.0},
        {"a model without watchdog", &kKr9002Entry, 1002, 1, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostModule& m = Started(*c.family, c.watchdogOn, c.inputs);
        modsim::SimModule* s = Simulated(1, c.model);
        StartAll();
        EXPECT_EQ(WatchdogInterval(1), c.interval);
        ASSERT_TRUE(PassAt(m, 0.0));
        ASSERT_TRUE(PassAt(m, 2.0));
        // Only one interval passes between t = 0 and t = 2, so at most one keep-alive goes out.
        EXPECT_EQ(KeepAlives(), c.interval > 0 ? 1 : 0);
        // Each case must start from a fresh module and simulated module at the same address.
        Discard(m, s);
    }
}

TEST_F(FrameVariants, AnOutputFamilyWritesItsStateWithItsOwnRequestOncePerPeriod) {
    HostModule& m = Started(kKr9002Entry, false, 2);
    m.Mask() = 0x21; // inputs 0 and 1 drive outputs 0 and 5
    m.Send(MODMSG_LOADED);
    // The start does not clear the leftover 0x80. The first period writes 0x80|0x01 = 81, and once
    // input 1 turns output 5 on, the second writes 0x80|0x20|0x01 = A1.
    m.Runtime().currentChannel = 0x80; // left from the last experiment
    Simulated(1, 9002);
    StartAll();
    EXPECT_EQ(ScanRequestCount(), 1);

    vnxhost::QueueInputBlock(&m.record, 0, {0.0f, 2.0f});
    vnxhost::QueueInputBlock(&m.record, 1, {1.0f});
    ASSERT_TRUE(PassAt(m, 0.0));
    vnxhost::QueueInputBlock(&m.record, 1, {5.0f}); // input 0 has no new block: its bit stays
    ASSERT_TRUE(PassAt(m, 2.0));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#010081", "#0100A1"}))
        << "the start leaves the state alone; each period writes it whole";
}

} // namespace
