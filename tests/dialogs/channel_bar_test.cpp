/*
 * Drives the channel bar inside a dialog built from a test template and checks what the bar
 * reports to that dialog and how its buttons change state. BarDlgProc plays the settings dialog.
 * It logs each less/more command and each channel-button notification into g_reports, and applies
 * less/more by calling ChannelBarLessMore, so a count changes only when the dialog passes the
 * command back. The fixture's open sets ChannelBarState, then creates and shows the dialog, runs
 * InitChannelBar and clears the log, so each test sees only what its own presses produce. Button
 * states are read from each control's first window word and compared with the counts in
 * ChannelBarState and with the bitmaps the drawing layer recorded.
 */
#include "framework/channel_bar.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/testing_ui.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui = plat::ui;

namespace {

// A settings dialog's bar: less, more and ten channel buttons, of which the
// module may use fewer.
std::string barTemplate() {
    // The less/more buttons are given a size of 0 x 0 here; ButtonsDrawTheHostBitmapOfTheirState
    // shows that the bar gives them their own size regardless.
    std::string t = "DIALOG DLG_BAR 100 100 400 120\nCAPTION \"Bar\"\n"
                    "CONTROL 23000 ZOZ:CONTROLLESSMORE \"\" 10 60 0 0\n"
                    "CONTROL 23001 ZOZ:CONTROLLESSMORE \"\" 40 60 0 0\n";
    // Ten channel buttons are placed 24 units apart, so button i starts at 70 + 24 * i: button 0
    // at 70 and button 9 at 286.
    for (int i = 0; i < 10; ++i)
        t += "CONTROL " + std::to_string(23002 + i) + " ZOZ:CONTROLKANAL \"\" " +
             std::to_string(70 + 24 * i) + " 60 0 0\n";
    // A plain control outside the bar, used as a place to release the mouse or to move the capture
    // to.
    t += "CONTROL 500 STATIC \"elsewhere\" 10 10 50 12\nEND\n";
    return t;
}

// What the bar reported to its dialog, in order.
std::vector<std::string> g_reports;
// The bitmap the pressed less/more button last drew, taken as its command reaches the dialog. It
// proves the button is repainted up before the command is sent.
HBITMAP g_shownAtCommand = nullptr;

// Returns TRUE for every WM_COMMAND and for the four bar notifications, and FALSE for all other
// messages, so the default dialog handling deals with the rest.
BOOL BarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_CHBAR_LESS || LOWORD(wParam) == IDC_CHBAR_MORE) {
            g_reports.push_back(LOWORD(wParam) == IDC_CHBAR_LESS ? "less" : "more");
            // What the pressed button showed when its command arrived.
            g_shownAtCommand = plat::gdi::LastDrawing(GetDlgItem(dialog, LOWORD(wParam))).bitmap;
            // The bar itself only sends the command. The count changes here, through
            // ChannelBarLessMore, the way a real settings dialog applies it.
            ChannelBarLessMore(dialog, LOWORD(wParam));
        }
        return TRUE;
    // The four notifications carry the button's window in wParam and a number in lParam; both are
    // logged, as in "ldown 5 s3".
    case CHBAR_LDOWN:
    case CHBAR_LUP:
    case CHBAR_LDBLCLK:
    case CHBAR_RDBLCLK: {
        // Indexed by msg - CHBAR_LDOWN, so this table relies on the four messages being
        // consecutive in the order of the case labels.
        static const char* names[] = {"ldown", "lup", "ldbl", "rdbl"};
        // The button number is its control id minus IDC_CHBAR_FIRST, so channel button 5 is logged
        // as "5", and the lParam value follows after "s".
        g_reports.push_back(
            std::string(names[msg - CHBAR_LDOWN]) + " " +
            std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wParam)) - IDC_CHBAR_FIRST) + " s" +
            std::to_string(lParam));
        return TRUE;
    }
    }
    return FALSE;
}

