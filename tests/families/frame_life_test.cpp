// A module's life on the frame as families vary it: kr9005, a counter-like
// module of four fixed channels created with one output, that exchanges no
// names and keeps its connectors under the global time base; kr9006, whose
// new modules keep their units but two, and whose imports take two units and
// leave the address;
// kr9007, a hardware module shared by several worksheet modules, of which
// only the first (its master) stands in the ScanList; kr9013, numbered only
// by its settings dialog.
#include "families/template/shared_module.h"
#include "framework/scanlist.h"
#include "host/hostapi.h"
#include "tests/families/frame_family_fixture.h"
#include "tests/families/shared_link_record.h"
#include "tests/support/test_family.h"

#include <algorithm>
#include <cstring>

// Exercises a module's life on the frame as four test-only families vary it: create defaults,
// numbering at create, load and OK, names exchange, the MODMSG_172 answer, and which connectors
// follow the global time base. kr9006 is derived from kr9005 and kr9013 from kr9006, each changing
// a few descriptor fields. kr9007 swaps in a shared-link record and hooks that make several
// worksheet modules share one hardware module. A global PortChoice stands in for the port dialog:
// the beforeCreate hook reads it, so Join sets it before each Create. The shared-module table also
// outlives a single module, so the fixture resets it around every test; a last test covers the
// shared module's task list helpers on their own.
TMPL_DECLARE_ENTRY_POINTS(Kr9005);
TMPL_DECLARE_ENTRY_POINTS(Kr9006);
TMPL_DECLARE_ENTRY_POINTS(Kr9007);
TMPL_DECLARE_ENTRY_POINTS(Kr9013);

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();

constexpr tmpl::ChannelDefault kKr9005Channels[] = {
    {"Counter 0", ""}, {"Counter 1", ""}, {"Output 0", "V"}, {"Output 1", "V"}};

// Stop on no answer, answer172 0 so MODMSG_172 answers 0, one output at create, and OwnOnly so a
// connector is set only when the module uses its own time base.
constexpr tmpl::FamilyDesc DescribeKr9005() {
    tmpl::FamilyDesc family = testfamily::Base<9005>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 4;
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.defaultChannelName = "unused %d";
    family.defaultUnit = "unused";
    family.exchangesNames = false;
    family.numbering = tmpl::Numbering::NotAtLoad;
    family.answer172 = 0;
    family.createdChannels = 1;
    family.channelDefaults = kKr9005Channels;
    family.connectorTimeBase = tmpl::ConnectorTimeBase::OwnOnly;
    return family;
}
constexpr tmpl::FamilyDesc kKr9005 = DescribeKr9005();

// This setDefaults hook writes only the first two units; the rest keep whatever the host's record
// held, which is empty in the test.
void TwoScales(const tmpl::FamilyDesc& family, void* settings) {
    const tmpl::StandardView s = tmpl::View(family.layout, settings);
    std::snprintf(s.Unit[0], tmpl::kUnitWidth,
                  "\xB0"
                  "C");
    std::snprintf(s.Unit[1], tmpl::kUnitWidth,
                  "\xB0"
                  "F");
}

// kr9006's modules keep their address through a names import.
constexpr tmpl::RecordPart kKr9006Kept[] = {TMPL_RECORD_PART(Settings, Module_Address)};

// Imports take every name but only importedUnits units and keep the address, numbering is Always,
// and a null default unit leaves the units to the hook.
constexpr tmpl::FamilyDesc DescribeKr9006() {
    tmpl::FamilyDesc family = kKr9005;
    family.restartNote = "Restart 9006";
    family.channels = 8;
    family.modelNumber = 9006;
    family.defaultChannelName = "Vin %d";
    family.defaultUnit = nullptr;
    family.exchangesNames = true;
    family.numbering = tmpl::Numbering::Always;
    family.answer172 = 1;
    family.createdChannels = 0;
    family.channelDefaults = {};
    family.importedUnits = 2;
    family.keptAtImport = kKr9006Kept;
    family.connectorTimeBase = tmpl::ConnectorTimeBase::GlobalOrOwn;
    family.menuCommand = 2998;
    family.brands = testfamily::kQarlOnly<9006>;
    family.hooks = {.setDefaults = TwoScales};
    return family;
}
constexpr tmpl::FamilyDesc kKr9006 = DescribeKr9006();

