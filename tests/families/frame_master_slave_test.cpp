// One hardware module split over several worksheet modules, on the frame:
//   kr9060  analog inputs (function 1) and two digital outputs (function 2),
//           each function a worksheet module of its own kind; the first one
//           of a hardware module is its master, the others start, talk to
//           the module and show their dialog through it;
//   kr9061  the same with one read per output registered by the frame, and a
//           new master that keeps its own port and address when the master
//           is deleted, so a slave's dialog shows its own address;
//   kr9062  kr9061 whose slave dialog shows neither port nor address.
#include "families/template/shared_module.h"
#include "framework/scanlist.h"
#include "host/hostapi.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/families/frame_family_fixture.h"
#include "tests/families/shared_link_record.h"
#include "tests/support/settings_template.h"
#include "tests/support/test_family.h"
#include "vnxhost/state.h"

#include <algorithm>
#include <cstdio>
#include <string>

TMPL_DECLARE_ENTRY_POINTS(Kr9060);
TMPL_DECLARE_ENTRY_POINTS(Kr9061);
TMPL_DECLARE_ENTRY_POINTS(Kr9062);

namespace {

using testdlg::Control;
using testdlg::SettingsTemplate;

namespace ui = plat::ui;
namespace step = plat::ui::step;

using sharedlink::kFieldTable;
using sharedlink::Link;
using sharedlink::LinkOf;
using sharedlink::Settings;

// Function numbers kept in the link fields' Port_Mask. The hooks below branch on them, and
// PortAssigned carries them after a hand-over.
constexpr int32_t kAnalogIn = 1;
constexpr int32_t kDigitalOut = 2;

constexpr tmpl::SharedModule kKr9060Link = sharedlink::LinkFields(
    "Max. number of 9060 modules supported by the driver reached", "Deleting 9060 module");
// Unlike kr9060, the hand-over passes only the measurement block, and a slave lists its own
// address in the dialog.
constexpr tmpl::SharedModule DescribeKr9061Link() {
    tmpl::SharedModule link = sharedlink::LinkFields(
        "Max. number of 9061 modules supported by the driver reached", "Deleting 9061 module");
    link.handOver = tmpl::HandOver::MeasureOnly;
    link.slaveLists = tmpl::SlaveLists::OwnAddress;
    return link;
}
constexpr tmpl::SharedModule kKr9061Link = DescribeKr9061Link();
// Copies kr9061's link and changes only its texts and the slave lists.
constexpr tmpl::SharedModule DescribeKr9062Link() {
    tmpl::SharedModule link = kKr9061Link;
    link.tableFull = "Max. number of 9062 modules supported by the driver reached";
    link.notInTable = "Deleting 9062 module";
    link.slaveLists = tmpl::SlaveLists::Empty;
    return link;
}
constexpr tmpl::SharedModule kKr9062Link = DescribeKr9062Link();

// What the port dialog would have chosen: a hardware module (null: a new
// one) and the function.
struct PortChoice {
    ModuleRecord* master = nullptr;
    int32_t function = kAnalogIn;
} choice;

// beforeCreate hook that joins the chosen hardware module, or a new one when master is null. The
// last argument is true only for the analog function.
int JoinChosen(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    return tmpl::JoinSharedModule(family, module, choice.master, choice.function,
                                  choice.function == kAnalogIn);
}
// The host sees an input kind for an instance whose IsInput is set and an output kind otherwise.
tmpl::FamilyKind KindByFunction(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    return LinkOf(module).IsInput ? tmpl::FamilyKind::Input : tmpl::FamilyKind::Output;
}

// The master reads the module's configuration when it is the analog instance.
int ReadConfiguration(const tmpl::StartContext& start) {
    // The output instance has nothing to configure and succeeds at once.
    if (LinkOf(start.module).Port_Mask != kAnalogIn)
        return 1;
    char buffer[40];
    // Uses the module's own address. For address 1 this gives "$012", the last line of the
    // master's expected start, answered with '!'.
    tmpl::FormatCommand(buffer, "$%02X2", tmpl::View(start.family, start.module).Module_Address());
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0);
}
// Analog instance: one read per output; output instance: one write of both lines.
int AddRequests(const tmpl::StartContext& start) {
    // Port and address come from the master's settings, so a slave's own values (address 7, COM3
    // in the tests) are never used.
    const tmpl::StandardView bus = tmpl::View(start.family, start.master);
    const int com = bus.Port.Port_Number;
    const int address = bus.Module_Address();
    if (LinkOf(start.module).Port_Mask == kDigitalOut) {
        tmpl::BasicRuntime& rt = tmpl::Runtime(start.module);
        // One write that sends IoState as the output lines; setting it to 2 later produces
        // "@01DO02".
        rt.scanHandle = ScanAddWriteDo0x(
            com, address, reinterpret_cast<BYTE*>(&tmpl::IoState(start.module)), start.checksum);
        // A negative handle means the write was not registered, and the start fails.
        return rt.scanHandle >= 0;
    }
    // Bounded both by the outputs the host gave and by kMaxChannels. The first read that fails to
    // register stops the loop with 0.
    for (int k = 0; k < start.module->outputCount && k < tmpl::kMaxChannels; ++k) {
        auto* channel = static_cast<tmpl::ChannelRuntime*>(start.module->channelRuntime[k]);
        // Channel -1 asks for no channel in the read.
        channel->scanHandle = ScanAddReadAi(com, address, -1, &channel->value, start.checksum);
        if (channel->scanHandle < 0)
            return 0;
    }
    return 1;
}
// The output instance switches its lines off at every start.
int OutputsOff(const tmpl::StartContext& start) {
    if (LinkOf(start.module).Port_Mask != kDigitalOut)
        return 1;
    char buffer[40];
    // Master's address 1 gives "@01DO00", the slave's only line at start.
    tmpl::FormatCommand(buffer, "@%02XDO00",
                        tmpl::View(start.family, start.master).Module_Address());
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0);
}