// Each test keeps at most one open bar dialog in dialog_. A test that destroys it itself must set
// dialog_ back to null so that TearDown does not destroy it twice.
class ChannelBarTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        addTemplatesOnce(barTemplate());
        g_reports.clear();
    }
    // Destroys the dialog before the base TearDown, which unregisters the bar's window classes, so
    // that no bar button outlives its class.
    void TearDown() override {
        if (dialog_)
            DestroyWindow(dialog_);
        DialogFixture::TearDown();
    }

    // Opens the bar with the given counts, as a settings dialog does.
    void open(unsigned buttons, unsigned active, unsigned current) {
        // Set before the dialog exists because InitChannelBar reads these counts when it sets up
        // the buttons.
        ChannelBarState = {buttons, active, current};
        dialog_ = CreateDialog(LibraryInstance, "DLG_BAR", nullptr, BarDlgProc);
        ASSERT_NE(dialog_, nullptr);
        ShowWindow(dialog_, SW_SHOW);
        InitChannelBar(dialog_);
        // Clears whatever the set-up reported, so each test starts counting from its own input.
        g_reports.clear();
    }
    // The state of a bar button is the 16-bit word at offset 0 of its window extra bytes, which
    // the plug-in test shows the classes reserve.
    WORD state(int id) { return GetWindowWord(GetDlgItem(dialog_, id), 0); }
    WORD channel(int i) { return state(IDC_CHBAR_FIRST + i); }
    std::vector<WORD> channels(int n) {
        std::vector<WORD> s;
        for (int i = 0; i < n; ++i)
            s.push_back(channel(i));
        return s;
    }
    HWND item(int id) { return GetDlgItem(dialog_, id); }

    HWND dialog_ = nullptr;
};

// With all eight channels active and the last one current, less is usable and more is disabled
// because no channel is left to add.
TEST_F(ChannelBarTest, LessAndMoreSwitchChannelsAtTheEndOfTheRow) {
    open(8, 8, 7);
    EXPECT_EQ(state(IDC_CHBAR_LESS), LESSBTN_UP);
    EXPECT_EQ(state(IDC_CHBAR_MORE), MOREBTN_DISABLED);

    EXPECT_TRUE(ui::Click(dialog_, IDC_CHBAR_LESS));
    EXPECT_EQ(ChannelBarState.active, 7u);
    EXPECT_EQ(ChannelBarState.current, 6u) << "the current channel moves down with the end";
    // With active 7 and current 6, channels 0 to 5 read 2, channel 6 (the current one) reads 1,
    // and channel 7, now switched off, reads 3.
    EXPECT_EQ(channels(8), (std::vector<WORD>{2, 2, 2, 2, 2, 2, 1, 3}));
    EXPECT_EQ(state(IDC_CHBAR_MORE), MOREBTN_UP);

    for (int i = 0; i < 5; ++i)
        ui::Click(dialog_, IDC_CHBAR_LESS);
    EXPECT_EQ(ChannelBarState.active, 2u);
    ui::Click(dialog_, IDC_CHBAR_LESS);
    EXPECT_EQ(ChannelBarState.active, 1u);
    EXPECT_EQ(state(IDC_CHBAR_LESS), LESSBTN_DISABLED);
    g_reports.clear();
    // At one active channel the less button is disabled. A press on it must send no command and
    // must leave no mouse capture behind.
    ui::Click(dialog_, IDC_CHBAR_LESS);
    EXPECT_TRUE(g_reports.empty()) << "a disabled less button ignores presses";
    EXPECT_EQ(GetCapture(), nullptr);

    ui::Click(dialog_, IDC_CHBAR_MORE);
    EXPECT_EQ(ChannelBarState.active, 2u);
    EXPECT_EQ(state(IDC_CHBAR_LESS), LESSBTN_UP);
    // The current channel followed the end down to channel 0, so with two active the first three
    // buttons read current, active and off.
    EXPECT_EQ(channels(3), (std::vector<WORD>{1, 2, 3}));
}