// With AtOkOnly, neither create nor load numbers a module; only the settings dialog's OK does.
constexpr tmpl::FamilyDesc DescribeKr9013() {
    tmpl::FamilyDesc family = kKr9006;
    family.restartNote = "Restart 9013";
    family.modelNumber = 9013;
    family.numbering = tmpl::Numbering::AtOkOnly;
    family.menuCommand = 2996;
    family.brands = testfamily::kQarlOnly<9013>;
    return family;
}
constexpr tmpl::FamilyDesc kKr9013 = DescribeKr9013();

// ---- kr9007: worksheet modules sharing one hardware module ----

using sharedlink::Link;
using sharedlink::LinkOf;
using SharedSettings = sharedlink::Settings;
// These are the warning texts for a full instance table and for a module's delete.
constexpr tmpl::SharedModule kLink = sharedlink::LinkFields(
    "Max. number of 9007 modules supported by the driver reached", "Deleting 9007 module");

// What the port dialog would have chosen: a hardware module (null: a new
// one), the function bit, and whether it is an input.
struct PortChoice {
    ModuleRecord* master = nullptr;
    // The function bit for this module; the master's PortAssigned collects these bits.
    int32_t bits = 1;
    bool isInput = true;
} choice;

// This reads the global choice, so the value set by Join before Create decides which hardware
// module the new one joins.
int JoinChosen(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    return tmpl::JoinSharedModule(family, module, choice.master, choice.bits, choice.isInput);
}

constexpr tmpl::FamilyDesc DescribeKr9007() {
    tmpl::FamilyDesc family = kKr9006;
    family.restartNote = "Restart 9007";
    family.modelNumber = 9007;
    family.layout = tmpl::LayoutOf<SharedSettings>();
    family.fieldTable = sharedlink::kFieldTable.data();
    family.defaultUnit = "V";
    family.importedUnits = 0;
    family.exchangesNames = false;
    family.answer172 = 0;
    family.menuCommand = 2997;
    family.brands = testfamily::kQarlOnly<9007>;
    family.shared = &kLink;
    // The tests below show these hooks' effects together: only masters are listed in the ScanList,
    // a slave takes its master's time base, deleting a master hands the role to the next module,
    // and a loaded slave finds its master again.
    family.hooks = {.beforeCreate = JoinChosen,
                    .beforeLoad = tmpl::SharedTableRoom,
                    .afterCreate = tmpl::EnterSharedModule,
                    .afterLoad = tmpl::RejoinSharedModule,
                    .afterDelete = tmpl::LeaveSharedModule,
                    .listed = tmpl::IsSharedMaster,
                    .timeBaseOf = tmpl::MastersTimeBase};
    return family;
}
constexpr tmpl::FamilyDesc kKr9007 = DescribeKr9007();

} // namespace

TMPL_ENTRY_POINTS(Kr9005, kKr9005)
TMPL_ENTRY_POINTS(Kr9006, kKr9006)
TMPL_ENTRY_POINTS(Kr9007, kKr9007)
TMPL_ENTRY_POINTS(Kr9013, kKr9013)

namespace {

class FrameLife : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        // The shared-module table outlives each test, so it is reset both before and after, and
        // the global choice goes back to a new master.
        tmpl::ResetSharedModules(kKr9007);
        choice = {};
        Register([] {
            Kr9005_Register();
            Kr9006_Register();
            Kr9007_Register();
            Kr9013_Register();
        });
    }
    void TearDown() override {
        FrameFamilyTest::TearDown();
        tmpl::ResetSharedModules(kKr9007);
    }
    vnxhost::ModuleInstance* Join(ModuleRecord* master, int32_t bits, bool isInput) {
        choice = {master, bits, isInput};
        return Create(kKr9007, "I9007_MODULE", 1);
    }
    static std::string Name(const tmpl::FamilyDesc& family, vnxhost::ModuleInstance* m, int i) {
        return tmpl::View(family, &m->record).Channel_Name[i];
    }
    static std::string Unit(const tmpl::FamilyDesc& family, vnxhost::ModuleInstance* m, int i) {
        return tmpl::View(family, &m->record).Unit[i];
    }
};

