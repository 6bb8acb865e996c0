// A record of its own order that keeps four names and units but sixteen copy
// flags, on two test-only families: kr9050, a counter-like input whose
// gate-time list follows its mode list, and kr9051, an output on the same
// record for the names messages of the output kind.
#include "tests/dialogs/dialog_fixture.h"
#include "tests/families/frame_family_fixture.h"
#include "tests/support/settings_template.h"
#include "tests/support/test_family.h"
#include "vnxhost/state.h"

#include <cstring>
#include <string>
#include <vector>

TMPL_DECLARE_ENTRY_POINTS(Kr9050);
TMPL_DECLARE_ENTRY_POINTS(Kr9051);

namespace {

using testdlg::Control;
using testdlg::SettingsTemplate;

#pragma pack(push, 1)
// Packed so that every member sits at the offset the table and the asserts below expect; members
// with no table row are held in memory but are not written to a worksheet.
struct CounterSettings {
    int32_t Version;
    char Channel_Name[4][24];
    ComPortConfig Port;
    int32_t unusedAfterPort;
    MeasureParams Measure;
    int32_t Module_Address;
    WORD Channel_Mask;
    WORD unusedAfterMask;
    int32_t Freq_Mode; // 0 counter, 1 frequency
    int32_t Freq_Gate; // frequency gate time: 0 "0.1 sec", 1 "1.0 sec"
    // Bytes 208 to 275, from the end of Freq_Gate at 204 + 4 up to Unit at 276, are kept in the
    // record without a table row.
    unsigned char counterFields[68];
    char Unit[4][64];
    BOOL Copy_Channel_Name[16];
    // This member has no row, so the round-trip test finds it zero after load, while a names
    // import leaves it untouched.
    int32_t unusedAtEnd;
};
#pragma pack(pop)
using S = CounterSettings;
// The sizes add up as 4 + 96 names + 36 port block + 56 measure block + 12 + 8 + 68 + 256 units +
// 64 flags + 4 = 600, assuming a 4-byte BOOL.
static_assert(sizeof(S) == 600);
// Port follows the version and four 24-byte names, 4 + 4 * 24 = 100, and Measure follows Port and
// its padding int at 136.
static_assert(offsetof(S, Port) == 100 && offsetof(S, Measure) == 136);
static_assert(offsetof(S, Module_Address) == 192 && offsetof(S, Freq_Mode) == 200);

// Rows are joined in record order, and only the listed members are stored; the unused members and
// counterFields have no row.
constexpr auto kCounterTable = tmpl::JoinRows(
    std::array{TMPL_FIELD(S, Version, "int"), TMPL_FIELD_ALL(S, Channel_Name, "string[24]")},
    tmpl::PortRows<S>(), tmpl::MeasureRows<S>(),
    std::array{TMPL_FIELD(S, Module_Address, "int"), TMPL_FIELD(S, Channel_Mask, "WORD"),
               TMPL_FIELD(S, Freq_Mode, "int"), TMPL_FIELD(S, Freq_Gate, "int"),
               TMPL_FIELD_ALL(S, Unit, "string[64]"),
               TMPL_FIELD_ALL(S, Copy_Channel_Name, "BOOL")});
// Each of these table offsets must match offsetof in the packed struct, so moving a member breaks
// the build here and not only at run time.
static_assert(tmpl::FieldOffset(kCounterTable, "Channel_Name[0..3]") == 4);
static_assert(tmpl::FieldOffset(kCounterTable, "Unit[0..3]") == 276);
static_assert(tmpl::FieldOffset(kCounterTable, "Copy_Channel_Name[0..15]") == 532);
// The frame derives four channel slots from the names and units but sixteen copy-flag slots, and
// this mismatch is what the tests below exercise.
static_assert(tmpl::LayoutOf<S>().channelSlots == 4 && tmpl::LayoutOf<S>().copyFlagSlots == 16);

// These control ids are used by the list bindings, the hardware-control list and the dialog
// template in CounterDialog alike.
constexpr int kModeList = 1100;
constexpr int kGateList = 1101;
constexpr tmpl::ListChoice kModes[] = {{0, "Counter", nullptr}, {1, "Frequency", nullptr}};
constexpr tmpl::ListChoice kGateTimes[] = {{0, "0.1 sec", nullptr}, {1, "1.0 sec", nullptr}};
// This is the single entry shown when the gate time is no choice.
constexpr tmpl::ListChoice kNoGateTime[] = {{0, "---", nullptr}};
// The gate time is a choice in frequency mode only.
tmpl::ListEntries GateTimesFor(const tmpl::FamilyDesc&, const void* settings, int) {
    // Any mode other than 1, including the out-of-range 3, gets the one-entry list marked locked
    // (the true). The dialog then disables the list, and the start does not range-check Freq_Gate,
    // which is why the case with mode 0 and gate 7 starts.
    if (static_cast<const S*>(settings)->Freq_Mode == 1)
        return {kGateTimes};
    return {kNoGateTime, true};
}
// The mode list has fixed choices, while the gate list's choices are computed from the settings
// each time, so they follow a mode changed in the dialog.
constexpr tmpl::BoundList kLists[] = {
    {.control = kModeList, .field = TMPL_LIST_FIELD(S, Freq_Mode), .choices = kModes},
    {.control = kGateList, .field = TMPL_LIST_FIELD(S, Freq_Gate), .choicesFor = GateTimesFor},
};
// These controls are disabled while an experiment runs, whatever the mode offers.
constexpr int kHardwareControls[] = {kModeList, kGateList};

// Create writes these names and units into the four slots; they replace the family's "unused"
// defaults.
constexpr tmpl::ChannelDefault kChannels[] = {
    {"Counter 0", ""}, {"Counter 1", ""}, {"Alarm 0 / DO0", "V"}, {"Alarm 1 / DO1", "V"}};
// Register picks the row of the brand it is given; the record tests create I9050_MODULE under the
// fixture's default brand.
constexpr tmpl::BrandRow kKr9050Brands[] = {
    {BRAND_QARL, "I9050_MODULE", "I9050-00", nullptr, nullptr, 0},
    {BRAND_DEFAULT, "KR9050_MODULE", "KR9050-00", nullptr, nullptr, 0},
};
// createdChannels 1 makes a new module keep one output whatever the host asked for, with only bit
// 0 set in Channel_Mask; NotAtLoad numbers the channels at create but not at load.
constexpr tmpl::FamilyDesc DescribeKr9050() {
    tmpl::FamilyDesc family = testfamily::Base<9050>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 4;
    family.noAnswer = tmpl::NoAnswer::Refuse;
    family.layout = tmpl::LayoutOf<S>();
    family.fieldTable = kCounterTable.data();
    family.defaultChannelName = "unused %d";
    family.defaultUnit = "unused";
    family.exchangesNames = false;
    family.numbering = tmpl::Numbering::NotAtLoad;
    family.createdChannels = 1;
    family.channelDefaults = kChannels;
    family.dialogName = "DLG_KR9050";
    family.hardwareControls = kHardwareControls;
    family.lists = kLists;
    family.helpId = 1950;
    family.channelBar = tmpl::ChannelBar::MaskPlain;
    family.menuCommand = 2950;
    family.brands = kKr9050Brands;
    return family;
}
constexpr tmpl::FamilyDesc kKr9050 = DescribeKr9050();

// The family starts from a copy of kr9050, so the record, table, lists and dialog stay the same.
// It handles the names messages itself (exchangesNames) and creates with the host's counts
// (createdChannels 0). Its defaults come from the "AO %d" pattern, not from kChannels.
constexpr tmpl::FamilyDesc DescribeKr9051() {
    tmpl::FamilyDesc family = kKr9050;
    family.restartNote = "Restart 9051";
    family.kind = tmpl::FamilyKind::Output;
    family.modelNumber = 9051;
    family.exchangesNames = true;
    family.numbering = tmpl::Numbering::Always;
    family.createdChannels = 0;
    family.channelDefaults = {};
    family.defaultChannelName = "AO %d";
    family.defaultUnit = "V";
    family.copyBox = tmpl::CopyBox::ShowsCopyFlag;
    family.menuCommand = 2951;
    family.brands = testfamily::kQarlOnly<9051>;
    return family;
}
constexpr tmpl::FamilyDesc kKr9051 = DescribeKr9051();

} // namespace