// The command is sent on button release and only while that button holds the capture it took on
// the press. The release position does not matter.
TEST_F(ChannelBarTest, LessMoreButtonReportsOnReleaseOnlyWhileItHoldsTheCapture) {
    open(8, 4, 0);
    HWND more = item(IDC_CHBAR_MORE);
    ASSERT_TRUE(ui::MouseDown(more));
    EXPECT_EQ(state(IDC_CHBAR_MORE), MOREBTN_PRESSED);
    EXPECT_EQ(plat::gdi::LastDrawing(more).bitmap, HostVars.hBitLessMore[MOREBTN_PRESSED])
        << "painted at once";
    EXPECT_EQ(GetCapture(), more);
    EXPECT_TRUE(g_reports.empty()) << "nothing happens on the press";
    // Released over another control: the command is sent all the same.
    ui::MouseUp(item(500));
    EXPECT_EQ(g_reports, std::vector<std::string>{"more"});
    EXPECT_EQ(state(IDC_CHBAR_MORE), MOREBTN_UP);
    EXPECT_EQ(g_shownAtCommand, HostVars.hBitLessMore[MOREBTN_UP])
        << "the button is painted up before its command goes out";
    EXPECT_EQ(GetCapture(), nullptr);

    // A release that did not start with a press on the button does nothing.
    g_reports.clear();
    // A release with no capture, and then one while another window holds the capture, must both be
    // ignored. Only the earlier command counted, taking active from 4 to 5.
    ui::MouseUp(more);
    SetCapture(item(500));
    ui::MouseUp(more);
    ReleaseCapture();
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(ChannelBarState.active, 5u);
}

// A Ctrl double-click sends "more" or "less" commands through the dialog one at a time until the
// clicked channel is reached. A plain double-click is only reported. Right double-clicks report
// just the double-click itself.
TEST_F(ChannelBarTest, DoubleClicksOnChannelButtons) {
    struct Case {
        const char* what;
        bool ctrl, right, running;
        int button;
        unsigned activeBefore, activeAfter;
        std::vector<std::string> reports;
    };
    // For example, Ctrl plus a left double-click on button 5 with 2 active sends four "more"
    // commands (2 to 6). The button's reported number then changes from s3 to s2, because it has
    // become active.
    const std::vector<Case> cases = {
        {"ctrl left on 5 switches on up to 5",
         true,
         false,
         false,
         5,
         2,
         6,
         {"ldown 5 s3", "lup 5 s3", "more", "more", "more", "more", "ldbl 5 s2", "lup 5 s2"}},
        {"plain left only reports",
         false,
         false,
         false,
         5,
         2,
         2,
         {"ldown 5 s3", "lup 5 s3", "ldbl 5 s3", "lup 5 s3"}},
        {"ctrl right on 0 steps down to one",
         true,
         true,
         false,
         0,
         4,
         1,
         {"less", "less", "less", "rdbl 0 s1"}},
        {"ctrl right on 3 with six active",
         true,
         true,
         false,
         3,
         6,
         3,
         {"less", "less", "less", "rdbl 3 s3"}},
        {"plain right only reports", false, true, false, 3, 6, 6, {"rdbl 3 s2"}},
        {"ctrl left beyond the module's channels stops at the last",
         true,
         false,
         false,
         9,
         2,
         8,
         {"ldown 9 s0", "lup 9 s0", "more", "more", "more", "more", "more", "more", "ldbl 9 s0",
          "lup 9 s0"}},
        {"running: double-clicks do nothing",
         true,
         false,
         true,
         5,
         2,
         2,
         {"ldown 5 s3", "lup 5 s3", "lup 5 s3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before open because the bar reads the running flag when it is initialised.
        bExperimentIsRunning = c.running ? 1 : 0;
        open(8, c.activeBefore, 0);
        ui::HoldCtrl(c.ctrl);
        int id = IDC_CHBAR_FIRST + c.button;
        // A Ctrl right double-click on button k with more than k active takes the count down to k,
        // but not below one: on button 3 it goes 6 to 3, and on button 0 it goes 4 to 1.
        EXPECT_TRUE(c.right ? ui::RightDoubleClick(dialog_, id) : ui::DoubleClick(dialog_, id));
        ui::HoldCtrl(false);
        EXPECT_EQ(ChannelBarState.active, c.activeAfter);
        EXPECT_EQ(g_reports, c.reports);
        // Each case opens a fresh dialog, so the previous one is destroyed here and dialog_ is
        // cleared so TearDown does not destroy it again.
        DestroyWindow(dialog_);
        dialog_ = nullptr;
    }
    // Reset here so that the last case's running flag cannot affect later tests.
    bExperimentIsRunning = 0;
}

// A Ctrl double-click on more fills every channel the module has. On less, a left double-click
// goes down to one channel and a right double-click removes just one.
TEST_F(ChannelBarTest, CtrlDoubleClicksOnLessAndMoreGoToTheEnds) {
    open(8, 3, 0);
    ui::HoldCtrl(true);
    ui::DoubleClick(dialog_, IDC_CHBAR_MORE);
    EXPECT_EQ(ChannelBarState.active, 8u);
    EXPECT_EQ(state(IDC_CHBAR_MORE), MOREBTN_DISABLED);
    ui::RightDoubleClick(dialog_, IDC_CHBAR_LESS);
    EXPECT_EQ(ChannelBarState.active, 7u) << "right: one channel fewer";
    ui::DoubleClick(dialog_, IDC_CHBAR_LESS);
    EXPECT_EQ(ChannelBarState.active, 1u);
    ui::HoldCtrl(false);
    g_reports.clear();
    // With Ctrl released, the two presses of a double-click each count as a press, so two "more"
    // commands arrive.
    ui::DoubleClick(dialog_, IDC_CHBAR_MORE);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"more", "more"}))
        << "without Ctrl the double-click is a second press";
}

