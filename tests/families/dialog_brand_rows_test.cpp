// What a Brand's row changes in the settings dialog, and a family whose
// channel numbers the dialog leaves to the host, driven by the scripted user:
//   kr9045  a digital output whose Test button expects another model under
//           XX06 and whose watchdog button offers 3 lines under QARL; OK gives
//           the host no channel numbers;
//   kr9046  the same, numbered at OK.
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "tests/bus/sim_fixture.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/settings_template.h"
#include "tests/support/test_family.h"
#include "vnxhost/state.h"

#include <string>
#include <vector>

namespace ui = plat::ui;
namespace step = plat::ui::step;

// Defines two test families through the template's FamilyDesc, Kr9045 and its copy Kr9046, which
// differ only in when channel numbers are written, and checks what their settings dialog does. A
// Brand's row in kBrands replaces family values: under XX06 the Test button expects model 3027,
// and under QARL the watchdog dialog offers 3 lines instead of the family's 8. Each test sets the
// global Brand, builds a Module whose host record points at its own settings, and opens the dialog
// with a scripted sequence of steps. TearDown restores BRAND_DEFAULT and checks that the dialog's
// working copy was given back.
TMPL_DECLARE_ENTRY_POINTS(Kr9045);
TMPL_DECLARE_ENTRY_POINTS(Kr9046);

namespace {

using testdlg::Control;
using testdlg::SettingsTemplate;

// The frame's controls, eight channel buttons and the watchdog button.

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();
// Fields a row leaves out keep their defaults; only the XX06 and QARL rows set a test model or
// watchdog line count.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR9045_MODULE", nullptr, nullptr, nullptr, 0},
    {.brand = BRAND_XX06,
     .className = "V9045_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0,
     .testModel = 3027},
    {.brand = BRAND_QARL,
     .className = "I9045_MODULE",
     .fixedName = nullptr,
     .inputBitmap = nullptr,
     .caption = nullptr,
     .descriptionId = 0,
     .watchdogBits = 3},
};
constexpr tmpl::FamilyDesc DescribeKr9045() {
    tmpl::FamilyDesc family = testfamily::Base<9045>();
    family.kind = tmpl::FamilyKind::Output;
    family.channels = 8;
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.defaultChannelName = "DO %d";
    family.numbering = tmpl::Numbering::Never;
    family.dialogName = "DLG_KR9045";
    // Eight watchdog lines, unless a Brand's row gives fewer, as QARL's row gives 3.
    family.watchdogBits = 8;
    family.menuCommand = 0;
    family.brands = kBrands;
    return family;
}
constexpr tmpl::FamilyDesc kKr9045 = DescribeKr9045();
constexpr tmpl::FamilyDesc DescribeKr9046() {
    // Copied whole, so Kr9046 differs from Kr9045 only in numbering.
    tmpl::FamilyDesc family = kKr9045;
    family.numbering = tmpl::Numbering::AtOkOnly;
    return family;
}
constexpr tmpl::FamilyDesc kKr9046 = DescribeKr9046();

} // namespace

TMPL_ENTRY_POINTS(Kr9045, kKr9045)
TMPL_ENTRY_POINTS(Kr9046, kKr9046)

namespace {

// One module as the host keeps it, on COM3 at address 1.
struct Module {
    ModuleRecord record{};
    Settings settings{};
    ModuleProcFn proc;

    explicit Module(ModuleProcFn p) : proc(p) {
        std::snprintf(record.name, sizeof record.name, "M");
        // The record points into this object, so the dialog edits settings in place and the test
        // reads the result back from it.
        record.settings = &settings;
        settings.Module_Address = 1;
        settings.Port = ComPortConfig{3, 3, 8, 1, 0, 1, {}};
        settings.Channel_Mask = 0x01;
        record.inputCount = 1;
    }
    void Open() {
        // The current module is set before the settings message, and the dialog must answer 1.
        vnxhost::SetCurrentModule(&record);
        EXPECT_EQ(proc(&record, MODMSG_SETTINGS, 0, 0), 1);
    }
};

class DialogBrandRows : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The group box 1149 holds the watchdog button 1150 that the watchdog test clicks.
        addTemplatesOnce(SettingsTemplate("DLG_KR9045", 8,
                                          Control(1149, "BUTTON", 200, 200, "BS_GROUPBOX") +
                                              Control(1150, "BUTTON", 210, 210)));
        LowestModuleAddress = 0;
    }
    void TearDown() override {
        EXPECT_TRUE(vnxhost::OutstandingMemory().empty()) << "the working copy went back";
        // Brand is global, so it goes back to DEFAULT for the next test.
        Brand = BRAND_DEFAULT;
        DialogFixture::TearDown();
    }
};