// One hook set shared by all three families; kr9061 and kr9062 clear only addRequests and
// afterRequests.
constexpr tmpl::FamilyHooks kSharedHooks{.beforeCreate = JoinChosen,
                                         .beforeLoad = tmpl::SharedTableRoom,
                                         .afterCreate = tmpl::EnterSharedModule,
                                         .afterLoad = tmpl::RejoinSharedModule,
                                         .afterDelete = tmpl::LeaveSharedModule,
                                         .listed = tmpl::IsSharedMaster,
                                         .timeBaseOf = tmpl::MastersTimeBase,
                                         .configure = ReadConfiguration,
                                         .addRequests = AddRequests,
                                         .afterRequests = OutputsOff,
                                         .instanceKind = KindByFunction,
                                         .masterOf = tmpl::FindMaster};

constexpr tmpl::FamilyDesc DescribeKr9060() {
    tmpl::FamilyDesc family = testfamily::Base<9060>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 4;
    family.acceptedModels = {};
    // Accepts a model whose number leaves remainder 60 when divided by 100; for example,
    // Hardware(5060) gives 5060 % 100 = 60.
    family.modelRule = {.modulus = 100, .remainder = 60};
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.modelTexts = tmpl::kTextsWithChecksumHint;
    family.channelInCommand = false;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.defaultChannelName = "AI %d";
    family.exchangesNames = false;
    family.answer172 = 0;
    family.shared = &kKr9060Link;
    family.dialogName = "DLG_KR9060";
    family.helpId = 1960;
    family.okNeedsChannel = true;
    family.menuCommand = 2960;
    family.hooks = kSharedHooks;
    return family;
}
constexpr tmpl::FamilyDesc kKr9060 = DescribeKr9060();

constexpr tmpl::FamilyDesc DescribeKr9061() {
    tmpl::FamilyDesc family = kKr9060;
    family.restartNote = "Restart 9061";
    family.modelNumber = 9061;
    // 5061 % 100 = 61, the model the kr9061 test simulates.
    family.modelRule = {.modulus = 100, .remainder = 61};
    family.shared = &kKr9061Link;
    family.menuCommand = 2961;
    family.brands = testfamily::kQarlOnly<9061>;
    family.hooks.addRequests = nullptr; // the frame's reads, one per output
    // Without OutputsOff, a kr9061 slave's start sends nothing, as its test expects.
    family.hooks.afterRequests = nullptr;
    return family;
}
constexpr tmpl::FamilyDesc kKr9061 = DescribeKr9061();

