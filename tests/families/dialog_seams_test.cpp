// Dialog seams of the frame on test-only families:
//   kr9052  an output whose per-channel slew-rate list holds the entries of
//           the channel's range, in the dialog and in the start's check;
//   kr9053  an alarm-like input that clamps its limit to the range at OK and
//           keeps the dialog open until a range is chosen;
//   kr9054  an RTD-like input whose bar switches no channel on by a
//           double-click under XX01 and XX06.
#include "tests/dialogs/dialog_fixture.h"
#include "tests/families/dialog_module.h"
#include "tests/families/frame_family_fixture.h"
#include "tests/support/settings_template.h"
#include "tests/support/test_family.h"
#include "vnxhost/state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Defines three test families through the template's FamilyDesc and checks the hooks by which a
// family shapes its settings dialog and its start. Kr9052 binds a per-channel range list and a
// slew-rate list whose entries SlewsOfRange picks from the channel's range. Kr9053 copies Kr9052
// and adds a command hook that stores the limit field and an OK hook that clamps the limit or
// keeps the dialog open. Kr9054 copies Kr9053, clears its lists and hooks, and sets a channel-bar
// rule that two Brand rows override. Dialog tests script the user's steps and read back the stored
// settings; SlewRateStart checks what a Kr9052 start sends or warns.
TMPL_DECLARE_ENTRY_POINTS(Kr9052);
TMPL_DECLARE_ENTRY_POINTS(Kr9053);
TMPL_DECLARE_ENTRY_POINTS(Kr9054);

