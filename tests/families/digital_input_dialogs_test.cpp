// The settings dialogs of the digital input types, driven by the scripted
// user in the plug-in as the host loads it under a Brand.
#include "framework/channel_bar.h"
#include "platform/window.h"
#include "tests/families/family_fixture.h"
#include "tests/support/channel_buttons.h"

#include <functional>

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

class DigitalInputDialogs : public FamilyTest {
  protected:
    // Opens the settings of a new module of `className` under `library`'s
    // Brand and runs `inspect` on the dialog; Cancel closes it.
    void Inspect(const char* library, const char* className, std::function<void(HWND)> inspect,
                 int outputs = 1) {
        // Resetting the host before loading lets one test call Inspect several times under
        // different libraries, as the Kr2061di test does with Plain_5K and then XX01_5K, without
        // the first plug-in's classes staying registered.
        vnxhost::Reset();
        Load(library);
        vnxhost::ModuleInstance* m = Create(className, outputs);
        // The script is queued before the settings message because the dialog runs inside that
        // message; its steps run in order, so `inspect` sees the open dialog and Cancel then
        // closes it.
        ui::Script({step::Inspect(std::move(inspect)), step::Cancel()});
        // The settings message is expected to answer 1 even though the dialog was cancelled.
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
    }
    // Reads at most 63 characters into the buffer, so a longer caption would compare truncated.
    static std::string Caption(HWND d) {
        char text[64] = "";
        GetWindowText(d, text, sizeof text);
        return text;
    }
};

TEST_F(DigitalInputDialogs, TheCaptionFollowsTheBrand) {
    struct Case {
        const char* library;
        const char* className;
        const char* caption;
    } cases[] = {
        {"Plain_5K", "KR2094I_MODULE", "XX02 Module KR-2094 (Digital Input)"},
        {"QarLink_5K", "I5094I_MODULE", "QARD-5094-I"},
        {"XX01_5K", "1045I_MODULE", "XX01-1045 Input"},
        {"XX04_5K", "ZELDI8_MODULE", "DE04 ZEL-DI8"},
        {"XX03_5K", "5052I_MODULE", "XX03-5052 Input"},
        {"Plain_5K", "KR2052I_MODULE", "XX02 Module KR-2052 (Digital Input)"},
        {"XX05_5K", "O2089_MODULE", "TVL-2089"},
        {"XX06_5K", "3049I_MODULE", "VA06-3049-I"},
        {"QarLink_5K", "I5038R_MODULE", "QARD-5038-I"},
        {"QarLink_5K", "I5028I_MODULE", "QARD-5028 Input"},
    };
    // Each case loads its own library afresh through Inspect, so the same class could be listed
    // under two Brands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Inspect(c.library, c.className, [&](HWND d) { EXPECT_EQ(Caption(d), c.caption); });
    }
}

TEST_F(DigitalInputDialogs, TheChannelBarHasTheTypesPositions) {
    struct Case {
        const char* library;
        const char* className;
        // Counts the controls created with ids 23002 upward, whether or not they are visible or
        // usable.
        int buttons;   // in the dialog
        // For example KR2089 has 16 buttons of which 15 are available, so button 15 exists but is
        // in the CHBTN_UNAVAILABLE state.
        int available; // of them, on the bar
    } cases[] = {
        {"QarLink_5K", "I5094I_MODULE", 7, 7}, {"QarLink_5K", "I5058I_MODULE", 4, 4},
        {"QarLink_5K", "5049-I-00", 14, 14},   {"Plain_5K", "KR2089_MODULE", 16, 15},
        {"Plain_5K", "KR2022_MODULE", 16, 16}, {"QarLink_5K", "I5038R_MODULE", 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Inspect(c.library, c.className, [&](HWND d) {
            for (int i = 0; i < 16; ++i) {
                // Only existence is checked here, not visibility; a button beyond `buttons` must
                // not exist at all.
                EXPECT_EQ(GetDlgItem(d, 23002 + i) != nullptr, i < c.buttons) << i;
                if (i < c.buttons) {
                    EXPECT_EQ(ButtonState(d, i) == CHBTN_UNAVAILABLE, i >= c.available) << i;
                }
            }
        });
    }
}

TEST_F(DigitalInputDialogs, Kr2061diShowsFourButtonsMovedRightUnderXX01) {
    RECT plainButton{}, plainLabel{};
    // The plain Brand's layout of the same type is read first as the reference that the XX01
    // layout is measured against.
    Inspect("Plain_5K", "KR2061I_MODULE", [&](HWND d) {
        GetWindowRect(GetDlgItem(d, 23002), &plainButton);
        GetWindowRect(GetDlgItem(d, 1700), &plainLabel);
    });
    RECT label{}, button{};
    Inspect("XX01_5K", "1061I_MODULE", [&](HWND d) {
        // The resource holds seven buttons and seven labels (ids 1700 upward); under XX01 only the
        // first four of each may be visible.
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(IsWindowVisible(GetDlgItem(d, 23002 + i)), i < 4) << i;
            EXPECT_EQ(IsWindowVisible(GetDlgItem(d, 1700 + i)), i < 4) << i;
        }
        GetWindowRect(GetDlgItem(d, 23002), &button);
        GetWindowRect(GetDlgItem(d, 1700), &label);
        EXPECT_EQ(ButtonState(d, 0), CHBTN_CURRENT);
    });
    // Screen rectangles are compared, so the 40-pixel shift holds only while the two dialogs open
    // at the same place.
    EXPECT_EQ(button.left - plainButton.left, 40);
    EXPECT_EQ(button.top, plainButton.top);
    EXPECT_EQ(label.left - plainLabel.left, 40) << "the label moved with its button";
    EXPECT_EQ(label.top, plainLabel.top);
}

} // namespace