constexpr tmpl::FamilyDesc DescribeKr9062() {
    tmpl::FamilyDesc family = kKr9061;
    // Also inherits kr9061's hooks, so only the dialog's slave lists differ.
    family.shared = &kKr9062Link;
    family.menuCommand = 2962;
    family.brands = {}; // opened in the dialog tests only
    return family;
}
constexpr tmpl::FamilyDesc kKr9062 = DescribeKr9062();

} // namespace

TMPL_ENTRY_POINTS(Kr9060, kKr9060)
TMPL_ENTRY_POINTS(Kr9061, kKr9061)
TMPL_ENTRY_POINTS(Kr9062, kKr9062)

namespace {

// Appends the checksum as two uppercase hex digits, the form the simulated module expects when
// checksums are on.
std::string WithSum(const std::string& text) {
    char sum[3];
    std::snprintf(sum, sizeof sum, "%02X", modsim::Checksum(text));
    return text + sum;
}

class FrameMasterSlave : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        // Empties the shared tables of both registered families, so instance counts and master
        // numbers start afresh in each test.
        tmpl::ResetSharedModules(kKr9060);
        tmpl::ResetSharedModules(kKr9061);
        choice = {};
        Register([] {
            Kr9060_Register();
            Kr9061_Register();
        });
        // A COM3 block like the one OwnPortAndAddress gives a slave, so that port exists in the
        // table.
        ComPortConfig third{3, 3, 8, 1, 0, 1, {}};
        ASSERT_EQ(PutPortConfig(&third), 1);
    }
    void TearDown() override {
        FrameFamilyTest::TearDown();
        tmpl::ResetSharedModules(kKr9060);
        tmpl::ResetSharedModules(kKr9061);
    }
    // A module of the family for `function`, on a new hardware module (null)
    // or on `master`'s; with the host's shape of no channels.
    vnxhost::ModuleInstance* Join(const tmpl::FamilyDesc& family, ModuleRecord* master,
                                  int32_t function) {
        choice = {master, function};
        // Every family other than kr9060 is created under the kr9061 name; only these two are
        // registered here.
        return Create(family, &family == &kKr9060 ? "I9060_MODULE" : "I9061_MODULE", 0);
    }
    // A slave's own port and address, which nothing may use.
    static void OwnPortAndAddress(const tmpl::FamilyDesc& family, vnxhost::ModuleInstance* m) {
        const tmpl::StandardView s = tmpl::View(family, &m->record);
        // Values different from the master's address 1 and COM1, so the expectations show whose
        // port and address a request uses.
        s.Module_Address() = 7;
        s.Port = ComPortConfig{3, 3, 8, 1, 0, 1, {}};
    }
    // The simulated module of the hardware module, with checksums.
    modsim::SimModule* Hardware(int model) {
        modsim::SimModule m;
        // Address 1 is what the expected commands ($012, @01DO00) carry.
        m.address = 1;
        m.model = model;
        m.checksum = true;
        // Makes the module reply to a bad checksum, which the probe's two plain "$012" lines and
        // the sums that follow depend on.
        m.questionOnBadChecksum = true;
        m.channels = 1;
        m.analog[0] = modsim::ValueSource::Constant(2.5);
        return sim().AddModule(1, m);
    }
};

TEST_F(FrameMasterSlave, ANewModuleGetsItsFirstChannelByItsOwnKind) {
    vnxhost::ModuleInstance* analog = Join(kKr9060, nullptr, kAnalogIn);
    vnxhost::ModuleInstance* outputs = Join(kKr9060, &analog->record, kDigitalOut);
    struct Case {
        vnxhost::ModuleInstance* module;
        int inputs;
        int outputs;
    };
    // An analog instance is one output channel to the host, and an output instance is one input
    // channel.
    for (const Case& c : {Case{analog, 0, 1}, Case{outputs, 1, 0}}) {
        SCOPED_TRACE(c.inputs ? "output instance" : "input instance");
        const ModuleRecord& r = c.module->record;
        EXPECT_EQ(int{r.inputCount}, c.inputs);
        EXPECT_EQ(int{r.outputCount}, c.outputs);
        EXPECT_EQ(*tmpl::View(kKr9060, &r).Channel_Mask, 1);
        // Takes the first entry from whichever list holds the instance's single channel.
        const int32_t number = c.inputs ? r.inputChannel[0] : r.outputChannel[0];
        EXPECT_EQ(number, 1) << "its one channel numbered";
    }
}