TEST_F(ChannelBarTest, RunningExperimentDisablesLessAndMore) {
    bExperimentIsRunning = 1;
    open(8, 4, 0);
    // Cleared right after open: the buttons stay disabled because the running state is applied
    // when the bar is initialised.
    bExperimentIsRunning = 0;
    EXPECT_EQ(state(IDC_CHBAR_LESS), LESSBTN_DISABLED);
    EXPECT_EQ(state(IDC_CHBAR_MORE), MOREBTN_DISABLED);
    ui::Click(dialog_, IDC_CHBAR_MORE);
    ui::Click(dialog_, IDC_CHBAR_LESS);
    EXPECT_TRUE(g_reports.empty());
}

// ChannelBarSelect moves the current channel. With 3 active and current 1, selecting button 2
// gives the states 2, 2, 1, 3.
TEST_F(ChannelBarTest, ButtonsDrawTheHostBitmapOfTheirState) {
    open(8, 3, 1);
    ChannelBarSelect(dialog_, item(IDC_CHBAR_FIRST + 2));
    EXPECT_EQ(channels(4), (std::vector<WORD>{2, 2, 1, 3}));
    ui::PaintPending();
    for (int i = 0; i < 4; ++i) {
        auto drawn = plat::gdi::LastDrawing(item(IDC_CHBAR_FIRST + i));
        // Each channel button draws the host bitmap indexed by its own state word, at 22 x 30
        // pixels.
        EXPECT_EQ(drawn.bitmap, HostVars.hBitChannel[channel(i)]) << i;
        EXPECT_EQ(drawn.width, 22);
        EXPECT_EQ(drawn.height, 30);
    }
    EXPECT_EQ(plat::gdi::LastDrawing(item(IDC_CHBAR_MORE)).bitmap,
              HostVars.hBitLessMore[MOREBTN_UP]);
    RECT r;
    GetClientRect(item(IDC_CHBAR_MORE), &r);
    EXPECT_EQ(r.right, 24) << "a less/more button is 24 x 32 whatever the template says";
    EXPECT_EQ(r.bottom, 32);

    // A state the host has no bitmap for draws nothing.
    plat::gdi::ClearDrawings();
    // CHBAR_SETSTATE sets the state from wParam directly. For a state with no host bitmap, nothing
    // is drawn.
    SendMessage(item(IDC_CHBAR_FIRST), CHBAR_SETSTATE, 9, 0);
    ui::PaintPending();
    EXPECT_EQ(plat::gdi::LastDrawing(item(IDC_CHBAR_FIRST)).bitmap, nullptr);
}

} // namespace
