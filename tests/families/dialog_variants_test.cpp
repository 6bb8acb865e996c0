// What the settings dialog frame lets a family vary, on test-only families in
// this process, driven by the scripted user:
//   kr9020  a digital output: copy box showing the own name, watchdog button
//           by Brand, buttons hidden or centred by Brand;
//   kr9021  one hardware module split over instances: the instance's settings
//           choose the dialog and its button count, OK needs a channel, a
//           left double-click switches only an off channel on;
//   kr9022  no channel mask: less and more count the channels, one module
//           address per channel;
//   kr9023  four channel slots: copy box showing the copy flag, double-clicks
//           without Ctrl ranges, a dialog by Brand, a per-channel family field;
//   kr9024  a digital output whose copy box keeps the mark the person gave it;
//   kr9025  the unit shown for every channel is the entry a field chooses.
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/families/dialog_module.h"
#include "tests/support/channel_buttons.h"
#include "tests/support/settings_template.h"
#include "tests/support/test_family.h"
#include "vnxhost/state.h"

#include <cstring>
#include <string>
#include <vector>

namespace ui = plat::ui;
namespace step = plat::ui::step;

// The entry points are declared at file scope ahead of the anonymous namespace, and
// TMPL_ENTRY_POINTS defines them further down once each family constant is complete. The tests
// call the module procs by these names, such as Kr9020_ModuleProc.
TMPL_DECLARE_ENTRY_POINTS(Kr9020);
TMPL_DECLARE_ENTRY_POINTS(Kr9021);
TMPL_DECLARE_ENTRY_POINTS(Kr9022);
TMPL_DECLARE_ENTRY_POINTS(Kr9023);
TMPL_DECLARE_ENTRY_POINTS(Kr9024);
TMPL_DECLARE_ENTRY_POINTS(Kr9025);