// The master opens the port, probes, checks and configures the module; the
// slave sends nothing of that, and its requests and commands go to the
// master's port and address with the checksum the master's probe found.
TEST_F(FrameMasterSlave, EveryInstanceStartsAndTheSlaveTalksThroughItsMaster) {
    Hardware(5060);
    vnxhost::ModuleInstance* master = Join(kKr9060, nullptr, kAnalogIn);
    vnxhost::ModuleInstance* slave = Join(kKr9060, &master->record, kDigitalOut);
    OwnPortAndAddress(kKr9060, slave);
    // Different sample distances on master and slave, so the slave's dt shows it took the master's
    // 2.0 rather than its own 5.0.
    tmpl::View(kKr9060, &master->record).Measure.Use_Global_Settings = 0;
    tmpl::View(kKr9060, &master->record).Measure.Sample_Distance = 2.0;
    tmpl::View(kKr9060, &slave->record).Measure.Use_Global_Settings = 0;
    tmpl::View(kKr9060, &slave->record).Measure.Sample_Distance = 5.0;

    EXPECT_EQ(Start(master),
              (Lines{"$012", "$012", WithSum("$012"), WithSum("$01M"), WithSum("$012")}));
    // The slave skips the probe and configuration and sends only OutputsOff's line.
    EXPECT_EQ(Start(slave), (Lines{WithSum("@01DO00")}));
    EXPECT_TRUE(vnxhost::Warnings().empty());

    const tmpl::BasicRuntime& rt = tmpl::Runtime(&slave->record);
    // A checksum of 1, taken from the master's probe, although the slave never probed.
    EXPECT_EQ(rt.checksum, 1);
    EXPECT_EQ(rt.dt, 2.0) << "the master's time base";
    const ScanRequest* write = ScanRequestAt(rt.scanHandle);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->com, 1);
    EXPECT_EQ(write->address, 1);
    EXPECT_TRUE(write->checksum);
    // Line state 2 should go out as "@01DO02" on the master's address.
    tmpl::IoState(&slave->record) = 2;
    ASSERT_EQ(ScanBegin(rt.scanHandle, &slave->record), 1);
    ASSERT_EQ(stepUntilSettled(), SS_READY) << ScanErrorText(1);
    ScanRelease(1);
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{WithSum("@01DO02")}));

    ASSERT_TRUE(BlocksUntil(master, 0, 1)) << "the master's own cycle";
    EXPECT_FLOAT_EQ(LastSample(master, 0), 2.5f);
}