TEST_F(FrameLife, ANewModuleTakesTheFamilysChannelsNamesAndUnits) {
    vnxhost::ModuleInstance* m = Create(kKr9005, "I9005_MODULE", 3);
    // The host asked for three outputs, but createdChannels 1 wins, and only bit 0 is set in the
    // mask.
    EXPECT_EQ(int{m->record.outputCount}, 1) << "one output, whatever the host gave";
    EXPECT_EQ(*tmpl::View(kKr9005, &m->record).Channel_Mask, 1);
    EXPECT_EQ(int{m->record.outputChannel[0]}, 1) << "numbered at create";
    const char* names[] = {"Counter 0", "Counter 1", "Output 0", "Output 1", ""};
    const char* units[] = {"", "", "V", "V", ""};
    // Index 4 lies beyond kr9005's four default rows and stays empty.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Name(kKr9005, m, i), names[i]) << i;
        EXPECT_EQ(Unit(kKr9005, m, i), units[i]) << i;
    }

    vnxhost::ModuleInstance* six = Create(kKr9006, "I9006_MODULE", 2);
    // The "Vin %d" pattern reaches slot 15 even though kr9006 has eight channels.
    EXPECT_EQ(Name(kKr9006, six, 15), "Vin 15");
    EXPECT_EQ(Unit(kKr9006, six, 0), "\xB0"
                                     "C");
    EXPECT_EQ(Unit(kKr9006, six, 1), "\xB0"
                                     "F");
    EXPECT_EQ(Unit(kKr9006, six, 2), "") << "left as the host's record held it";
}

TEST_F(FrameLife, ALoadedModuleKeepsItsSettingsAndIsNumberedAsTheFamilySays) {
    struct Case {
        const tmpl::FamilyDesc* family;
        const char* className;
        int32_t numberAfterCreate;
        int32_t numberAfterLoad;
    };
    // Per family, the number after create and after load: 9005 (NotAtLoad) gives 1 and then 0,
    // 9006 (Always) gives 1 and then 3, and 9013 (AtOkOnly) gives 0 both times.
    for (const Case& c :
         {Case{&kKr9005, "I9005_MODULE", 1, 0}, Case{&kKr9006, "I9006_MODULE", 1, 3},
          Case{&kKr9013, "I9013_MODULE", 0, 0}}) {
        SCOPED_TRACE(c.className);
        vnxhost::ModuleInstance* m = Create(*c.family, c.className, 1);
        EXPECT_EQ(int{m->record.outputChannel[0]}, c.numberAfterCreate);
        tmpl::StandardView s = tmpl::View(*c.family, &m->record);
        *s.Channel_Mask = 4;
        std::snprintf(s.Channel_Name[2], tmpl::kChannelNameWidth, "Mine");
        // Zeroed before saving, so any number after load comes from the load itself.
        m->record.outputChannel[0] = 0;
        vnxhost::ModuleInstance* loaded = RoundTrip(m);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(*tmpl::View(*c.family, &loaded->record).Channel_Mask, 4);
        EXPECT_EQ(Name(*c.family, loaded, 2), "Mine");
        EXPECT_EQ(loaded->record.outputChannel[0], c.numberAfterLoad);
        EXPECT_TRUE(ScanListContains(&loaded->record));
        vnxhost::DeleteModule(loaded);
    }
}

TEST_F(FrameLife, MessagesAFamilyLeavesToTheHostOrAnswersItsOwnWay) {
    vnxhost::ModuleInstance* m = Create(kKr9005, "I9005_MODULE", 1);
    vnxhost::ModuleInstance* six = Create(kKr9006, "I9006_MODULE", 1);
    NamesTransfer names{};
    ModuleRecord carrier{};
    carrier.settings = &names;
    const LPARAM block = reinterpret_cast<LPARAM>(&carrier);
    vnxhost::ClearRecords();
    // kr9005 exchanges no names, so all three messages go to the host's default action and the
    // transfer block stays invalid.
    for (UINT message : {MODMSG_CHECK_CHANNELS, MODMSG_EXPORT_NAMES, MODMSG_IMPORT_NAMES})
        vnxhost::SendModuleMessage(m, message, 0, block);
    ASSERT_EQ(vnxhost::DefaultActions().size(), 3u) << "names are the host's to exchange";
    EXPECT_EQ(vnxhost::DefaultActions()[2].message, MODMSG_IMPORT_NAMES);
    EXPECT_EQ(names.valid, 0);
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_172), 0);
    EXPECT_EQ(vnxhost::SendModuleMessage(six, MODMSG_172), 1);

    // kr9006 imports every name but only two units, and keeps its address.
    tmpl::View(kKr9006, &six->record).Module_Address() = 7;
    // All sixteen names and units are offered; kr9006 should take every name but only two units.
    names.namesPresent = names.unitsPresent = 1;
    for (int i = 0; i < 16; ++i) {
        std::snprintf(names.names[i], sizeof names.names[i], "N%d", i);
        std::snprintf(names.units[i], sizeof names.units[i], "U%d", i);
    }
    EXPECT_EQ(vnxhost::SendModuleMessage(six, MODMSG_IMPORT_NAMES, 0, block), 1);
    EXPECT_EQ(Name(kKr9006, six, 7), "N7");
    EXPECT_EQ(Unit(kKr9006, six, 1), "U1");
    EXPECT_EQ(Unit(kKr9006, six, 2), "") << "beyond the units the family takes";
    EXPECT_EQ(tmpl::View(kKr9006, &six->record).Module_Address(), 7);
}