namespace {

using testdlg::Control;
using testdlg::SettingsTemplate;

// ---- dialog templates: the frame's controls with n channel buttons ----

const std::string kCopyBox = Control(23930, "BUTTON", 60, 120, "BS_AUTOCHECKBOX|WS_TABSTOP");
// Group box 1149 and button 1150 are shown or hidden together by Brand. In the watchdog test,
// clicking 1150 opens DLG_WATCHDOG.
const std::string kWatchdog =
    Control(1149, "BUTTON", 200, 200, "BS_GROUPBOX") + Control(1150, "BUTTON", 210, 210);

// ---- kr9020: a digital output ----

using Standard = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
constexpr auto kStandardFields = tmpl::StandardFieldTable<Standard>();
constexpr int kNoModels[] = {0};
// The button for channel 7 is 23002 + 7 = 23009, and its label is 1700 + 7 = 1707. The watchdog
// test expects both to be hidden under BRAND_XX04.
constexpr int kHiddenUnderXX04[] = {23009}; // its label goes with it
// When a row has no caption, the dialog shows its resource name (DLG_KR9020). In the watchdog
// test, the ninth entry matches the size the host check accepts: 7 under XX04 and 0 under XX06,
// while shorter rows accept all 8. The last XX05 entry leaves 3 buttons shown and centred.
constexpr tmpl::BrandRow kKr9020Brands[] = {
    {BRAND_DEFAULT, "KR9020_MODULE", nullptr, nullptr, nullptr, 0},
    {BRAND_XX03, "S9020_MODULE", nullptr, nullptr, "XX03-9020", 0},
    {BRAND_XX04, "Z9020_MODULE", nullptr, nullptr, "DE04 9020", 0, nullptr, nullptr, 7,
     kHiddenUnderXX04},
    {BRAND_QARL, "I9020_MODULE", nullptr, nullptr, "QARD-9020", 0},
    {BRAND_XX06, "V9020_MODULE", nullptr, nullptr, "VA06-9020", 0, nullptr, nullptr, 0},
    {BRAND_XX05,
     "T9020_MODULE",
     nullptr,
     nullptr,
     "TVL-9020",
     0,
     nullptr,
     nullptr,
     -1,
     {},
     nullptr,
     0,
     {3, kCentreButtons}},
};
// Each later family starts from the result of this builder and overrides only what it changes.
// helpId 1920 is the value the help call carries in the copy-box test. Only the three listed
// brands get the watchdog button, and the test expects it hidden under XX04 and XX06.
constexpr tmpl::FamilyDesc DescribeKr9020() {
    tmpl::FamilyDesc family = testfamily::Base<9020>();
    family.kind = tmpl::FamilyKind::Output;
    family.channels = 8;
    family.acceptedModels = kNoModels;
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.layout = tmpl::LayoutOf<Standard>();
    family.fieldTable = kStandardFields.data();
    family.defaultChannelName = "DO %d";
    family.dialogName = "DLG_KR9020";
    family.helpId = 1920;
    family.copyBox = tmpl::CopyBox::ShowsOwnName;
    family.watchdogBits = 8;
    family.watchdogButtonBrands = {BRAND_DEFAULT, BRAND_XX03, BRAND_QARL};
    family.menuCommand = 0;
    family.brands = kKr9020Brands;
    return family;
}
// kKr9021 through kKr9025 are built as copies of this constant. A field changed here therefore
// also changes every one of them that does not override it, for example brands and helpId.
constexpr tmpl::FamilyDesc kKr9020 = DescribeKr9020();

// ---- kr9021: instances of one hardware module ----

struct Kr9021Fields {
    int32_t Port_Mask;   // bit 0: four channels, bit 1: four more
    int32_t Module_Type; // chooses the dialog
};
using Kr9021Settings = tmpl::ModuleSettingsOf<Kr9021Fields>;
constexpr auto kKr9021Fields = tmpl::StandardFieldTable<Kr9021Settings>();
// Bits 0 and 1 each add 4 buttons and bit 2 adds 17. Mask 1 gives 4, 3 gives 8, 0 gives 0, and 5
// gives 4 + 17 = 21. The instance test expects 0 and 21 to be refused with the internal error
// "Number of channels".
int Kr9021Buttons(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    const int mask = static_cast<const Kr9021Settings*>(module->settings)->Family.Port_Mask;
    return 4 * ((mask & 1) + ((mask >> 1) & 1)) + (mask & 4 ? 17 : 0);
}
// Type 0 picks the A resource and type 1 picks B. Any other type, including negatives, returns
// nullptr. With type 2 the test sees no dialog, no internal error, and Open still returning 1.
const char* Kr9021Dialog(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    static const char* const kDialogs[] = {"DLG_KR9021A", "DLG_KR9021B"};
    const int type = static_cast<const Kr9021Settings*>(module->settings)->Family.Module_Type;
    return type >= 0 && type < 2 ? kDialogs[type] : nullptr;
}
// The instance of type 1 drives outputs: its channels are worksheet inputs.
tmpl::FamilyKind Kr9021Kind(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    const int type = static_cast<const Kr9021Settings*>(module->settings)->Family.Module_Type;
    return type == 1 ? tmpl::FamilyKind::Output : tmpl::FamilyKind::Input;
}
// dialogName is cleared so that the dialogResource hook chooses per instance. kind is Input, but
// instanceKind decides per instance where the channels are recorded. MaskFromOff and
// okNeedsChannel give the double-click and OK behaviour that the 9021 tests check.
constexpr tmpl::FamilyDesc DescribeKr9021() {
    tmpl::FamilyDesc family = kKr9020;
    family.restartNote = "Restart 9021";
    family.kind = tmpl::FamilyKind::Input;
    family.modelNumber = 9021;
    family.layout = tmpl::LayoutOf<Kr9021Settings>();
    family.fieldTable = kKr9021Fields.data();
    family.dialogName = nullptr;
    family.copyBox = tmpl::CopyBox::None;
    family.watchdogBits = 0;
    family.channelBar = tmpl::ChannelBar::MaskFromOff;
    family.okNeedsChannel = true;
    family.hooks = {
        .dialogResource = Kr9021Dialog, .barButtons = Kr9021Buttons, .instanceKind = Kr9021Kind};
    return family;
}
constexpr tmpl::FamilyDesc kKr9021 = DescribeKr9021();

// ---- kr9022: no channel mask, an address per channel ----

struct Kr9022Settings {
    int32_t Version;
    char Channel_Name[16][24];
    // Field 1051 shows the entry for the current channel. Entries past the channels in use stay as
    // they were; the address test expects entry 2 to remain 0.
    int32_t Module_Address[16];
    ComPortConfig Port;
    MeasureParams Measure;
    char Unit[16][64];
    BOOL Copy_Channel_Name[16];
};
// fieldTable is null, so this family has no field table of its own. The less (23000) and more
// (23001) buttons change the record's inputCount, while double-clicks switch nothing.
constexpr tmpl::FamilyDesc DescribeKr9022() {
    tmpl::FamilyDesc family = kKr9020;
    family.restartNote = "Restart 9022";
    family.channels = 16;
    family.modelNumber = 9022;
    family.layout = tmpl::LayoutOf<Kr9022Settings>();
    family.fieldTable = nullptr;
    family.dialogName = "DLG_KR9022";
    family.channelBar = tmpl::ChannelBar::Count;
    family.watchdogBits = 0;
    return family;
}
constexpr tmpl::FamilyDesc kKr9022 = DescribeKr9022();

// ---- kr9023: four slots, the copy flag shown as it is ----

struct Kr9023Settings {
    int32_t Version;
    char Channel_Name[4][24];
    int32_t Module_Address;
    WORD Channel_Mask;
    WORD unused;
    // Safe_Value is filled and shown only through the showChannel and saveChannel hooks below, one
    // value per slot.
    int32_t Safe_Value[4];
    ComPortConfig Port;
    MeasureParams Measure;
    char Unit[4][64];
    BOOL Copy_Channel_Name[4];
};
// The SetUp code adds an edit control with this id to both 9023 templates so that the hooks find
// it.
constexpr int kSafeValueField = 1062;
// The value is read as signed (TRUE), so "-3" is stored as -3. Text that is not a number makes
// GetDlgItemInt return 0, which is then stored, since no success flag is asked for. In the 9023
// test, the value typed for channel 0 is kept after channel 3 becomes current.
void Kr9023SaveChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
    static_cast<Kr9023Settings*>(work)->Safe_Value[channel] =
        static_cast<int32_t>(GetDlgItemInt(dialog, kSafeValueField, nullptr, TRUE));
}
// The value is cast to UINT only to fit the call. The TRUE argument makes the control show it as
// signed, so -3 reads "-3".
void Kr9023ShowChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
    SetDlgItemInt(dialog, kSafeValueField,
                  static_cast<UINT>(static_cast<Kr9023Settings*>(work)->Safe_Value[channel]), TRUE);
}
// Under XX01, the test sees only the first two buttons, each 25 to the right of its default place:
// 70 + 25 = 95 and 94 + 25 = 119. QARL's eighth entry replaces the dialog resource with
// DLG_KR9023_RANGE.
constexpr tmpl::BrandRow kKr9023Brands[] = {
    {BRAND_DEFAULT, "KR9023_MODULE", nullptr, nullptr, nullptr, 0},
    {BRAND_XX01,
     "X9023_MODULE",
     nullptr,
     nullptr,
     "XX01-9023",
     0,
     nullptr,
     nullptr,
     2,
     {},
     nullptr,
     0,
     {2, 25}},
    {BRAND_QARL, "I9023_MODULE", nullptr, nullptr, "QARD-9023", 0, nullptr, "DLG_KR9023_RANGE"},
};
// MaskPlain makes a double-click act on one channel even with Ctrl held. ShowsCopyFlag checks the
// box exactly when Copy_Channel_Name is set, the reverse of kr9020, where a check means the
// channel keeps its own name.
constexpr tmpl::FamilyDesc DescribeKr9023() {
    tmpl::FamilyDesc family = kKr9020;
    family.restartNote = "Restart 9023";
    family.channels = 4;
    family.modelNumber = 9023;
    family.layout = tmpl::LayoutOf<Kr9023Settings>();
    family.fieldTable = nullptr;
    family.dialogName = "DLG_KR9023";
    family.channelBar = tmpl::ChannelBar::MaskPlain;
    family.copyBox = tmpl::CopyBox::ShowsCopyFlag;
    family.watchdogBits = 0;
    family.brands = kKr9023Brands;
    family.hooks = {.showChannel = Kr9023ShowChannel, .saveChannel = Kr9023SaveChannel};
    return family;
}
constexpr tmpl::FamilyDesc kKr9023 = DescribeKr9023();