// Whichever instance the host starts first sets the hardware module up, once
// per experiment; the next experiment sets it up again.
TEST_F(FrameMasterSlave, TheFirstInstanceToStartSetsTheHardwareUpInAnyOrder) {
    const Lines setUp{"$012", "$012", WithSum("$012"), WithSum("$01M"), WithSum("$012")};
    const Lines outputsOff{WithSum("@01DO00")};
    // When the slave starts first, it triggers the master's setup and then sends its own line; the
    // master's later start then sends nothing.
    Lines setUpAndOff = setUp;
    setUpAndOff.insert(setUpAndOff.end(), outputsOff.begin(), outputsOff.end());
    struct Case {
        const char* order;
        bool slaveFirst;
        Lines first, second;
    };
    const Case cases[] = {
        {"master first", false, setUp, outputsOff},
        {"slave first", true, setUpAndOff, Lines{}},
    };
    Hardware(5060);
    vnxhost::ModuleInstance* master = Join(kKr9060, nullptr, kAnalogIn);
    vnxhost::ModuleInstance* slave = Join(kKr9060, &master->record, kDigitalOut);
    OwnPortAndAddress(kKr9060, slave);
    for (const Case& c : cases) {
        for (int experiment = 0; experiment < 2; ++experiment) {
            SCOPED_TRACE(std::string(c.order) + (experiment ? ", again" : ""));
            vnxhost::ModuleInstance* first = c.slaveFirst ? slave : master;
            vnxhost::ModuleInstance* second = c.slaveFirst ? master : slave;
            EXPECT_EQ(Start(first), c.first);
            EXPECT_EQ(Start(second), c.second);
            EXPECT_TRUE(vnxhost::Warnings().empty());
            EXPECT_EQ(tmpl::Runtime(&slave->record).checksum, 1) << "the probe's, not a stale one";
            const ScanRequest* write = ScanRequestAt(tmpl::Runtime(&slave->record).scanHandle);
            ASSERT_NE(write, nullptr);
            EXPECT_TRUE(write->checksum);
            // The master's block count adds up over the cases because master and slave are not
            // recreated. Master first expects 1 and then 2; slave first continues with 3 and 4.
            ASSERT_TRUE(BlocksUntil(master, 0, 1 + experiment + (c.slaveFirst ? 2 : 0)));
            for (vnxhost::ModuleInstance* m : {master, slave})
                vnxhost::SendModuleMessage(m, MODMSG_STOP);
            sim().WaitIdle();
            sim().ClearLines(); // a read the stop cut short
            // Clears the slave's checksum so the next experiment's expected 1 must come from a new
            // probe.
            tmpl::Runtime(&slave->record).checksum = 0;
        }
    }
}

// kr9061's slave is an analog instance whose reads the frame registers.
TEST_F(FrameMasterSlave, TheFramesRequestsOfASlaveAreOnItsMastersPortAndAddress) {
    Hardware(5061);
    vnxhost::ModuleInstance* master = Join(kKr9061, nullptr, kAnalogIn);
    // Both instances are analog, so the slave's reads come from the frame, whose addRequests is
    // cleared for kr9061.
    vnxhost::ModuleInstance* slave = Join(kKr9061, &master->record, kAnalogIn);
    OwnPortAndAddress(kKr9061, slave);
    Start(master);
    EXPECT_EQ(Start(slave), Lines{}) << "no probe, no configuration";
    const auto* channel = static_cast<const tmpl::ChannelRuntime*>(slave->record.channelRuntime[0]);
    const ScanRequest* read = ScanRequestAt(channel->scanHandle);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->com, 1);
    EXPECT_EQ(read->address, 1);
    // The frame's read, like AddRequests, names no channel.
    EXPECT_EQ(read->channel, -1);
    EXPECT_TRUE(read->checksum);
}

TEST_F(FrameMasterSlave, ASlaveWithoutMasterOrAnUnansweredCommandFailsToStart) {
    const char* noMaster = "Slave module has no master";
    const char* noReply = "Communication problem with this module occured.";
    struct Case {
        const char* what;
        bool masterGone;
        Lines lines;
        const char* warning;
        int stops;
    };
    const Case cases[] = {
        {"no master", true, Lines{}, noMaster, 0},
        // Asked once more before the start fails.
        {"the module silent", false, Lines{WithSum("@01DO00"), WithSum("@01DO00")}, noReply, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* hardware = Hardware(5060);
        vnxhost::ModuleInstance* master = Join(kKr9060, nullptr, kAnalogIn);
        vnxhost::ModuleInstance* slave = Join(kKr9060, &master->record, kDigitalOut);
        Start(master);
        if (c.masterGone)
            LinkOf(&slave->record).MasterID = 1;
        else
            sim().InjectFault(1, 1, modsim::Fault::Silent, 2);
        // Drops earlier warnings and records, so the start's single warning and the stop count can
        // be checked alone.
        vnxhost::ClearRecords();
        EXPECT_EQ(vnxhost::SendModuleMessage(slave, MODMSG_START), 0);
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), c.lines);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        // The warning is captioned with the slave's name, not the master's.
        EXPECT_EQ(vnxhost::Warnings()[0].caption, slave->record.name);
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stops);

        vnxhost::SendModuleMessage(master, MODMSG_STOP);
        vnxhost::DeleteModule(slave);
        vnxhost::DeleteModule(master);
        sim().Edit([&] { hardware->address = 0x7F; }); // out of the way of the next case
        sim().ClearLines();
    }
}