TEST_F(FrameLife, ConnectorsFollowTheGlobalTimeBaseOnlyWhereTheFamilySaysSo) {
    // 100 ms per sample gives a global distance of 0.1 s, with a block size of 10.
    fGlobalMilliSecondsPerSample = 100; // the library's copy of the host's time base
    uiGlobalBlockSize = 10;
    struct Case {
        const tmpl::FamilyDesc* family;
        const char* className;
        bool global;
        double distance;
        int32_t blockSize;
    };
    // kr9006 follows whichever time base is selected. kr9005 changes the connector only for its
    // own 2 s, and leaves the preset 7 / 7.0 under the global base.
    const Case cases[] = {
        {&kKr9006, "I9006_MODULE", true, 0.1, 10},
        {&kKr9006, "I9006_MODULE", false, 2.0, 1},
        {&kKr9005, "I9005_MODULE", true, 7.0, 7}, // left alone
        {&kKr9005, "I9005_MODULE", false, 2.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + (c.global ? " global" : " own"));
        vnxhost::ModuleInstance* m = Create(*c.family, c.className, 1);
        tmpl::View(*c.family, &m->record).Measure.Use_Global_Settings = c.global;
        tmpl::View(*c.family, &m->record).Measure.Sample_Distance = 2.0;
        // This preset makes a connector the family leaves alone detectable.
        m->connectors[0] = OutputConnector{7, 7.0};
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_TIMEBASE, 0), 1);
        EXPECT_DOUBLE_EQ(m->connectors[0].sampleDistance, c.distance);
        EXPECT_EQ(m->connectors[0].blockSize, c.blockSize);
    }
}

TEST_F(FrameLife, OnlyTheMasterOfASharedModuleIsListedAndItsRoleIsHandedOn) {
    vnxhost::ModuleInstance* master = Join(nullptr, 1, true);
    vnxhost::ModuleInstance* output = Join(&master->record, 2, false);
    vnxhost::ModuleInstance* input = Join(&master->record, 4, true);
    vnxhost::ModuleInstance* other = Join(nullptr, 1, true);
    // Hardware modules are numbered from 100 in order of creation, so the second one gets 101.
    EXPECT_EQ(LinkOf(&master->record).MasterID, 100);
    EXPECT_EQ(LinkOf(&input->record).MasterID, 100);
    EXPECT_EQ(LinkOf(&other->record).MasterID, 101) << "a second hardware module";
    // 1 | 2 | 4 = 7 collects every member's function bit, and ConfigInput 1 | 4 = 5 collects only
    // the input modules' bits.
    EXPECT_EQ(LinkOf(&master->record).PortAssigned, 7);
    EXPECT_EQ(LinkOf(&master->record).ConfigInput, 5) << "the bits of the input modules";
    EXPECT_EQ(LinkOf(&output->record).ConfigInput, 0);
    EXPECT_TRUE(ScanListContains(&master->record));
    EXPECT_TRUE(ScanListContains(&other->record));
    EXPECT_FALSE(ScanListContains(&output->record));
    EXPECT_FALSE(ScanListContains(&input->record));

    tmpl::StandardView m = tmpl::View(kKr9007, &master->record);
    m.Measure.Use_Global_Settings = 0;
    m.Measure.Sample_Distance = 3.0;
    m.Module_Address() = 9;
    // The output module is a slave, so its connector takes the master's own 3 s time base.
    EXPECT_EQ(vnxhost::SendModuleMessage(output, MODMSG_TIMEBASE, 0), 1);
    EXPECT_EQ(output->connectors[0].sampleDistance, 3.0) << "the master's time base";

    vnxhost::DeleteModule(input);
    // Removing the input's bit 4 leaves 7 - 4 = 3.
    EXPECT_EQ(LinkOf(&master->record).PortAssigned, 3) << "the slave's bit is free again";
    vnxhost::DeleteModule(master);
    // The output takes over as master: its PortAssigned is 3 minus the old master's bit 1, which
    // is 2, and the old master's address and time base are copied to it.
    EXPECT_TRUE(LinkOf(&output->record).IsMaster) << "the next module takes over";
    EXPECT_EQ(LinkOf(&output->record).PortAssigned, 2);
    EXPECT_EQ(tmpl::View(kKr9007, &output->record).Module_Address(), 9);
    EXPECT_EQ(tmpl::View(kKr9007, &output->record).Measure.Sample_Distance, 3.0);
    EXPECT_TRUE(ScanListContains(&output->record));

    // A slave whose master is gone answers 0 to the time-base message and warns once.
    LinkOf(&other->record).IsMaster = 0; // a slave whose master is gone
    vnxhost::ClearRecords();
    EXPECT_EQ(vnxhost::SendModuleMessage(other, MODMSG_TIMEBASE, 0), 0);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Slave has no master");
}