// ---- kr9024: a digital output whose copy box keeps the mark it was given ----

constexpr tmpl::FamilyDesc DescribeKr9024() {
    tmpl::FamilyDesc family = kKr9020;
    family.restartNote = "Restart 9024";
    family.modelNumber = 9024;
    family.dialogName = "DLG_KR9024";
    family.copyBox = tmpl::CopyBox::LeftAlone;
    return family;
}
constexpr tmpl::FamilyDesc kKr9024 = DescribeKr9024();

// ---- kr9025: every channel shows the one unit a field chooses ----

struct Kr9025Fields {
    int32_t Unit_Selector;
};
using Kr9025Settings = tmpl::ModuleSettingsOf<Kr9025Fields>;
// The channel argument is ignored, so every channel shows and edits Unit[selector]. The raw
// selector is returned unchecked. The unit test expects that 16 and -1, outside the 16 entries,
// store nothing.
int Kr9025UnitSlot(const tmpl::FamilyDesc&, const void* work, int) {
    return static_cast<const Kr9025Settings*>(work)->Family.Unit_Selector;
}
// This family reuses the four-button DLG_KR9021A template and has no copy box. Its only hook
// chooses the unit entry.
constexpr tmpl::FamilyDesc DescribeKr9025() {
    tmpl::FamilyDesc family = kKr9020;
    family.restartNote = "Restart 9025";
    family.kind = tmpl::FamilyKind::Input;
    family.modelNumber = 9025;
    family.layout = tmpl::LayoutOf<Kr9025Settings>();
    family.fieldTable = nullptr;
    family.dialogName = "DLG_KR9021A";
    family.copyBox = tmpl::CopyBox::None;
    family.hooks = {.unitSlot = Kr9025UnitSlot};
    return family;
}
constexpr tmpl::FamilyDesc kKr9025 = DescribeKr9025();

} // namespace