namespace {

using testdlg::Control;
using testdlg::SettingsTemplate;

// These control ids are shared by the family lists, the dialog templates and the scripts.
constexpr int kRangeList = 1054;
constexpr int kSlewList = 1055;
constexpr int kLimitField = 1132;

// ---- kr9052: the slew rates of the channel's range ----

struct Kr9052Fields {
    int32_t Range[16];
    // Holds the position in whichever slew list the channel's Range selects, so the same code
    // means different rates under different ranges.
    int32_t Slew_Rate[16];
};
using Kr9052Settings = tmpl::ModuleSettingsOf<Kr9052Fields>;
constexpr auto kKr9052Table = tmpl::StandardFieldTable<Kr9052Settings>(
    std::array{TMPL_FAMILY_FIELD16(Kr9052Settings, Range, "int"),
               TMPL_FAMILY_FIELD16(Kr9052Settings, Slew_Rate, "int")});

// The third column is the unit the dialog shows for the channel, e.g. V in control 23931 for range
// 2.
constexpr tmpl::ListChoice kRanges[] = {
    {0, "0-20 mA", "mA"}, {1, "4-20 mA", "mA"}, {2, "0-10 V", "V"}};
constexpr tmpl::ListChoice kCurrentSlews[] = {
    {0, "---", nullptr}, {1, "0,125 mA/s", nullptr}, {2, "0,25 mA/s", nullptr}};
constexpr tmpl::ListChoice kVoltageSlews[] = {{0, "keine", nullptr},
                                              {1, "0,0625 V/s", nullptr},
                                              {2, "0,125 V/s", nullptr},
                                              {3, "0,25 V/s", nullptr}};
// Range 2 selects the four voltage rates and any other range the three current rates. It reads the
// settings it is passed, so a range picked in the dialog changes the list at once, and the start's
// check uses the same entries.
tmpl::ListEntries SlewsOfRange(const tmpl::FamilyDesc&, const void* settings, int channel) {
    const int range = static_cast<const Kr9052Settings*>(settings)->Family.Range[channel];
    if (range == 2)
        return {kVoltageSlews};
    return {kCurrentSlews};
}
// Both lists are per channel: selecting another channel button shows that channel's fields.
constexpr tmpl::BoundList kKr9052Lists[] = {
    {.control = kRangeList,
     .field = TMPL_LIST_FIELD16(Kr9052Settings, Family.Range),
     .perChannel = true,
     .choices = kRanges},
    {.control = kSlewList,
     .field = TMPL_LIST_FIELD16(Kr9052Settings, Family.Slew_Rate),
     .perChannel = true,
     .choicesFor = SlewsOfRange},
};

constexpr tmpl::BrandRow kKr9052Brands[] = {
    {BRAND_QARL, "I9052_MODULE", "I9052-00", nullptr, nullptr, 0},
    {BRAND_DEFAULT, "KR9052_MODULE", "KR9052-00", nullptr, nullptr, 0},
};
constexpr tmpl::FamilyDesc DescribeKr9052() {
    tmpl::FamilyDesc family = testfamily::Base<9052>();
    family.kind = tmpl::FamilyKind::Output;
    family.channels = 4;
    family.noAnswer = tmpl::NoAnswer::Refuse;
    family.channelRequest = ScanAddWriteAo;
    family.layout = tmpl::LayoutOf<Kr9052Settings>();
    family.fieldTable = kKr9052Table.data();
    family.defaultChannelName = "AO %d";
    family.dialogName = "DLG_KR9052";
    family.lists = kKr9052Lists;
    family.helpId = 1952;
    family.menuCommand = 2952;
    family.brands = kKr9052Brands;
    return family;
}
constexpr tmpl::FamilyDesc kKr9052 = DescribeKr9052();

// ---- kr9053: the limit clamped to the range at OK ----

struct Kr9053Fields {
    int32_t Range; // -1 until one is chosen
    int32_t Limit;
};
using Kr9053Settings = tmpl::ModuleSettingsOf<Kr9053Fields>;
constexpr tmpl::ListChoice kSpans[] = {{0, "0..10", nullptr}, {1, "0..5", nullptr}};
constexpr tmpl::BoundList kKr9053Lists[] = {
    {.control = kRangeList,
     .field = TMPL_LIST_FIELD(Kr9053Settings, Family.Range),
     .choices = kSpans},
};
// Returning false keeps the dialog open and, as the test shows, skips the frame's own OK steps.
// With a range chosen, the limit is clamped to 0..10 or 0..5 (8 under range 1 becomes 5) and
// written back into the field.
bool ClampLimitAtOK(const tmpl::FamilyDesc&, HWND dialog, void* work) {
    Kr9053Fields& f = tmpl::SettingsOf<Kr9053Settings>(work).Family;
    if (f.Range < 0)
        return false;
    f.Limit = std::clamp(f.Limit, 0, f.Range == 0 ? 10 : 5);
    SetDlgItemInt(dialog, kLimitField, static_cast<UINT>(f.Limit), TRUE);
    return true;
}
// Claims every notification from the limit field but stores the typed value only when the field
// loses focus; other ids return false and are left to the frame.
bool LimitCommand(const tmpl::FamilyDesc&, HWND dialog, void* work, int id, int code) {
    if (id != kLimitField)
        return false;
    if (code == EN_KILLFOCUS)
        tmpl::SettingsOf<Kr9053Settings>(work).Family.Limit =
            static_cast<int32_t>(GetDlgItemInt(dialog, kLimitField, nullptr, TRUE));
    return true;
}

constexpr tmpl::FamilyDesc DescribeKr9053() {
    // Starts from Kr9052 and replaces what differs, so channels, helpId, menuCommand and the
    // no-answer rule carry over.
    tmpl::FamilyDesc family = kKr9052;
    family.restartNote = "Restart 9053";
    family.kind = tmpl::FamilyKind::Input;
    family.modelNumber = 9053;
    family.channelRequest = nullptr;
    family.layout = tmpl::LayoutOf<Kr9053Settings>();
    family.fieldTable = nullptr;
    family.dialogName = "DLG_KR9053";
    family.lists = kKr9053Lists;
    family.brands = {};
    family.hooks = {.dialogCommand = LimitCommand, .dialogOk = ClampLimitAtOK};
    return family;
}
constexpr tmpl::FamilyDesc kKr9053 = DescribeKr9053();

// ---- kr9054: no channel switched on by a double-click under two Brands ----

using Kr9054Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
constexpr tmpl::BrandRow kKr9054Brands[] = {
    {BRAND_DEFAULT, "KR9054_MODULE", nullptr, nullptr, nullptr, 0},
    {.brand = BRAND_XX01,
     .className = "X9054_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0,
     .channelBar = tmpl::ChannelBar::MaskOffOnly},
    {.brand = BRAND_XX06,
     .className = "V9054_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0,
     .channelBar = tmpl::ChannelBar::MaskOffOnly},
    {BRAND_QARL, "I9054_MODULE", nullptr, nullptr, nullptr, 0},
};
constexpr tmpl::FamilyDesc DescribeKr9054() {
    // Copied from Kr9053, so the lists and hooks it brings are cleared below.
    tmpl::FamilyDesc family = kKr9053;
    family.restartNote = "Restart 9054";
    family.channels = 3;
    family.barButtons = 8;
    family.modelNumber = 9054;
    family.layout = tmpl::LayoutOf<Kr9054Settings>();
    family.dialogName = "DLG_KR9054";
    family.lists = {};
    // The rule for every Brand without its own bar rule, here DEFAULT and QARL.
    family.channelBar = tmpl::ChannelBar::MaskPlain;
    family.brands = kKr9054Brands;
    family.hooks = {};
    return family;
}
constexpr tmpl::FamilyDesc kKr9054 = DescribeKr9054();

} // namespace