// A slave's command that fails pauses its master, by the master's reaction.
TEST_F(FrameMasterSlave, ASlavesFailedCommandTakesItsMastersErrorReaction) {
    Hardware(5060);
    vnxhost::ModuleInstance* master = Join(kKr9060, nullptr, kAnalogIn);
    vnxhost::ModuleInstance* slave = Join(kKr9060, &master->record, kDigitalOut);
    OwnPortAndAddress(kKr9060, slave);
    MeasureParams& own = tmpl::View(kKr9060, &slave->record).Measure;
    // The slave's own reaction would stop the experiment; the test expects the master's reaction
    // to be used instead.
    own.Error_Stop = 1;
    MeasureParams& masters = tmpl::View(kKr9060, &master->record).Measure;
    masters.Error_Stop = 0;
    // A one-minute wait, which the expectation below reads back as waitUntil 60.0 on the test
    // clock.
    masters.Error_Wait_Min = 1;
    Start(master);
    Start(slave);
    sim().InjectFault(1, 1, modsim::Fault::Silent, 2);
    vnxhost::ClearRecords();
    tmpl::SendActionCommand(kKr9060, &slave->record, "@01DO03");
    // Sent through the port's turn: its attempts run out on the test clock.
    for (int step = 0; step < 20000 && tmpl::SendQueuedActions(kKr9060, &slave->record) ==
                                           tmpl::ActionProgress::UnderWay;
         ++step) {
        ScanStep(1);
        plat::clock::Advance(1);
    }
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{WithSum("@01DO03"), WithSum("@01DO03")}));
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
    EXPECT_TRUE(tmpl::Runtime(&master->record).errorWait) << "the master's cycle pauses";
    EXPECT_DOUBLE_EQ(tmpl::Runtime(&master->record).waitUntil, 60.0);
    // The pause is on the master's cycle; the slave's own runtime stays out of error wait.
    EXPECT_FALSE(tmpl::Runtime(&slave->record).errorWait);
}

// A module enters the instance table, and its master takes its bits, only
// when its create or load has succeeded.
TEST_F(FrameMasterSlave, ARefusedCreateOrLoadLeavesNoEntryAndNoPortTaken) {
    vnxhost::ModuleInstance* master = Join(kKr9060, nullptr, kAnalogIn);
    vnxhost::ModuleInstance* slave = Join(kKr9060, &master->record, kDigitalOut);
    const auto instances = [] { return tmpl::SharedInstances(kKr9060).size(); };
    ASSERT_EQ(instances(), 2u);

    // A full ScanList refuses a new master.
    std::vector<ModuleRecord> others(kScanListCapacity - ScanListCount());
    for (ModuleRecord& other : others)
        ASSERT_EQ(ScanListAdd(&other, &tmpl::View(kKr9060, &master->record).Measure, 1), 1);
    choice = {nullptr, kAnalogIn};
    LRESULT created = 1;
    // A new master needs a scan-list entry, so this create must fail.
    vnxhost::ModuleInstance* refused = vnxhost::CreateModule("I9060_MODULE", &created);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(instances(), 2u);
    EXPECT_FALSE(ScanListContains(&refused->record));
    // Frees the places again so the later Join can create a new master.
    for (ModuleRecord& other : others)
        ScanListRemove(&other);
    vnxhost::ClearRecords();
    vnxhost::DeleteModule(refused);
    EXPECT_EQ(LinkOf(&Join(kKr9060, nullptr, kAnalogIn)->record).MasterID, 101)
        << "the refused module took no number";

    // A slave's load refused for its version.
    Settings old = *static_cast<Settings*>(slave->record.settings);
    // Version 0 makes the frame refuse the load, as the kr9071 test also shows.
    old.Version = 0;
    vnxhost::ModuleShape shape{"Old", "", 1, 0};
    LRESULT loaded = 1;
    const std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(&old),
                                  reinterpret_cast<const BYTE*>(&old + 1));
    vnxhost::ModuleInstance* old9060 = vnxhost::LoadModule("I9060_MODULE", bytes, &loaded, &shape);
    EXPECT_EQ(loaded, 0);
    // The count includes the master created by the Join at the check of MasterID 101.
    EXPECT_EQ(instances(), 3u) << "the two and the new master";
    EXPECT_EQ(std::ranges::count(tmpl::SharedInstances(kKr9060), &old9060->record), 0);
}