// These definitions sit outside the anonymous namespace to match the declarations at the top. Each
// one binds a module proc to its family constant.
TMPL_ENTRY_POINTS(Kr9020, kKr9020)
TMPL_ENTRY_POINTS(Kr9021, kKr9021)
TMPL_ENTRY_POINTS(Kr9022, kKr9022)
TMPL_ENTRY_POINTS(Kr9023, kKr9023)
TMPL_ENTRY_POINTS(Kr9024, kKr9024)
TMPL_ENTRY_POINTS(Kr9025, kKr9025)

namespace {

// SendMessage returns only after the dialog has handled the message, so its effect is visible to
// the next step. wParam and lParam are always 0.
ui::Step Send(UINT message) {
    return step::Inspect([message](HWND d) { SendMessage(d, message, 0, 0); });
}

// The Brand global outlives a single test, so it is reset both before and after each test.
class DialogVariants : public DialogFixture {
  protected:
    // The templates take a resource name, a channel-button count and extra controls. DLG_KR9022's
    // is the only one given a fourth argument. LowestModuleAddress is reset as well, so each test
    // starts from the same host state.
    void SetUp() override {
        DialogFixture::SetUp();
        addTemplatesOnce(SettingsTemplate("DLG_KR9020", 8, kCopyBox + kWatchdog));
        addTemplatesOnce(SettingsTemplate("DLG_KR9024", 8, kCopyBox));
        addTemplatesOnce(SettingsTemplate("DLG_KR9021A", 4));
        addTemplatesOnce(SettingsTemplate("DLG_KR9021B", 8));
        addTemplatesOnce(SettingsTemplate("DLG_KR9022", 16, kCopyBox, true));
        const std::string safeValue = Control(kSafeValueField, "EDIT", 200, 120);
        addTemplatesOnce(SettingsTemplate("DLG_KR9023", 4, kCopyBox + safeValue));
        addTemplatesOnce(SettingsTemplate("DLG_KR9023_RANGE", 4, kCopyBox + safeValue));
        Brand = BRAND_DEFAULT;
        LowestModuleAddress = 0;
    }
    // Brand is reset before the base TearDown, so a brand set inside a loop that failed part-way
    // never reaches the next test.
    void TearDown() override {
        EXPECT_TRUE(vnxhost::OutstandingMemory().empty()) << "the working copy went back";
        Brand = BRAND_DEFAULT;
        DialogFixture::TearDown();
    }
};

// The copy box beside the channel name: checked while the channel keeps the
// name typed for it; unchecked, the field is locked and the name stays.
TEST_F(DialogVariants, TheCopyBoxSwitchesBetweenTheTypedNameAndTheSourceName) {
    Module<Standard> m(Kr9020_ModuleProc);
    // Mask 0x07 is channels 0, 1 and 2. kr9020 is an output family, and after OK its channels are
    // counted in inputCount as 3.
    m.settings.Channel_Mask = 0x07;
    std::strcpy(m.settings.Channel_Name[1], "From source");
    // Under ShowsOwnName, channel 1's set flag means its box starts unchecked and its name field
    // locked.
    m.settings.Copy_Channel_Name[1] = TRUE;
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 23930).check, 1u) << "channel 0 keeps its own name";
            EXPECT_TRUE(ui::Read(d, 23021).enabled);
        }),
        step::Type(23021, "Typed 0"),
        step::Click(23003),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 23930).check, 0u);
            EXPECT_FALSE(ui::Read(d, 23021).enabled) << "the source's name is not edited";
            EXPECT_EQ(ui::Read(d, 23021).text, "From source");
        }),
        step::Click(23930), // channel 1 takes a typed name from now on
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 23930).check, 1u);
            EXPECT_TRUE(ui::Read(d, 23021).enabled);
        }),
        step::Type(23021, "Typed 1"),
        step::Click(23930), // and back: what was typed is kept, the source names it
        Send(1031),         // the box had the focus: its flag goes to the others
        step::Help(),
        step::OK(),
    });
    // The Send(1031) step copied the current channel's flag (set again by the last click) to
    // channels 0..2 only, so channel 3 keeps FALSE.
    m.Open();
    EXPECT_EQ(std::string(m.settings.Channel_Name[0]), "Typed 0");
    EXPECT_EQ(std::string(m.settings.Channel_Name[1]), "Typed 1");
    EXPECT_EQ(std::string(m.settings.Channel_Name[2]), "") << "1031 copied the flag, not the name";
    for (int c : {0, 1, 2})
        EXPECT_TRUE(m.settings.Copy_Channel_Name[c]) << c;
    EXPECT_FALSE(m.settings.Copy_Channel_Name[3]) << "beyond the active channels";
    ASSERT_EQ(ui::HelpCalls().size(), 1u);
    EXPECT_EQ(ui::HelpCalls()[0].data, 1920u) << "help on the box is the family's";
    EXPECT_EQ(int{m.record.inputCount}, 3);
}