// This defines the Kr9050_Register and Kr9050_ModuleProc functions that the fixtures below call.
TMPL_ENTRY_POINTS(Kr9050, kKr9050)
TMPL_ENTRY_POINTS(Kr9051, kKr9051)

namespace {

// The cast is valid only while the host holds the whole 600-byte record, which the first test
// asserts; the reference dangles once the module is deleted.
S& Record(vnxhost::ModuleInstance* m) {
    return *reinterpret_cast<S*>(m->settings.data());
}

class CounterRecord : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        // Both families are registered in one linked library under the same brand.
        Register([] {
            Kr9050_Register();
            Kr9051_Register();
        });
    }
};

TEST_F(CounterRecord, CreateNamesTheFourChannelsAndARoundTripKeepsAllSixteenFlags) {
    // The host asks for three outputs, but the family's createdChannels of 1 wins.
    vnxhost::ModuleInstance* m = Create(kKr9050, "I9050_MODULE", 3);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->settings.size(), 600u) << "the host holds the record the family registered";
    EXPECT_EQ(int{m->record.outputCount}, 1);
    EXPECT_EQ(Record(m).Channel_Mask, 0x0001);
    const char* names[] = {"Counter 0", "Counter 1", "Alarm 0 / DO0", "Alarm 1 / DO1"};
    const char* units[] = {"", "", "V", "V"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_STREQ(Record(m).Channel_Name[c], names[c]);
        EXPECT_STREQ(Record(m).Unit[c], units[c]);
    }
    // All sixteen flags start false, including the twelve that belong to no channel.
    for (int c = 0; c < 16; ++c)
        EXPECT_FALSE(Record(m).Copy_Channel_Name[c]) << c;

    S& s = Record(m);
    for (int c = 0; c < 16; ++c)
        s.Copy_Channel_Name[c] = c % 3 == 1 ? TRUE : FALSE;
    std::strcpy(s.Channel_Name[3], "Pump");
    std::strcpy(s.Unit[1], "Hz");
    s.Freq_Mode = 1;
    s.Freq_Gate = 1;
    // A pattern in a member with no table row, used to show below that such a member is not
    // stored.
    s.unusedAtEnd = 0x5A5A5A5A;
    // The copy is taken first because RoundTrip deletes m, after which s no longer refers to live
    // memory.
    const S before = s;
    vnxhost::ModuleInstance* loaded = RoundTrip(m);
    ASSERT_TRUE(loaded);
    const S& after = Record(loaded);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(after.Copy_Channel_Name[c], before.Copy_Channel_Name[c]) << c;
    for (int c = 0; c < 4; ++c) {
        EXPECT_STREQ(after.Channel_Name[c], before.Channel_Name[c]);
        EXPECT_STREQ(after.Unit[c], before.Unit[c]);
    }
    EXPECT_EQ(after.Freq_Gate, 1);
    EXPECT_EQ(after.unusedAtEnd, 0) << "a field without a row is not stored";
}