TEST_F(FrameMasterSlave, TheNewMasterTakesWhatTheFamilysHandOverNames) {
    struct Case {
        const tmpl::FamilyDesc* family;
        int address; // of the new master
        int port;
    };
    // kr9060 hands everything over, so the new master takes the old one's address 9 and COM1.
    // kr9061 hands over only the measurement block, so its slave keeps address 7 and COM3.
    for (const Case& c : {Case{&kKr9060, 9, 1}, Case{&kKr9061, 7, 3}}) {
        SCOPED_TRACE(c.family->restartNote);
        vnxhost::ModuleInstance* master = Join(*c.family, nullptr, kAnalogIn);
        vnxhost::ModuleInstance* slave = Join(*c.family, &master->record, kDigitalOut);
        OwnPortAndAddress(*c.family, slave);
        const tmpl::StandardView m = tmpl::View(*c.family, &master->record);
        m.Module_Address() = 9;
        m.Measure.Use_Global_Settings = 0;
        m.Measure.Sample_Distance = 3.0;

        vnxhost::DeleteModule(master);
        const tmpl::StandardView s = tmpl::View(*c.family, &slave->record);
        EXPECT_TRUE(LinkOf(&slave->record).IsMaster);
        // The surviving slave becomes master with its digital-output function.
        EXPECT_EQ(LinkOf(&slave->record).PortAssigned, kDigitalOut);
        EXPECT_EQ(s.Module_Address(), c.address);
        EXPECT_EQ(s.Port.Port_Number, c.port);
        EXPECT_EQ(s.Measure.Sample_Distance, 3.0) << "the measurement block passes on";
        // The new master is now in the scan list, which the listed hook ties to being master.
        EXPECT_TRUE(ScanListContains(&slave->record));
        vnxhost::DeleteModule(slave);
    }
}

// ---- the settings dialog of a master and of a slave ----

// A module as the host keeps it, linked to a hardware module without the host.
using ModuleProcFn = LRESULT (*)(ModuleRecord*, UINT, WPARAM, LPARAM);
// Module record with its own settings block, driven through the family's module procedure instead
// of the host. Channel mask 1 gives it one channel.
struct Module {
    ModuleRecord record{};
    Settings settings{};
    ModuleProcFn proc;

    Module(const char* name, int address, int port, ModuleProcFn proc) : proc(proc) {
        std::snprintf(record.name, sizeof record.name, "%s", name);
        record.settings = &settings;
        settings.Channel_Mask = 1;
        settings.Module_Address = address;
        settings.Port = ComPortConfig{port, 3, 8, 1, 0, 1, {}};
    }
    LRESULT Open() {
        // Makes the record current before the settings message, so the dialog opens for this
        // module.
        vnxhost::SetCurrentModule(&record);
        return proc(&record, MODMSG_SETTINGS, 0, 0);
    }
};

constexpr const tmpl::FamilyDesc* kDialogFamilies[] = {&kKr9060, &kKr9061, &kKr9062};

class MasterSlaveDialog : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        addTemplatesOnce(SettingsTemplate("DLG_KR9060", 4));
        for (const tmpl::FamilyDesc* family : kDialogFamilies)
            tmpl::ResetSharedModules(*family);
        Brand = BRAND_QARL;
        LowestModuleAddress = 0;
        NumComPorts = 0;
        // COM1 and COM3 are the only ports, so a port list that is filled reads {"COM1", "COM3"}.
        for (int com : {1, 3}) {
            ComPortConfig port{com, 3, 8, 1, 0, 1, {}};
            ASSERT_EQ(PutPortConfig(&port), 1);
        }
    }
    void TearDown() override {
        // Every allocation the dialog made must be returned by the end of the test.
        EXPECT_TRUE(vnxhost::OutstandingMemory().empty()) << "the working copy went back";
        for (const tmpl::FamilyDesc* family : kDialogFamilies)
            tmpl::ResetSharedModules(*family);
        Brand = BRAND_DEFAULT;
        DialogFixture::TearDown();
    }
};