// The box that is left alone shows what the person clicked, the flag follows.
TEST_F(DialogVariants, ACopyBoxLeftAloneKeepsItsOwnMark) {
    // Under LeftAlone the box starts unchecked. Clicking it sets channel 0's flag and locks its
    // field. After switching to channel 1 the box stays checked, yet OK leaves channel 1's flag
    // unset.
    Module<Standard> m(Kr9024_ModuleProc);
    m.settings.Channel_Mask = 0x03;
    ui::Script({
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 23930).check, 0u) << "as made"; }),
        step::Click(23930),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 23930).check, 1u);
            EXPECT_FALSE(ui::Read(d, 23021).enabled) << "channel 0 takes its source's name";
        }),
        step::Click(23003),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 23930).check, 1u);
            EXPECT_TRUE(ui::Read(d, 23021).enabled);
        }),
        step::OK(),
    });
    m.Open();
    EXPECT_TRUE(m.settings.Copy_Channel_Name[0]);
    EXPECT_FALSE(m.settings.Copy_Channel_Name[1]);
}

TEST_F(DialogVariants, Message1032CopiesNameAndFlagOfTheCurrentChannel) {
    Module<Standard> m(Kr9020_ModuleProc);
    // Message 1032 reaches indices below the active count of 3, so index 2 is copied even though
    // it is off, while the active channel 3 is not reached.
    m.settings.Channel_Mask = 0x0B; // channels 0, 1 and 3: three active, so 0..2 are reached
    m.settings.Copy_Channel_Name[0] = TRUE;
    // Trace: channel 1 is named "Shared". Clicking channel 0's box (flag set, so unchecked) clears
    // its flag, and it is renamed "Zero". From channel 1, message 1032 then copies "Shared" and a
    // cleared flag to 0..2, overwriting "Zero".
    ui::Script({step::Click(23003), step::Type(23021, "Shared"), step::Click(23002),
                step::Click(23930), step::Type(23021, "Zero"), step::Click(23003), Send(1032),
                step::OK()});
    m.Open();
    EXPECT_EQ(std::string(m.settings.Channel_Name[0]), "Shared");
    EXPECT_EQ(std::string(m.settings.Channel_Name[2]), "Shared");
    EXPECT_EQ(std::string(m.settings.Channel_Name[3]), "") << "index 3 is not below 3 active";
    EXPECT_FALSE(m.settings.Copy_Channel_Name[0]);
    EXPECT_FALSE(m.settings.Copy_Channel_Name[2]);
}