TEST_F(FrameLife, ASharedModuleLoadedFromAWorksheetKeepsItsLinkAndTheNumbering) {
    vnxhost::ModuleInstance* master = Join(nullptr, 1, true);
    vnxhost::ModuleInstance* slave = Join(&master->record, 2, false);
    // After load, the slave finds its master by this id and not by the number it was created with.
    LinkOf(&slave->record).MasterID = LinkOf(&master->record).MasterID = 105;
    vnxhost::ModuleInstance* loadedSlave = RoundTrip(slave);
    ASSERT_NE(loadedSlave, nullptr);
    EXPECT_FALSE(LinkOf(&loadedSlave->record).IsMaster);
    EXPECT_EQ(LinkOf(&loadedSlave->record).MasterID, 105);
    EXPECT_EQ(LinkOf(&loadedSlave->record).Port_Mask, 2);
    EXPECT_FALSE(ScanListContains(&loadedSlave->record));
    EXPECT_EQ(tmpl::FindMaster(kKr9007, &loadedSlave->record), &master->record);
    // The next new hardware module gets an id one above the highest in use, 105 + 1.
    EXPECT_EQ(LinkOf(&Join(nullptr, 1, true)->record).MasterID, 106)
        << "new hardware modules are numbered after the loaded ones";
}

TEST_F(FrameLife, TheInstanceTableRefusesThe33rdModule) {
    for (int i = 0; i < tmpl::kSharedInstances; ++i)
        Join(nullptr, 1, true);
    LRESULT created = 1;
    vnxhost::ClearRecords();
    // The create fails, and whatever CreateModule returned is passed straight to DeleteModule,
    // which must have nothing to undo.
    vnxhost::DeleteModule(vnxhost::CreateModule("I9007_MODULE", &created));
    EXPECT_EQ(created, 0);
    ASSERT_FALSE(vnxhost::Warnings().empty());
    EXPECT_EQ(vnxhost::Warnings()[0].text,
              "Max. number of 9007 modules supported by the driver reached");
    // The table still holds exactly the full count after the refusal.
    EXPECT_EQ(tmpl::SharedInstances(kKr9007).size(), size_t{tmpl::kSharedInstances});
    EXPECT_TRUE(vnxhost::InternalErrors().empty())
        << "the refused module was never an instance: its delete has nothing to undo";
}

TEST(SharedModuleTasks, TasksAreAskedForOnceAndDoneInAnyOrder) {
    // The last element is kept for the terminating 0, so the list holds three codes.
    std::array<int32_t, 4> tasks{}; // room for three codes and the end
    for (int32_t code : {1, 3, 1, 4, 5})
        tmpl::QueueTask(tasks, code);
    // The repeated 1 is not added again, and 5 finds no room.
    EXPECT_EQ(tasks, (std::array<int32_t, 4>{1, 3, 4, 0})) << "each once; a fourth finds no room";
    tmpl::TaskDone(tasks, 3);
    // Removing 3 moves 4 forward and zeroes the freed element.
    EXPECT_EQ(tasks, (std::array<int32_t, 4>{1, 4, 0, 0})) << "the later ones move up";
    // A code that is not in the list leaves it unchanged, so the current task stays 1.
    tmpl::TaskDone(tasks, 5);
    EXPECT_EQ(tmpl::CurrentTask(tasks), 1);
    tmpl::TaskDone(tasks, 1);
    EXPECT_EQ(tmpl::CurrentTask(tasks), 4);

    std::array<int32_t, 3> unended{7, 7, 7}; // as a record from the host may hold it
    // This list has no terminating 0; removing a 7 puts the 0 in the last element and reads
    // nothing past the array.
    tmpl::TaskDone(unended, 7);
    EXPECT_EQ(unended, (std::array<int32_t, 3>{7, 7, 0})) << "nothing read past the list";
    tmpl::ClearTaskList(unended);
    EXPECT_EQ(tmpl::CurrentTask(unended), 0);
}

} // namespace