// Names, flags and the transfer block of the output kind reach the four names
// and units the record has, and the sixteen flags it keeps.
TEST_F(CounterRecord, TheNamesMessagesReachOnlyWhatTheRecordHolds) {
    // No outputs and two inputs, as the output kind takes its channels from the host.
    vnxhost::ModuleInstance* m = Create(kKr9051, "I9051_MODULE", 0, 2);
    ASSERT_TRUE(m);
    // The "AO %d" pattern is numbered from 0 and fills all four name slots.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(std::string(Record(m).Channel_Name[c]), "AO " + std::to_string(c));

    // A single copy-names message sets all sixteen flags, not only the four that have names.
    vnxhost::SendModuleMessage(m, MODMSG_COPY_NAMES, 1);
    for (int c = 0; c < 16; ++c)
        EXPECT_TRUE(Record(m).Copy_Channel_Name[c]) << "every flag the record keeps: " << c;

    const S before = Record(m);
    // An input index beyond the four name slots must leave the record byte-for-byte unchanged,
    // which memcmp against the copy verifies.
    vnxhost::SendModuleMessage(m, MODMSG_INPUT_NAME, 6, reinterpret_cast<LPARAM>("Beyond"));
    EXPECT_EQ(std::memcmp(&Record(m), &before, sizeof(S)), 0) << "input 6 has no name slot";
    vnxhost::SendModuleMessage(m, MODMSG_INPUT_NAME, 2, reinterpret_cast<LPARAM>("Source"));
    EXPECT_STREQ(Record(m).Channel_Name[2], "Source");

    NamesTransfer names{};
    // Filling the names with 'x' makes any slot the export does not write show up as 'x'.
    std::memset(names.names, 'x', sizeof names.names);
    ModuleRecord carrier{};
    carrier.settings = &names;
    // An answer of 1 means the family handled the message itself rather than leaving it to the
    // host.
    ASSERT_EQ(
        vnxhost::SendModuleMessage(m, MODMSG_EXPORT_NAMES, 0, reinterpret_cast<LPARAM>(&carrier)),
        1);
    EXPECT_STREQ(names.names[2], "Source");
    EXPECT_EQ(names.names[4][0], 'x') << "four names go out";
    EXPECT_TRUE(names.copyFlags[3]);
    // Record flag 4 is still true from the copy-names message, yet the export sends it as false,
    // so only four flags go out with the four names.
    EXPECT_FALSE(names.copyFlags[4]);

    // All sixteen names and flags are offered, but the import should take only the four that have
    // name slots.
    for (int c = 0; c < 16; ++c) {
        std::snprintf(names.names[c], sizeof names.names[c], "In %d", c);
        names.copyFlags[c] = FALSE;
    }
    // A marker in the member without a row, to show the import writes nothing beyond the names and
    // flags.
    Record(m).unusedAtEnd = 77;
    ASSERT_EQ(
        vnxhost::SendModuleMessage(m, MODMSG_IMPORT_NAMES, 0, reinterpret_cast<LPARAM>(&carrier)),
        1);
    const S& imported = Record(m);
    EXPECT_STREQ(imported.Channel_Name[3], "In 3");
    EXPECT_FALSE(imported.Copy_Channel_Name[3]);
    EXPECT_TRUE(imported.Copy_Channel_Name[4]) << "a flag beyond the names stays";
    EXPECT_EQ(imported.unusedAtEnd, 77);
}