TEST_F(DialogVariants, TheWatchdogButtonAndHiddenButtonsFollowTheBrand) {
    const struct {
        BrandCode brand;
        bool watchdog;
        bool lastButton;
        const char* caption;
        // Under XX06 the limit is 0, so every proposed size from 1 to 8 is refused.
        int channelLimit; // what the host's check of the module's size accepts
    } cases[] = {
        {BRAND_DEFAULT, true, true, "DLG_KR9020", 8}, {BRAND_XX03, true, true, "XX03-9020", 8},
        {BRAND_QARL, true, true, "QARD-9020", 8},     {BRAND_XX06, false, true, "VA06-9020", 0},
        {BRAND_XX04, false, false, "DE04 9020", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        Brand = c.brand;
        Module<Standard> m(Kr9020_ModuleProc);
        m.settings.Channel_Mask = 0x01;
        m.settings.Measure.Watchdog_On = 1;
        // With watchdogBits at 8, only bits 0..7 of 0xFFFF appear in the watchdog dialog. Box 1154
        // + 7 is checked and 1154 + 8 is not.
        m.settings.Measure.Watchdog_Value = 0xFFFF;
        std::vector<ui::Step> steps{step::Inspect([&](HWND d) {
            char caption[32] = "";
            GetWindowText(d, caption, sizeof caption);
            EXPECT_STREQ(caption, c.caption);
            EXPECT_EQ(ui::Read(d, 1150).visible, c.watchdog);
            EXPECT_EQ(ui::Read(d, 1149).visible, c.watchdog);
            EXPECT_EQ(ui::Read(d, 23009).visible, c.lastButton);
            EXPECT_EQ(ui::Read(d, 1707).visible, c.lastButton);
            // The mask 0x01 turns on only channel 0, so button 7 reads state 0 whether or not it
            // is shown.
            EXPECT_EQ(ButtonState(d, 7), 0) << "a hidden button is still on the bar";
        })};
        if (c.watchdog)
            steps.insert(steps.end(), {step::Click(1150),
                                       step::In("DLG_WATCHDOG", step::Inspect([](HWND w) {
                                                    EXPECT_EQ(ui::Read(w, 1154 + 7).check, 1u)
                                                        << "eight bits";
                                                    EXPECT_EQ(ui::Read(w, 1154 + 8).check, 0u);
                                                })),
                                       step::OK()});
        steps.push_back(step::Cancel());
        ui::Script(steps);
        m.Open();
        // ui::Log().front() is evaluated only when the expectation fails, so an empty log is never
        // read.
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
        // The check that the host makes of a module's size, by Brand.
        for (int inputs = 1; inputs <= 8; ++inputs) {
            ModuleRecord proposed{};
            proposed.inputCount = inputs;
            // The proc returns 1 when the proposed inputCount is within the brand's limit and 0
            // otherwise. For example, 8 inputs under XX04 (limit 7) give 0.
            EXPECT_EQ(Kr9020_ModuleProc(&m.record, MODMSG_CHECK_CHANNELS, 0,
                                        reinterpret_cast<LPARAM>(&proposed)),
                      inputs <= c.channelLimit ? 1 : 0)
                << inputs;
        }
    }
}

// The instance's own settings choose its dialog and how many channel buttons
// the bar has.
TEST_F(DialogVariants, EachInstanceOpensItsOwnDialogWithItsOwnButtonCount) {
    const struct {
        int portMask;
        int type;
        const char* dialog; // nullptr: none opens
        unsigned buttons;   // 0: refused as an internal error
    } cases[] = {
        {1, 0, "DLG_KR9021A", 4}, {3, 1, "DLG_KR9021B", 8},
        {0, 0, "DLG_KR9021A", 0}, {5, 0, "DLG_KR9021A", 0}, // 21 buttons
        {1, 2, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.portMask) + "/" + std::to_string(c.type));
        const size_t errorsBefore = vnxhost::InternalErrors().size();
        Module<Kr9021Settings> m(Kr9021_ModuleProc);
        m.settings.Family = {c.portMask, c.type};
        m.settings.Channel_Mask = 0x0F;
        // The byte copy lets the last check show that neither Cancel nor a refusal changed the
        // settings.
        const Kr9021Settings before = m.settings;
        if (c.dialog && c.buttons)
            ui::Script({step::In(c.dialog, step::Inspect([&](HWND d) {
                                     EXPECT_EQ(ChannelBarState.buttons, c.buttons);
                                     EXPECT_EQ(ChannelBarState.active, 4u);
                                     // State 1 marks the current channel and 2 another channel in
                                     // use, as the double-click test reads them. Channel 3 is
                                     // therefore in use but not current.
                                     EXPECT_EQ(ButtonState(d, 3), 2);
                                 })),
                        step::Cancel()});
        ui::ClearRecords();
        // Open returns 1 in every case, including a refusal and a missing dialog.
        EXPECT_EQ(m.Open(), 1);
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
        const bool refused = c.dialog && !c.buttons;
        ASSERT_EQ(vnxhost::InternalErrors().size() - errorsBefore, refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(vnxhost::InternalErrors().back().text, "Number of channels");
        }
        EXPECT_EQ(std::memcmp(&m.settings, &before, sizeof before), 0);
    }
}

TEST_F(DialogVariants, OKKeepsTheDialogOpenWhileNoChannelIsInUse) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        Module<Kr9021Settings> m(Kr9021_ModuleProc);
        m.settings.Family = {3, type};
        m.settings.Channel_Mask = 0x01;
        // A right double-click switches channel 0 off and leaves none in use, so the first OK is
        // ignored. A left double-click then switches channel 2 on (mask 0x04), and the second OK
        // closes the dialog.
        ui::Script({
            step::RightDoubleClick(23002),
            step::OK(),
            step::Inspect([](HWND) { EXPECT_EQ(ChannelBarState.active, 0u) << "still open"; }),
            step::DoubleClick(23004),
            step::OK(),
        });
        m.Open();
        EXPECT_EQ(m.settings.Channel_Mask, 0x04);
        // The instance's kind says whether its channels are outputs or inputs.
        EXPECT_EQ(int{m.record.outputCount}, type == 0 ? 1 : 0);
        EXPECT_EQ(int{m.record.inputCount}, type == 1 ? 1 : 0);
        EXPECT_EQ(type == 0 ? int{m.record.outputChannel[0]} : int{m.record.inputChannel[0]}, 3)
            << "numbered from 1";
    }
}