TEST_F(DialogBrandRows, TheTestButtonExpectsTheBrandsModel) {
    bustest::SimFolder sims;
    ASSERT_TRUE(sims.sim().AddPort(3));
    modsim::SimModule module;
    module.address = 1;
    // The bus module is a 5027; the verdict depends on which model the Brand's row makes the Test
    // button expect.
    module.model = 5027;
    sims.sim().AddModule(3, module);
    sims.StartLockstep();
    ComPortConfig port{3, 3, 8, 1, 0, 1, {}};
    ASSERT_EQ(PutPortConfig(&port), 1);
    const struct {
        BrandCode brand;
        const char* verdict; // the start of the test's report
    } cases[] = {{BRAND_DEFAULT, "Wrong Module Type: KR-5027."}, {BRAND_XX06, "Status: OKAY"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verdict);
        Brand = c.brand;
        ui::ClearRecords();
        Module m(Kr9045_ModuleProc);
        // 1052 presses Test, which brings up the report box; Cancel then closes the dialog.
        ui::Script({step::Click(1052), step::Cancel()});
        m.Open();
        ASSERT_EQ(ui::MessageBoxes().size(), 1u);
        EXPECT_EQ(ui::MessageBoxes()[0].caption, "Test module: COM3, address 1");
        // rfind at position 0 checks that the report starts with the verdict.
        EXPECT_EQ(ui::MessageBoxes()[0].text.rfind(c.verdict, 0), 0u) << ui::MessageBoxes()[0].text;
    }
    CloseCom(3);
    sims.Stop();
}

TEST_F(DialogBrandRows, TheWatchdogButtonOffersTheBrandsLines) {
    for (const auto& [brand, lines] : {std::pair{BRAND_DEFAULT, 8}, std::pair{BRAND_QARL, 3}}) {
        SCOPED_TRACE(lines);
        Brand = brand;
        Module m(Kr9045_ModuleProc);
        m.settings.Measure.Watchdog_On = 1;
        // With every line on, only the offer limits which boxes show checked: under QARL box 1156
        // is checked and 1157 is not.
        m.settings.Measure.Watchdog_Value = 0xFFFF;
        ui::Script({step::Click(1150), step::In("DLG_WATCHDOG", step::Inspect([&](HWND w) {
                                                    EXPECT_EQ(ui::Read(w, 1154 + lines - 1).check,
                                                              1u);
                                                    EXPECT_EQ(ui::Read(w, 1154 + lines).check, 0u)
                                                        << "beyond the lines offered";
                                                })),
                    step::OK(), step::Cancel()});
        m.Open();
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    }
}

TEST_F(DialogBrandRows, OKLeavesTheChannelNumbersToTheHostWhereTheFamilyNeverNumbers) {
    const struct {
        ModuleProcFn proc;
        int first, second; // the inputs' numbers after OK
    } cases[] = {{Kr9045_ModuleProc, 100, 101}, {Kr9046_ModuleProc, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Module m(c.proc);
        m.settings.Channel_Mask = 0x05;
        m.record.inputCount = 2;
        // Preset to 100 and up, so numbers left untouched read 100 and 101.
        for (int k = 0; k < 16; ++k)
            m.record.inputChannel[k] = 100 + k;
        ui::Script({step::OK()});
        m.Open();
        EXPECT_EQ(int{m.record.inputCount}, 2);
        EXPECT_EQ(int{m.record.inputChannel[0]}, c.first);
        EXPECT_EQ(int{m.record.inputChannel[1]}, c.second);
    }
}

} // namespace