// A locked list's field is no choice, so the start does not hold it against
// the list; in frequency mode the gate time must be one the list offers.
TEST_F(CounterRecord, TheStartChecksTheGateTimeOnlyWhereTheModeOffersIt) {
    // Each case is a mode, a gate time, and the field the start should refuse, or nullptr if the
    // start goes ahead.
    const struct {
        int mode, gate;
        const char* refused; // nullptr: started
    } cases[] = {
        {0, 1, nullptr}, {0, 7, nullptr}, {1, 1, nullptr}, {1, 2, "Freq_Gate"}, {3, 0, "Freq_Mode"},
    };
    // These are indexed by c.mode == 3: index 0 is the gate-time case, index 1 the out-of-range
    // mode.
    const char* lines[] = {"Freq_Gate is 2, outside 0 to 1.", "Freq_Mode is 3, outside 0 to 1."};
    Simulated(9050);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.gate));
        vnxhost::ModuleInstance* m = Create(kKr9050, "I9050_MODULE", 1);
        Record(m).Freq_Mode = c.mode;
        Record(m).Freq_Gate = c.gate;
        // Records and lines are cleared after Create so that only this start's warnings and port
        // traffic are checked.
        vnxhost::ClearRecords();
        sim().ClearLines();
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), c.refused ? 0 : 1);
        sim().WaitIdle();
        if (c.refused) {
            // A refused start sends nothing at all, so the range check runs before any port
            // traffic.
            EXPECT_EQ(sentTexts(), Lines{}) << "refused before the port is used";
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].text, std::string("The setting ") + c.refused +
                                                       " of this module is out of range.\n" +
                                                       lines[c.mode == 3]);
        } else {
            // Every started case sends the same two lines, whether the gate time was checked or
            // not.
            EXPECT_EQ(sentTexts(), (Lines{"$012", "$01M"}));
            EXPECT_TRUE(vnxhost::Warnings().empty());
        }
        // The module is stopped and deleted each round, so the next case creates a fresh module on
        // the same simulated address.
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
    }
}

// ---- the dialog ----

namespace ui = plat::ui;
namespace step = plat::ui::step;