// A left double-click switches on only an off channel: with Ctrl, every
// channel from the current one to it.
TEST_F(DialogVariants, OnlyAnOffChannelIsSwitchedOnAndWithCtrlTheRangeToIt) {
    Module<Kr9021Settings> m(Kr9021_ModuleProc);
    m.settings.Family = {3, 1};
    // After the Ctrl double-click on channel 3 below, channels 3..6 join 0. That is bits 0, 3, 4,
    // 5 and 6, so the mask is 0x79 with 5 channels active.
    m.settings.Channel_Mask = 0x41; // channels 0 and 6
    ui::Script({
        step::HoldCtrl(true),
        step::DoubleClick(23008), // on already: its click made it current, no more
        step::Inspect([](HWND d) {
            EXPECT_EQ(ButtonStates(d, 8), (std::vector<WORD>{2, 0, 0, 0, 0, 0, 1, 0}));
        }),
        step::DoubleClick(23005), // channel 3, from channel 6 down
        step::HoldCtrl(false),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ButtonStates(d, 8), (std::vector<WORD>{2, 0, 0, 1, 2, 2, 2, 0}));
            EXPECT_EQ(ChannelBarState.active, 5u);
        }),
        step::OK(),
    });
    m.Open();
    EXPECT_EQ(m.settings.Channel_Mask, 0x79);
}

// Without a mask the channels in use are the first ones: the less and more
// buttons change their count, and double-clicks switch nothing.
TEST_F(DialogVariants, WithoutAMaskLessAndMoreCountTheChannels) {
    Module<Kr9022Settings> m(Kr9022_ModuleProc);
    // The count of 3 makes channels 0..2 the ones in use. Buttons past the count read state 3.
    m.record.inputCount = 3;
    for (int c = 0; c < 16; ++c)
        m.record.inputChannel[c] = 100 + c;
    ui::Script({
        step::Inspect([](HWND d) {
            // Two more clicks raise the count from 3 to 5, and one less click lowers it to 4, so
            // button 3 turns from 3 to 2.
            EXPECT_EQ(ButtonStates(d, 5), (std::vector<WORD>{1, 2, 2, 3, 3}));
            EXPECT_EQ(GetWindowWord(GetDlgItem(d, 23000), 0), 1) << "less up";
            EXPECT_EQ(GetWindowWord(GetDlgItem(d, 23001), 0), 4) << "more up";
        }),
        step::DoubleClick(23006),
        step::RightDoubleClick(23003),
        step::Click(23001),
        step::Click(23001),
        step::Click(23000),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ButtonStates(d, 5), (std::vector<WORD>{1, 2, 2, 2, 3}));
        }),
        step::OK(),
    });
    m.Open();
    EXPECT_EQ(int{m.record.inputCount}, 4);
    EXPECT_EQ(int{m.record.inputChannel[0]}, 100) << "the inputs keep their numbers";
}

TEST_F(DialogVariants, EachChannelHasItsOwnModuleAddress) {
    Module<Kr9022Settings> m(Kr9022_ModuleProc);
    m.record.inputCount = 2;
    m.settings.Module_Address[0] = 5;
    m.settings.Module_Address[1] = 9;
    // The right double-click on the current channel 1 changes nothing. The 12 picked for it is
    // saved when channel 0 becomes current, and channel 0 shows its own 5 again.
    ui::Script({
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 1051).text, "5"); }),
        step::Click(23003),
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 1051).text, "9"); }),
        step::Pick(1051, 12),
        step::RightDoubleClick(23003), // no effect: the channel stays current
        step::Click(23002),
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 1051).text, "5"); }),
        step::OK(),
    });
    m.Open();
    EXPECT_EQ(m.settings.Module_Address[0], 5);
    EXPECT_EQ(m.settings.Module_Address[1], 12);
    EXPECT_EQ(m.settings.Module_Address[2], 0);
}

// The box shows the flag itself; double-clicks act on one channel, Ctrl or not.
TEST_F(DialogVariants, FourSlotsWithTheCopyFlagShownAndPlainDoubleClicks) {
    Module<Kr9023Settings> m(Kr9023_ModuleProc);
    m.settings.Channel_Mask = 0x01;
    // Under ShowsCopyFlag the set flag checks the box and locks channel 0's name field.
    m.settings.Copy_Channel_Name[0] = TRUE;
    m.settings.Safe_Value[0] = 7;
    // Ctrl is ignored here. The first double-click switches channel 3 on alone, saving -3 for
    // channel 0. The right double-click switches channel 0 off, keeping channel 3 current, so the
    // mask ends as 0x08 while Safe_Value[0] keeps -3.
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::DialogName(d), "DLG_KR9023");
            EXPECT_EQ(ui::Read(d, 23930).check, 1u) << "checked: the source names it";
            EXPECT_FALSE(ui::Read(d, 23021).enabled);
            EXPECT_EQ(ui::Read(d, kSafeValueField).text, "7");
        }),
        step::Type(kSafeValueField, "-3"),
        step::HoldCtrl(true),
        step::DoubleClick(23005), // channel 3 alone
        step::Type(kSafeValueField, "12"),
        step::RightDoubleClick(23002), // channel 0 alone
        step::HoldCtrl(false),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ButtonStates(d, 4), (std::vector<WORD>{0, 0, 0, 1}));
            EXPECT_EQ(ui::Read(d, 23930).check, 0u);
        }),
        step::OK(),
    });
    m.Open();
    EXPECT_EQ(m.settings.Channel_Mask, 0x08);
    EXPECT_EQ(m.settings.Safe_Value[0], -3);
    EXPECT_EQ(m.settings.Safe_Value[3], 12);
    EXPECT_EQ(int{m.record.inputCount}, 1);
    EXPECT_EQ(int{m.record.inputChannel[0]}, 4) << "numbered from 1";
}