TMPL_ENTRY_POINTS(Kr9052, kKr9052)
TMPL_ENTRY_POINTS(Kr9053, kKr9053)
TMPL_ENTRY_POINTS(Kr9054, kKr9054)

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;

const std::string kRangeControl = Control(kRangeList, "COMBOBOX", 10, 170, "CBS_DROPDOWNLIST");

class DialogSeams : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        addTemplatesOnce(SettingsTemplate(
            "DLG_KR9052", 4,
            kRangeControl + Control(kSlewList, "COMBOBOX", 60, 170, "CBS_DROPDOWNLIST")));
        addTemplatesOnce(SettingsTemplate("DLG_KR9053", 4,
                                          kRangeControl + Control(kLimitField, "EDIT", 60, 170)));
        // Kr9054's template adds no family controls; its test uses only the frame's channel bar.
        addTemplatesOnce(SettingsTemplate("DLG_KR9054", 8, ""));
        Brand = BRAND_DEFAULT;
        LowestModuleAddress = 0;
    }
    void TearDown() override {
        EXPECT_TRUE(vnxhost::OutstandingMemory().empty()) << "the working copy went back";
        Brand = BRAND_DEFAULT;
        DialogFixture::TearDown();
    }
};

// The texts the slew combo must hold, in list order, for current and for voltage ranges.
const std::vector<std::string> kCurrentTexts{"---", "0,125 mA/s", "0,25 mA/s"};
const std::vector<std::string> kVoltageTexts{"keine", "0,0625 V/s", "0,125 V/s", "0,25 V/s"};

TEST_F(DialogSeams, TheSlewRateListHoldsTheEntriesOfTheChannelsRange) {
    Module<Kr9052Settings> m(Kr9052_ModuleProc);
    m.settings.Channel_Mask = 0x03;
    // Channel 0 starts in volts with rate 3, and channel 1 in mA with rate 2.
    m.settings.Family.Range[0] = 2;
    m.settings.Family.Slew_Rate[0] = 3;
    m.settings.Family.Range[1] = 1;
    m.settings.Family.Slew_Rate[1] = 2;
    // Buttons 23002 and 23003 select channels 0 and 1, and the combos then show that channel's
    // settings.
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, kSlewList).items, kVoltageTexts);
            EXPECT_EQ(ui::Read(d, kSlewList).text, "0,25 V/s");
        }),
        step::Click(23003),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, kSlewList).items, kCurrentTexts);
            EXPECT_EQ(ui::Read(d, kSlewList).text, "0,25 mA/s");
        }),
        step::Pick(kRangeList, 2), // channel 1 to volts: its code 2 stays
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, kSlewList).items, kVoltageTexts);
            // Channel 1's code 2 is kept across the switch to volts and now reads 0,125 V/s.
            EXPECT_EQ(ui::Read(d, kSlewList).text, "0,125 V/s");
            EXPECT_EQ(ui::Read(d, 23931).text, "V");
        }),
        step::Pick(kSlewList, 3),
        step::Click(23002),
        step::Pick(kRangeList, 0), // channel 0 to mA: code 3 has no entry there
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, kSlewList).items, kCurrentTexts);
            // Code 3 has no current entry, so nothing is selected until the user picks one.
            EXPECT_EQ(ui::Read(d, kSlewList).selection, -1);
        }),
        step::Pick(kSlewList, 1),
        step::OK(),
    });
    m.Open();
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    // Channel 0 ends in mA with rate 1, and channel 1 in volts with the 3 that was picked.
    EXPECT_EQ(m.settings.Family.Range[0], 0);
    EXPECT_EQ(m.settings.Family.Slew_Rate[0], 1);
    EXPECT_EQ(m.settings.Family.Range[1], 2);
    EXPECT_EQ(m.settings.Family.Slew_Rate[1], 3);
}

