// The settings dialogs of the digital cards, driven by the scripted user in
// the 3K plug-in as the host loads it under a Brand.
#include "framework/channel_bar.h"
#include "platform/window.h"
#include "resources/frame_ids.h"
#include "tests/families/family_fixture.h"
#include "tests/support/channel_buttons.h"

#include <functional>

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

class DigitalCardDialogs : public FamilyTest {
  protected:
    // Opens the settings of a new module of `className` (`inputs` worksheet
    // inputs, else one output) under `library`'s Brand and runs `inspect`.
    void Inspect(const char* library, const char* className, int inputs,
                 std::function<void(HWND)> inspect) {
        vnxhost::Reset();
        Load(library, "3K");
        vnxhost::ModuleShape shape{"Card", "", inputs, inputs ? 0 : 1};
        LRESULT created = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &created, &shape);
        ASSERT_TRUE(m && created) << className;
        vnxhost::SetExperimentRunning(running);
        ui::Script({step::Inspect(std::move(inspect)), step::Cancel()});
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        vnxhost::SetExperimentRunning(false);
    }
    bool running = false; // the dialogs open while an experiment runs
    static std::string Caption(HWND d) {
        char text[64] = "";
        GetWindowText(d, text, sizeof text);
        return text;
    }
};

TEST_F(DigitalCardDialogs, TheCaptionFollowsTheBrand) {
    struct Case {
        const char* library;
        const char* className;
        int inputs;
        const char* caption;
    } cases[] = {
        {"Plain_3K", "KR2925_MODULE", 0, "XX02 Module KR2022 (Digital Input)"},
        {"QarLink_3K", "I3025_I1_MODULE", 0, "QARD-3025i-I"},
        {"XX04_3K", "ZELDI8_MODULE", 0, "DE04 ZEL-DI8"},
        {"XX05_3K", "O2925i_MODULE", 0, "TVL-2925i"},
        {"XX03_3K", "S5949_O_MODULE", 1, "XX03-5949-O"},
        {"QarLink_3K", "I5949_O1_MODULE", 1, "QARD-3049-O"},
        {"Plain_3K", "KR2943O_MODULE", 1, "XX02 Module KR-2981 (Digital Output)"},
        {"XX01_3K", "1981O_MODULE", 1, "XX01-1981 Output"},
        {"XX06_3K", "S3943_MODULE", 1, "VA06-3943 Output"},
        {"QarLink_3K", "I3039_O_MODULE", 1, "QARD-3039-O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Inspect(c.library, c.className, c.inputs,
                [&](HWND d) { EXPECT_EQ(Caption(d), c.caption); });
    }
}

TEST_F(DigitalCardDialogs, TheChannelBarLabelsAndWatchdogAreTheCardsOwn) {
    struct Case {
        const char* library;
        const char* className;
        int inputs;
        int buttons;    // shown in the dialog
        int available;  // of them, on the bar
        int firstLabel; // the label under the first button
        bool watchdog;  // the watchdog button is shown
    } cases[] = {
        {"QarLink_3K", "I3025_I_MODULE", 0, 16, 16, 0, false},
        {"QarLink_3K", "I3025_I1_MODULE", 0, 16, 16, 16, false},
        {"QarLink_3K", "I3067I_MODULE", 0, 16, 8, 0, false},
        {"QarLink_3K", "I5949_O_MODULE", 1, 16, 16, 0, true},
        {"XX03_3K", "S5031_O_MODULE", 1, 16, 16, 16, true},
        {"QarLink_3K", "I5981_O_MODULE", 1, 8, 8, 0, false},
        {"QarLink_3K", "I3039_O_MODULE", 1, 8, 8, 0, false},
        {"XX04_3K", "ZELDO7_MODULE", 1, 7, 8, 0, false}, // kr2981o, registered first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.className);
        Inspect(c.library, c.className, c.inputs, [&](HWND d) {
            for (int i = 0; i < 16; ++i) {
                HWND button = GetDlgItem(d, IDC_CHBAR_FIRST + i);
                EXPECT_EQ(button && IsWindowVisible(button), i < c.buttons) << i;
                EXPECT_EQ(ui::Read(d, IDC_CHBAR_LABEL_FIRST + i).visible, i < c.buttons) << i;
                if (i < c.buttons) {
                    EXPECT_EQ(ButtonState(d, i) == CHBTN_UNAVAILABLE, i >= c.available) << i;
                    EXPECT_EQ(ui::Read(d, IDC_CHBAR_LABEL_FIRST + i).text,
                              std::to_string(c.firstLabel + i));
                }
            }
            EXPECT_EQ(ui::Read(d, IDC_WATCHDOG).visible, c.watchdog);
        });
    }
}

TEST_F(DigitalCardDialogs, WhileRunningTheSlotIsLockedWithThePort) {
    running = true;
    struct Case {
        const char* className;
        int inputs;
    } cases[] = {
        {"I3025_I_MODULE", 0}, {"I3067I_MODULE", 0}, {"I5949_O_MODULE", 1}, {"I5943_O_MODULE", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Inspect("QarLink_3K", c.className, c.inputs, [&](HWND d) {
            for (int id : {IDC_COM_PORT, IDC_ADDRESS, IDC_TEST, IDC_SLOT})
                EXPECT_FALSE(ui::Read(d, id).enabled) << id;
            EXPECT_TRUE(ui::Read(d, IDC_CHANNEL_NAME).exists);
        });
    }
}

} // namespace