// Under some Brands a dialog shows fewer channel buttons than its bar has.
TEST_F(DialogVariants, TheBrandShowsTheFirstButtonsMovedOrCentred) {
    const struct {
        BrandCode brand;
        ModuleProcFn proc;
        const tmpl::FamilyDesc& family;
        int buttons;
        std::vector<int> shownAt; // x of the shown buttons and their labels
    } cases[] = {
        {BRAND_DEFAULT, Kr9023_ModuleProc, kKr9023, 4, {70, 94, 118, 142}},
        {BRAND_XX01, Kr9023_ModuleProc, kKr9023, 4, {95, 119}},
        {BRAND_XX05, Kr9020_ModuleProc, kKr9020, 8, {129, 154, 179}}, // 3 of a row 190 wide
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        Brand = c.brand;
        Module<Standard> m(c.proc); // large enough for either record
        *tmpl::View(c.family.layout, &m.settings).Channel_Mask = 0x02;
        ui::Script({step::Inspect([&](HWND d) {
                        RECT dialog{};
                        GetWindowRect(d, &dialog);
                        for (int i = 0; i < c.buttons; ++i) {
                            SCOPED_TRACE(i);
                            const bool shown = i < static_cast<int>(c.shownAt.size());
                            // Button i is 23002 + i and its label is 1700 + i. Both must share the
                            // visibility and x offset, measured from the dialog's left edge.
                            for (int id : {23002 + i, 1700 + i}) {
                                EXPECT_EQ(ui::Read(d, id).visible, shown) << id;
                                RECT r{};
                                GetWindowRect(GetDlgItem(d, id), &r);
                                if (shown) {
                                    EXPECT_EQ(r.left - dialog.left, c.shownAt[i]) << id;
                                }
                            }
                        }
                        EXPECT_EQ(ButtonState(d, 1), 1) << "the states stay the mask's";
                    }),
                    step::Cancel()});
        m.Open();
    }
}

TEST_F(DialogVariants, TheUnitShownIsTheEntryTheFamilyChooses) {
    // Only selector 2 falls within the 16 unit entries. For 16 and -1 the typed "K" is not stored,
    // and every unit keeps its "u" text.
    for (int selector : {2, 16, -1}) {
        SCOPED_TRACE(selector);
        Module<Kr9025Settings> m(Kr9025_ModuleProc);
        m.settings.Channel_Mask = 0x03;
        m.settings.Family.Unit_Selector = selector;
        for (int c = 0; c < 16; ++c)
            std::snprintf(m.settings.Unit[c], 64, "u%d", c);
        const bool inRecord = selector >= 0 && selector < 16;
        ui::Script({step::Inspect([&](HWND d) {
                        if (inRecord) {
                            EXPECT_EQ(ui::Read(d, 23931).text, "u2");
                        }
                    }),
                    step::Type(23931, "K"), step::Click(23003), step::OK()});
        m.Open();
        EXPECT_EQ(std::string(m.settings.Unit[0]), "u0");
        EXPECT_EQ(std::string(m.settings.Unit[1]), "u1");
        EXPECT_EQ(std::string(m.settings.Unit[2]), inRecord ? "K" : "u2");
    }
}

TEST_F(DialogVariants, TheBrandChoosesTheDialogResource) {
    const struct {
        BrandCode brand;
        const char* dialog;
    } cases[] = {{BRAND_DEFAULT, "DLG_KR9023"},
                 {BRAND_XX01, "DLG_KR9023"},
                 {BRAND_QARL, "DLG_KR9023_RANGE"}};
    for (const auto& c : cases) {
        Brand = c.brand;
        Module<Kr9023Settings> m(Kr9023_ModuleProc);
        // step::In names the resource it expects, so a different dialog opening for the brand
        // shows up as an entry in ui::Log.
        ui::Script({step::In(c.dialog, step::Cancel())});
        m.Open();
        EXPECT_TRUE(ui::Log().empty()) << c.dialog << ": " << ui::Log().front();
    }
}

} // namespace