// The dialog runs without a host module: the fixture owns both the ModuleRecord and the settings
// it points to, and the module proc is called directly.
class CounterDialog : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // This registers the kr9050 dialog template once, with the two drop-down combo boxes under
        // the ids the list bindings use.
        addTemplatesOnce(
            SettingsTemplate("DLG_KR9050", 4,
                             Control(kModeList, "COMBOBOX", 10, 170, "CBS_DROPDOWNLIST") +
                                 Control(kGateList, "COMBOBOX", 60, 170, "CBS_DROPDOWNLIST")));
        Brand = BRAND_DEFAULT;
        LowestModuleAddress = 0;
        // OK writes its result through this pointer into the fixture's settings, where the tests
        // read it back.
        record.settings = &settings;
        std::snprintf(record.name, sizeof record.name, "M");
    }
    void TearDown() override {
        // Any memory the dialog took for its working copy must be returned by the time it closes,
        // through either OK or Cancel.
        EXPECT_TRUE(vnxhost::OutstandingMemory().empty()) << "the working copy went back";
        DialogFixture::TearDown();
    }
    void Open() {
        vnxhost::SetCurrentModule(&record);
        // The script set up beforehand runs while this settings message has the dialog open.
        Kr9050_ModuleProc(&record, MODMSG_SETTINGS, 0, 0);
    }
    ModuleRecord record{};
    S settings{};
};

TEST_F(CounterDialog, TheGateTimeListFollowsTheModeAndIsLockedInCounterMode) {
    settings.Channel_Mask = 0x01;
    // Freq_Mode is 0, so this stored gate time sits behind a locked list when the dialog opens.
    settings.Freq_Gate = 1; // chosen once in frequency mode
    ui::Script({
        step::Inspect([](HWND d) {
            const ui::ControlState gate = ui::Read(d, kGateList);
            EXPECT_EQ(gate.items, (std::vector<std::string>{"---"}));
            EXPECT_EQ(gate.selection, 0);
            EXPECT_FALSE(gate.enabled);
        }),
        step::Pick(kModeList, 1),
        step::Inspect([](HWND d) {
            const ui::ControlState gate = ui::Read(d, kGateList);
            EXPECT_EQ(gate.items, (std::vector<std::string>{"0.1 sec", "1.0 sec"}));
            EXPECT_EQ(gate.text, "1.0 sec");
            EXPECT_TRUE(gate.enabled);
        }),
        step::Pick(kGateList, 0),
        step::Pick(kModeList, 0),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, kGateList).items, (std::vector<std::string>{"---"}));
            EXPECT_FALSE(ui::Read(d, kGateList).enabled);
        }),
        step::OK(),
    });
    Open();
    // Log().front() is evaluated only when the expectation fails, that is, when the log has an
    // entry.
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    EXPECT_EQ(settings.Freq_Mode, 0);
    EXPECT_EQ(settings.Freq_Gate, 0) << "chosen while the mode offered it, and kept since";
}

TEST_F(CounterDialog, WhileAnExperimentRunsTheGateTimeStaysLockedInFrequencyMode) {
    settings.Channel_Mask = 0x01;
    settings.Freq_Mode = 1;
    // With the experiment running, both hardware controls are disabled; the gate list still shows
    // its two frequency-mode choices.
    bExperimentIsRunning = 1;
    ui::Script({step::Inspect([](HWND d) {
                    EXPECT_EQ(ui::Read(d, kGateList).items.size(), 2u);
                    EXPECT_FALSE(ui::Read(d, kGateList).enabled);
                    EXPECT_FALSE(ui::Read(d, kModeList).enabled);
                }),
                step::Cancel()});
    Open();
}

// The module's size counts only the bar's channels: OK keeps only those in
// the mask, so size and numbering agree whatever a worksheet held.
TEST_F(CounterDialog, OKKeepsOnlyTheMaskBitsOfTheBarsChannels) {
    // loaded is the mask read in, stored is the mask after OK, and numbers are the output channel
    // numbers the record gets.
    const struct {
        WORD loaded;
        bool switchOnChannel2;
        WORD stored;
        std::vector<int> numbers;
    } cases[] = {
        {0x0031, false, 0x0001, {1}},
        {0xFFF2, true, 0x0006, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded);
        settings.Channel_Mask = c.loaded;
        std::vector<ui::Step> steps;
        if (c.switchOnChannel2)
            steps.push_back(step::DoubleClick(23004));
        steps.push_back(step::OK());
        ui::Script(steps);
        Open();
        EXPECT_EQ(settings.Channel_Mask, c.stored);
        ASSERT_EQ(int{record.outputCount}, static_cast<int>(c.numbers.size()));
        for (size_t k = 0; k < c.numbers.size(); ++k)
            EXPECT_EQ(int{record.outputChannel[k]}, c.numbers[k]) << k;
    }
}

} // namespace
