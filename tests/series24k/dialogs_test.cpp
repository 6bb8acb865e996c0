// The settings dialogs of the 24K families under the Brands that register
// them: the caption, the channel buttons shown, and the watchdog button with
// the safe-value bits its dialog offers.
#include "builds/families_24k.h"
#include "families/digital/digital_record.h"
#include "tests/dialogs/dialog_fixture.h"
#include "vnxhost/host.h"

#include <string>

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

// The channel buttons take 16 ids from kButtonFirst, and the watchdog dialog's safe-value bits
// take 16 ids from kSafeBitFirst.
constexpr int kButtonFirst = 23002, kWatchdogButton = 1150;
constexpr int kWatchdogOn = 1152, kSafeBitFirst = 1154;

// One expected result: the registering function and Brand under which the dialog is opened, and
// what it should show.
struct Row {
    const char* what;
    int (*reg)();
    BrandCode brand;
    const char* caption;
    int buttons;      // the first `buttons` channel buttons are shown
    // The expected safe bits are the low watchdogBits bits, e.g. 8 gives 0xFF and 0 gives none.
    int watchdogBits; // 0: no watchdog button
};

class Dialogs24K : public DialogFixture {
  protected:
    // What Open read from the dialogs; with the defaults kept, a failed creation counts as nothing
    // seen.
    struct Seen {
        std::string caption;
        int buttons = 0;
        bool watchdogButton = false;
        unsigned safeBits = 0;
    };
    // Creates a module of the class and opens its settings dialog through MODMSG_SETTINGS. The
    // scripted Inspect step reads the dialog while it is open, and the dialog is then cancelled so
    // no settings change.
    Seen Open(const vnxhost::RegisteredClass& cls) {
        vnxhost::ModuleShape shape{"M", "", 0, 0};
        LRESULT created = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(cls.className, &created, &shape);
        Seen seen;
        EXPECT_TRUE(m && created);
        // The EXPECT above has already recorded the failure, so an empty result is returned.
        if (!m || !created)
            return seen;
        ui::Script({step::Inspect([&](HWND d) {
            char text[80] = "";
            GetWindowText(d, text, sizeof text);
            seen.caption = text;
            // The count is the highest visible button plus one, e.g. only buttons 0 to 6 visible
            // gives 7.
            for (int i = 0; i < 16; ++i)
                if (HWND b = GetDlgItem(d, kButtonFirst + i); b && IsWindowVisible(b))
                    seen.buttons = i + 1;
            seen.watchdogButton = IsWindowVisible(GetDlgItem(d, kWatchdogButton));
            if (seen.watchdogButton) {
                // This script has to be in place before the click below opens DLG_WATCHDOG, which
                // then takes its steps from it.
                ui::Script(
                    {step::In("DLG_WATCHDOG", step::Inspect([&](HWND w) {
                                  // The bits are read after the watchdog is switched on, so the
                                  // count is what the dialog offers with it on.
                                  ui::Click(w, kWatchdogOn);
                                  for (int bit = 0; bit < 16; ++bit)
                                      if (IsWindowEnabled(GetDlgItem(w, kSafeBitFirst + bit)))
                                          seen.safeBits |= 1u << bit;
                              })),
                     step::Cancel()});
                ui::Click(d, kWatchdogButton);
            }
            // Once the watchdog dialog is closed, the settings dialog itself is cancelled.
            ui::Script({step::Cancel()});
        })});
        vnxhost::SendModuleMessage(m, MODMSG_SETTINGS);
        return seen;
    }
};

// The lambda handed to AddLinkedPlugin has no captures, so the row's registering function is
// passed through this global.
int (*registering)() = nullptr;