// The family clamps at OK what a range change left beyond the range's bounds,
// and keeps the dialog open while no range is chosen.
TEST_F(DialogSeams, TheFamilysOKStepsRunFirstAndMayKeepTheDialogOpen) {
    Module<Kr9053Settings> m(Kr9053_ModuleProc);
    m.settings.Channel_Mask = 0x01;
    // No range chosen, and a limit of 8, which is beyond the upper bound of the 0..5 range.
    m.settings.Family = {-1, 8};
    // The first OK is refused by ClampLimitAtOK; the typed name and the double-clicked channel are
    // not yet stored, as the inspection shows.
    ui::Script({
        step::Type(23018, "Renamed"),
        step::DoubleClick(23003),
        step::OK(),
        step::Inspect([&m](HWND d) {
            EXPECT_EQ(ui::DialogName(d), "DLG_KR9053") << "still open";
            EXPECT_STREQ(m.record.name, "M") << "the frame's OK steps did not run";
            EXPECT_EQ(m.settings.Channel_Mask, 0x01);
        }),
        step::Pick(kRangeList, 1),
        step::OK(),
    });
    m.Open();
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    EXPECT_EQ(m.settings.Family.Range, 1);
    EXPECT_EQ(m.settings.Family.Limit, 5) << "clamped into 0..5";
    // Channel 1, double-clicked before the refused OK, is stored once OK goes through.
    EXPECT_EQ(m.settings.Channel_Mask, 0x03);
    EXPECT_EQ(int{m.record.outputCount}, 2);
    EXPECT_STREQ(m.record.name, "Renamed");
}

TEST_F(DialogSeams, TheBrandsBarRuleDecidesWhatADoubleClickSwitches) {
    // Starting from 0x05, the right double-click turns channel 0 off under every Brand. The
    // double-click turns channel 1 on under DEFAULT and QARL, giving 0x0006, but not where the row
    // says MaskOffOnly, giving 0x0004.
    const struct {
        BrandCode brand;
        WORD stored;
    } cases[] = {
        {BRAND_DEFAULT, 0x0006},
        {BRAND_QARL, 0x0006},
        {BRAND_XX01, 0x0004},
        {BRAND_XX06, 0x0004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brand);
        Brand = c.brand;
        Module<Kr9054Settings> m(Kr9054_ModuleProc);
        m.settings.Channel_Mask = 0x05; // channels 0 and 2
        ui::ClearRecords();
        ui::Script({
            step::HoldCtrl(true),
            step::DoubleClick(23003),      // channel 1 on, alone, where a double-click may
            step::RightDoubleClick(23002), // channel 0 off, alone, under every Brand
            step::HoldCtrl(false),
            step::OK(),
        });
        m.Open();
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
        EXPECT_EQ(m.settings.Channel_Mask, c.stored);
        // The output count follows the set bits: two for 0x0006 and one for 0x0004.
        EXPECT_EQ(int{m.record.outputCount}, c.stored == 0x0006 ? 2 : 1);
    }
}

// ---- the start's check of the slew rate ----

class SlewRateStart : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        Register([] { Kr9052_Register(); });
    }
};

TEST_F(SlewRateStart, TheStartChecksEachUsedChannelsSlewRateAgainstItsRangesEntries) {
    // Channel 0 is the one in use. Range 2 has four rates, so 3 passes; range 0 has three, so 2
    // passes and 3 fails with "outside 0 to 2". Channel 3's rate 9 is left unchecked because that
    // channel is unused.
    const struct {
        int range0, slew0, slew3; // channel 3 is not in use
        bool started;
    } cases[] = {
        {2, 3, 9, true},
        {0, 2, 9, true},
        {0, 3, 0, false},
    };
    // One simulated module serves all cases; each case creates and deletes its own host module.
    Simulated(9052);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.range0) + "/" + std::to_string(c.slew0));
        vnxhost::ModuleInstance* m = Create(kKr9052, "I9052_MODULE", 0, 1);
        auto& s = *reinterpret_cast<Kr9052Settings*>(m->settings.data());
        s.Family.Range[0] = c.range0;
        s.Family.Slew_Rate[0] = c.slew0;
        s.Family.Range[3] = 0;
        s.Family.Slew_Rate[3] = c.slew3;
        // Records and lines are cleared so each case sees only its own start.
        vnxhost::ClearRecords();
        sim().ClearLines();
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), c.started ? 1 : 0);
        sim().WaitIdle();
        // A start that passes the check sends only the probe; a refused one sends nothing and
        // leaves exactly one warning.
        if (c.started) {
            EXPECT_EQ(sentTexts(), (Lines{"$012", "$01M"}));
            EXPECT_TRUE(vnxhost::Warnings().empty());
        } else {
            EXPECT_EQ(sentTexts(), Lines{});
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].text,
                      "The setting Slew_Rate of this module is out of range.\n"
                      "Slew_Rate[0] is 3, outside 0 to 2.");
        }
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
    }
}

} // namespace