TEST_F(MasterSlaveDialog, ASlaveLocksWhatItCannotChangeAndShowsWhatItsFamilySays) {
    const std::vector<std::string> kPorts{"COM1", "COM3"};
    const std::vector<std::string> kNone{};
    struct Case {
        const char* what;
        const tmpl::FamilyDesc* family;
        ModuleProcFn proc;
        std::vector<std::string> slavePorts;
        int slavePort;    // the port entry selected in a slave, -1 for none
        int slaveAddress; // the address entry selected in a slave, -1 for none
        bool addresses;   // the address list keeps its entries
    };
    const Case cases[] = {
        {"the master's", &kKr9060, Kr9060_ModuleProc, kPorts, 0, 9, true},
        {"its own address", &kKr9061, Kr9061_ModuleProc, kNone, -1, 7, true},
        {"neither", &kKr9062, Kr9062_ModuleProc, kNone, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module master("Master", 9, 1, c.proc);
        Module slave("Slave", 7, 3, c.proc);
        Module orphan("Orphan", 7, 3, c.proc);
        tmpl::JoinSharedModule(*c.family, &master.record, nullptr, kAnalogIn, true);
        tmpl::EnterSharedModule(*c.family, &master.record);
        tmpl::JoinSharedModule(*c.family, &slave.record, &master.record, kDigitalOut, false);
        tmpl::EnterSharedModule(*c.family, &slave.record);
        // Joined on the master as a fourth function; setting its MasterID to 1 afterwards leaves
        // it without a master.
        tmpl::JoinSharedModule(*c.family, &orphan.record, &master.record, 4, true);
        tmpl::EnterSharedModule(*c.family, &orphan.record);
        orphan.settings.FamilyTail.MasterID = 1;
        struct Shown {
            Module* module;
            std::vector<std::string> ports;
            int port, address;
            bool unlocked;
        };
        // kr9060's slave shows the master's address 9, which an orphan has no master to supply. It
        // selects nothing, while the other families show the orphan's own 7.
        const int orphanAddress = c.slaveAddress == 9 ? -1 : c.slaveAddress;
        const Shown shown[] = {
            {&master, kPorts, 0, 9, true},
            {&slave, c.slavePorts, c.slavePort, c.slaveAddress, false},
            {&orphan, c.slavePorts, -1, orphanAddress, false},
        };
        for (const Shown& e : shown) {
            SCOPED_TRACE(e.module->record.name);
            ui::Script({
                step::Inspect([&](HWND d) {
                    EXPECT_EQ(ui::Read(d, 1050).items, e.ports);
                    EXPECT_EQ(ui::Read(d, 1050).selection, e.port);
                    EXPECT_EQ(ui::Read(d, 1051).selection, e.address);
                    // The address list is empty only for a locked module of a family whose slaves
                    // list nothing, which is kr9062.
                    EXPECT_EQ(ui::Read(d, 1051).items.empty(), !c.addresses && !e.unlocked);
                    // Master dialogs have these controls enabled and slave or orphan dialogs have
                    // them locked.
                    for (int id : {1050, 1051, 1052, 1042})
                        EXPECT_EQ(ui::Read(d, id).enabled, e.unlocked) << id;
                }),
                step::OK(),
            });
            e.module->Open();
            EXPECT_TRUE(ui::Log().empty());
        }
        // Showing the master's address and port in kr9060 leaves the slave's own stored values
        // unchanged.
        EXPECT_EQ(slave.settings.Module_Address, 7) << "its own settings as they were";
        EXPECT_EQ(slave.settings.Port.Port_Number, 3);
        // Every module leaves the table, so the next case starts with empty shared tables.
        for (Module* m : {&orphan, &slave, &master})
            tmpl::LeaveSharedModule(*c.family, &m->record);
    }
}

} // namespace