TEST_F(Dialogs24K, CaptionButtonsAndWatchdogBitsByBrand) {
    const Row rows[] = {
        {"kr2613", Kr2613_Register, BRAND_QARL, "QARD-24013-I", 16, 0},
        {"kr2613 default", Kr2613_Register, BRAND_DEFAULT, "XX02 Module KR2613 (Digital Input)", 16,
         0},
        {"kr2622", Kr2622_Register, BRAND_XX03, "XX03-5022-I", 16, 0},
        {"kr2667", Kr2667_Register, BRAND_XX04, "DE04 ZEL-DI8", 8, 0},
        {"kr2696", Kr2696_Register, BRAND_QARL, "QARD-24096", 8, 0},
        {"kr2696 default", Kr2696_Register, BRAND_DEFAULT, "Dialog", 8, 0},
        // The input halves send a safe value under QARL only: the user sets it.
        {"kr2689i", Kr2689i_Register, BRAND_QARL, "QARD-24089-I", 8, 2},
        {"kr2689i XX05: no watchdog", Kr2689i_Register, BRAND_XX05, "TVL-2089 Input", 8, 0},
        {"kr2645i", Kr2645i_Register, BRAND_QARL, "QARD-24045-I", 8, 2},
        {"kr2645i DEFAULT: no watchdog", Kr2645i_Register, BRAND_DEFAULT, "Dialog", 8, 0},
        {"kr2628i: four of a bar of eight", Kr2628i_Register, BRAND_XX06, "VA06-3628 Input", 4, 0},
        {"kr2689o", Kr2689o_Register, BRAND_QARL, "QARD-24089-O", 8, 8},
        {"kr2689o XX04: seven lines, no watchdog", Kr2689o_Register, BRAND_XX04, "DE04 ZEL-DO7", 7,
         0},
        {"kr2645o XX01: no watchdog", Kr2645o_Register, BRAND_XX01, "XX01-1045 Output", 8, 0},
        {"kr2645o XX04", Kr2645o_Register, BRAND_XX04, "DE04 ZEL-DO7", 7, 0},
        {"kr2681", Kr2681_Register, BRAND_XX03, "XX03-5058-O", 8, 8},
        {"kr2669", Kr2669_Register, BRAND_QARL, "QARD-24069-O", 8, 8},
        {"kr2643", Kr2643_Register, BRAND_QARL, "QARD-24043-O", 8, 8},
        {"kr2674", Kr2674_Register, BRAND_QARL, "QARD-24074-O", 8, 8},
        {"kr2639", Kr2639_Register, BRAND_XX03, "XX03-5058-O", 8, 8},
        // The set-up sends one byte of safe value: the lines it reaches.
        {"kr2634o", Kr2634o_Register, BRAND_QARL, "QARD-24034-O", 16, 8},
        {"kr2634o XX03", Kr2634o_Register, BRAND_XX03, "XX03-5634-O", 16, 8},
        {"kr2628o default", Kr2628o_Register, BRAND_DEFAULT, "Dialog", 4, 4},
        {"kr2628o XX05: no watchdog", Kr2628o_Register, BRAND_XX05, "TVL-2628 Output", 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Brand is global and read when the plugin registers and the dialog opens, so it is set
        // before each row.
        Brand = row.brand;
        registering = row.reg;
        vnxhost::Plugin* plugin = vnxhost::AddLinkedPlugin("QarLink_24K.so", [] { registering(); });
        // Each load runs a single registering function, so exactly one class is expected.
        ASSERT_EQ(plugin->classes.size(), 1u);
        const Seen seen = Open(plugin->classes[0]);
        EXPECT_EQ(seen.caption, row.caption);
        EXPECT_EQ(seen.buttons, row.buttons) << "the channel buttons shown";
        EXPECT_EQ(seen.watchdogButton, row.watchdogBits > 0) << "the watchdog button";
        EXPECT_EQ(seen.safeBits, (1u << row.watchdogBits) - 1) << "the safe-value bits offered";
        vnxhost::UnloadPlugin(plugin);
    }
    // Back to the default, so later tests do not inherit the last row's Brand.
    Brand = BRAND_DEFAULT;
}

// An input half's set-up sends the low byte of Watchdog_Value as the safe
// value: what its watchdog dialog sets is all it holds, a value taken over
// from another module's block included.
TEST_F(Dialogs24K, AnInputHalfsWatchdogDialogSetsTheValueItsSetUpSends) {
    Brand = BRAND_QARL;
    vnxhost::Plugin* plugin =
        vnxhost::AddLinkedPlugin("QarLink_24K.so", [] { Kr2689i_Register(); });
    ASSERT_EQ(plugin->classes.size(), 1u);
    vnxhost::ModuleShape shape{"M", "", 0, 0};
    LRESULT created = 0;
    vnxhost::ModuleInstance* m =
        vnxhost::CreateModule(plugin->classes[0].className, &created, &shape);
    ASSERT_TRUE(m && created);
    // A reference into the module's settings block, so the values the dialog writes can be checked
    // after it closes.
    auto& measure = reinterpret_cast<digital::DigitalSettings*>(m->settings.data())->Measure;
    measure.Watchdog_On = 0;
    // 0xF0 sets only bits that kr2689i's dialog does not offer (it offers two), so if the value is
    // 0x02 afterwards, nothing was kept apart from what the dialog set.
    measure.Watchdog_Value = 0xF0;
    // Click the watchdog button, switch the watchdog on and tick bit 1 in its dialog, then OK both
    // dialogs.
    ui::Script({step::Click(kWatchdogButton), step::In("DLG_WATCHDOG", step::Inspect([](HWND w) {
                                                           ui::Click(w, kWatchdogOn);
                                                           ui::Click(w, kSafeBitFirst + 1);
                                                       })),
                step::OK(), step::OK()});
    vnxhost::SendModuleMessage(m, MODMSG_SETTINGS);
    // An entry in the log would mean the script did not run as written; the first one is shown.
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    EXPECT_EQ(measure.Watchdog_On, 1);
    EXPECT_EQ(measure.Watchdog_Value, 0x02);
    vnxhost::UnloadPlugin(plugin);
    Brand = BRAND_DEFAULT;
}

} // namespace
