/*
 * Tests an emulation of Windows dialogs: parsing template text, modal and modeless dialogs driven
 * by a scripted user, standard control messages, integers read from a field, mouse messages to a
 * registered control class, painting, and the font a template names. Templates are registered
 * under one instance handle and opened by name. Dialog procedures push what they receive into
 * global vectors, and tests compare those with expected lists. A script is set before the blocking
 * modal call, whose loop takes its steps in order. DialogTest empties events and script around
 * each test.
 */
#include "platform/dialog.h"
#include "platform/dialog_template.h"
#include "platform/gdi.h"
#include "platform/testing_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui = plat::ui;

namespace {

// Instance handle used both to register the templates here and to open dialogs from them.
const auto kInst = reinterpret_cast<HINSTANCE>(0x5150);

// WS_GROUP on 101 and on 103 limits the radio group to 101 and 102, so clicking 102 unchecks 101.
// The DIALOG lines carry no style, hence no WS_VISIBLE, so a modeless DLG_SAMPLE starts hidden.
constexpr const char* kTemplates = R"(
# a dialog with one of every standard control
DIALOG DLG_SAMPLE 10 20 300 200
CAPTION "Sample"
FONT 8 700 "Sans"
CONTROL 100 EDIT "" 10 10 80 12 WS_TABSTOP
CONTROL 101 BUTTON "A" 10 30 50 12 BS_AUTORADIOBUTTON|WS_GROUP
CONTROL 102 BUTTON "B" 10 45 50 12 BS_AUTORADIOBUTTON
CONTROL 103 BUTTON "Box" 10 60 50 12 BS_AUTOCHECKBOX|WS_GROUP
CONTROL 104 COMBOBOX "" 10 80 80 60 CBS_DROPDOWNLIST
CONTROL 105 LISTBOX "" 100 80 80 60 LBS_NOTIFY
CONTROL 106 BUTTON "Nested" 100 10 50 14
CONTROL -1 STATIC "Label:" 200 10 50 12
CONTROL 1 BUTTON "OK" 200 170 40 14 BS_DEFPUSHBUTTON
CONTROL 2 BUTTON "Cancel" 250 170 40 14
END

DIALOG DLG_INNER 0 0 100 50
CAPTION "Inner \"quoted\""
CONTROL 1 BUTTON "OK" 10 10 40 14
END
)";

// What the dialog procedure was told, in order.
std::vector<std::string> g_events;

HWND g_innerOwner = nullptr;
// Starts true, so the nested test passes only if InnerProc saw its owner disabled.
bool g_ownerEnabledDuringInner = true;

// Procedure of DLG_INNER and of the small dialogs below. It records the parent at WM_INITDIALOG,
// ends the dialog with 7 on IDOK, and returns FALSE for everything else.
BOOL InnerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        g_innerOwner = GetParent(dlg);
        g_ownerEnabledDuringInner = g_innerOwner && IsWindowEnabled(g_innerOwner);
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        EndDialog(dlg, 7);
        return TRUE;
    }
    return FALSE;
}

// Logs each WM_COMMAND as "id:code" so tests can compare the exact order of notifications.
// WM_INITDIALOG logs the lParam given at creation and returns TRUE, so focus goes to the first tab
// stop.
BOOL SampleProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        g_events.push_back("init " + std::to_string(lParam));
        // Limits field 100 to five characters, which the seven scripted digits run into.
        SendDlgItemMessage(dlg, 100, EM_LIMITTEXT, 5, 0);
        // Both lists get indices 0 to 2, so any index from 3 up is out of range.
        for (const char* s : {"one", "two", "three"}) {
            SendDlgItemMessage(dlg, 104, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            SendDlgItemMessage(dlg, 105, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        }
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        g_events.push_back(std::to_string(id) + ":" + std::to_string(code));
        if (id == 103 && code == BN_CLICKED)
            g_events.push_back("box " + std::to_string(MessageBox(dlg, "Sure?", "Q", MB_YESNO)));
        // Opens DLG_INNER modally with this dialog as owner. The call returns only when the inner
        // dialog ends, and its result is then logged.
        if (id == 106) {
            INT_PTR r = DialogBox(kInst, "DLG_INNER", dlg, InnerProc);
            g_events.push_back("inner " + std::to_string(r));
        }
        if (id == IDOK || id == IDCANCEL)
            EndDialog(dlg, id == IDOK ? 42 : 0);
        return TRUE;
    }
    }
    return FALSE;
}

class DialogTest : public ::testing::Test {
  protected:
    // Runs once for the suite; the plain TESTs below register their own templates.
    static void SetUpTestSuite() { plat::AddDialogTemplates(kInst, kTemplates); }
    void SetUp() override {
        g_events.clear();
        ui::ClearScript();
    }
    void TearDown() override { ui::ClearScript(); }
};

// Parses without registering. Each control's style holds its listed flags plus WS_CHILD and
// WS_VISIBLE, and index 7 is the STATIC with id -1.
TEST(DialogTemplate, ParsesControlsAndReportsErrorsByLine) {
    std::vector<plat::DialogTemplate> dialogs;
    std::string error;
    ASSERT_TRUE(plat::ParseDialogTemplates(kTemplates, dialogs, &error)) << error;
    ASSERT_EQ(dialogs.size(), 2u);
    const auto& s = dialogs[0];
    EXPECT_EQ(s.name, "DLG_SAMPLE");
    EXPECT_EQ(s.caption, "Sample");
    EXPECT_EQ(s.fontWeight, 700);
    ASSERT_EQ(s.controls.size(), 10u);
    EXPECT_EQ(s.controls[1].style, BS_AUTORADIOBUTTON | WS_GROUP | WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(s.controls[7].id, -1);
    EXPECT_EQ(dialogs[1].caption, "Inner \"quoted\"");

    // The faults are three numbers where four are needed, an unknown flag, an unclosed quote, a
    // CONTROL outside any DIALOG, and a DIALOG without END, which no single line can be blamed
    // for.
    const struct {
        const char* text;
        const char* where;
    } bad[] = {
        {"DIALOG D 0 0 1\nEND\n", "line 1"},
        {"DIALOG D 0 0 1 1\nCONTROL 1 BUTTON \"x\" 0 0 1 1 BS_NOPE\nEND\n", "line 2"},
        {"DIALOG D 0 0 1 1\nCAPTION \"open\nEND\n", "line 2"},
        {"CONTROL 1 BUTTON \"x\" 0 0 1 1\n", "line 1"},
        {"DIALOG D 0 0 1 1\n", "missing END"},
    };
    for (const auto& b : bad) {
        std::vector<plat::DialogTemplate> out;
        EXPECT_FALSE(plat::ParseDialogTemplates(b.text, out, &error)) << b.text;
        EXPECT_NE(error.find(b.where), std::string::npos) << error;
    }
}

TEST_F(DialogTest, ModalDialogRunsTheScriptUntilEndDialog) {
    HWND seen = nullptr;
    // AnswerMessageBox precedes Click(103) because it answers the box that click opens; the answer
    // is logged as "box 7" since IDNO is 7. The final OK ends the dialog with 42.
    ui::Script({
        ui::step::Inspect([&](HWND d) {
            seen = d;
            EXPECT_EQ(ui::DialogName(d), "DLG_SAMPLE");
            auto edit = ui::Read(d, 100);
            EXPECT_TRUE(edit.focused) << "WM_INITDIALOG answered TRUE: focus to the first tab stop";
            EXPECT_NE(edit.font, nullptr) << "controls get the dialog's font";
            // An empty combo box has no selection and index 9 cannot be selected; list item 3 does
            // not exist.
            EXPECT_EQ(ui::Read(d, 104).selection, CB_ERR);
            EXPECT_EQ(SendDlgItemMessage(d, 104, CB_GETCURSEL, 0, 0), CB_ERR);
            EXPECT_EQ(SendDlgItemMessage(d, 104, CB_SETCURSEL, 9, 0), CB_ERR);
            EXPECT_EQ(SendDlgItemMessage(d, 105, LB_GETTEXTLEN, 3, 0), LB_ERR);
        }),
        ui::step::Type(100, "1234567"),
        ui::step::Click(102),
        ui::step::Pick(104, 2),
        ui::step::Pick(105, 1),
        ui::step::AnswerMessageBox(IDNO),
        ui::step::Click(103),
        ui::step::Inspect([](HWND d) {
            // Seven typed digits leave "12345", and clicking auto radio 102 took the check from
            // 101.
            EXPECT_EQ(ui::Read(d, 100).text, "12345") << "typing keeps the length limit";
            EXPECT_EQ(IsDlgButtonChecked(d, 102), BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(d, 101), BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(d, 103), BST_CHECKED);
            EXPECT_EQ(ui::Read(d, 104).text, "three");
            char text[8];
            // LB_GETTEXT returns the length 3 and copies "two" with its terminator.
            EXPECT_EQ(SendDlgItemMessage(d, 105, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 3);
            EXPECT_STREQ(text, "two");
        }),
        ui::step::OK(),
    });
    EXPECT_EQ(DialogBoxParam(kInst, "DLG_SAMPLE", nullptr, SampleProc, 5), 42);
    EXPECT_FALSE(IsWindow(seen)) << "a modal dialog is gone once it returns";
    // The message is built only on failure, when the log has an entry, so front() has one to
    // return.
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    // Typing changed the field; clicking a button took the focus from it first.
    const std::vector<std::string> expected = {
        "init 5",
        "100:256", // EN_SETFOCUS
        "100:768", // EN_CHANGE
        "100:512", // EN_KILLFOCUS before the click is reported
        "102:0",   // BN_CLICKED
        "104:3",   // CBN_SETFOCUS
        "104:1",   // CBN_SELCHANGE
        "104:4",   // CBN_KILLFOCUS
        "105:4",   // LBN_SETFOCUS
        "105:1",   // LBN_SELCHANGE
        "105:5",   // LBN_KILLFOCUS
        "103:0",   // BN_CLICKED, which asks
        "box 7",   // the scripted answer
        "1:0",     // Enter leaves the focus where it is
    };
    EXPECT_EQ(g_events, expected);
}

TEST_F(DialogTest, NestedDialogTakesTheFollowingStepsAndRefusalsAreLogged) {
    // The click on disabled 103 is refused and logged. Click(106) opens DLG_INNER, whose loop
    // takes the next step and ends it with 7. The second In step then meets DLG_SAMPLE and is
    // logged and skipped. With the script spent, Escape ends the dialog through IDCANCEL with 0.
    ui::Script({
        ui::step::Inspect([](HWND d) { EnableWindow(GetDlgItem(d, 103), FALSE); }),
        ui::step::Click(103),
        ui::step::Click(106),
        ui::step::In("DLG_INNER", ui::step::OK()),
        ui::step::In("DLG_INNER", ui::step::OK()),
    });
    EXPECT_EQ(DialogBox(kInst, "DLG_SAMPLE", nullptr, SampleProc), 0)
        << "the misplaced last step did nothing, the script ran out: Escape";
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), "inner 7"), g_events.end());
    EXPECT_NE(g_innerOwner, nullptr) << "a dialog's parent is its owner";
    EXPECT_FALSE(g_ownerEnabledDuringInner) << "the owner is disabled while a modal dialog runs";
    ASSERT_EQ(ui::Log().size(), 3u);
    EXPECT_NE(ui::Log()[0].find("disabled"), std::string::npos);
    EXPECT_NE(ui::Log()[1].find("came to DLG_SAMPLE"), std::string::npos);
    EXPECT_NE(ui::Log()[2].find("ran out"), std::string::npos);
}

TEST_F(DialogTest, MissingTemplateOrClassFails) {
    plat::AddDialogTemplates(kInst, "DIALOG DLG_BADCLASS 0 0 10 10\n"
                                    "CONTROL 5 NO:SUCHCLASS \"\" 0 0 1 1\nEND\n");
    // Neither an unregistered name nor a control of an unregistered class gives a dialog: both
    // calls return -1 and SampleProc logs nothing.
    EXPECT_EQ(DialogBox(kInst, "DLG_NONE", nullptr, SampleProc), -1);
    EXPECT_EQ(DialogBox(kInst, "DLG_BADCLASS", nullptr, SampleProc), -1);
    EXPECT_TRUE(g_events.empty()) << "no WM_INITDIALOG for a dialog that was not made";
}

TEST_F(DialogTest, ModelessDialogLivesUntilDestroyed) {
    // Returns at once, after WM_INITDIALOG has run with lParam 3.
    HWND d = CreateDialogParam(kInst, "DLG_SAMPLE", nullptr, SampleProc, 3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g_events.front(), "init 3");
    EXPECT_FALSE(ui::Click(d, 106)) << "hidden: the template has no WS_VISIBLE";
    ShowWindow(d, SW_SHOW);
    // Queued first because the click opens DLG_INNER modally and that loop takes the step.
    ui::Script({ui::step::OK()});
    EXPECT_TRUE(ui::Click(d, 106)) << "a modeless dialog can open a modal one";
    EXPECT_EQ(g_events.back(), "inner 7");

    // A modal dialog takes the focus from its owner's field and gives it back.
    ui::Type(d, 100, "x");
    // Typing gave field 100 the focus. The modal dialog owned by d must take the focus away on
    // opening and give it back on return, with nothing else logged.
    g_events.clear();
    ui::Script({ui::step::OK()});
    EXPECT_EQ(DialogBox(kInst, "DLG_INNER", d, InnerProc), 7);
    EXPECT_EQ(g_events, (std::vector<std::string>{"100:512", "100:256"}));
    EXPECT_TRUE(ui::Read(d, 100).focused);
    EXPECT_TRUE(IsWindowEnabled(d)) << "the owner is enabled again";
    EXPECT_TRUE(IsWindow(d));
    EXPECT_TRUE(DestroyWindow(d));
}

// Leading blanks are skipped. Signed "-7" returns the UINT of -7, while unsigned it fails.
// Trailing letters and empty text fail with 0. 4294967295 fits unsigned, while 2147483648 exceeds
// the signed maximum.
TEST(DialogItems, IntegerTextFollowsTheWindowsRules) {
    plat::AddDialogTemplates(kInst, "DIALOG DLG_INT 0 0 10 10\nCONTROL 1 EDIT \"\" 0 0 1 1\nEND\n");
    HWND d = CreateDialog(kInst, "DLG_INT", nullptr, InnerProc);
    const struct {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL ok;
    } cases[] = {
        {" 42", FALSE, 42, TRUE},       {"-7", TRUE, static_cast<UINT>(-7), TRUE},
        {"-7", FALSE, 0, FALSE},        {"12a", TRUE, 0, FALSE},
        {"", TRUE, 0, FALSE},           {"4294967295", FALSE, 4294967295u, TRUE},
        {"2147483648", TRUE, 0, FALSE},
    };
    char cls[8];
    // GetClassName returns the characters copied: 4 into 8 bytes, and 2 plus the terminator into 3
    // bytes.
    EXPECT_EQ(GetClassName(GetDlgItem(d, 1), cls, sizeof cls), 4);
    EXPECT_STREQ(cls, "EDIT");
    EXPECT_EQ(GetClassName(GetDlgItem(d, 1), cls, 3), 2);
    EXPECT_STREQ(cls, "ED");
    for (const auto& c : cases) {
        SetDlgItemText(d, 1, c.text);
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(d, 1, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    DestroyWindow(d);
}

// A control class of its own: logs mouse messages, takes the capture on a press.
std::vector<std::string> g_mouse;
// Names each mouse message and adds "+ctrl" when wParam holds MK_CONTROL, then "@" with the
// control id. Only a left press takes the capture, so a later left release comes here even over
// another window.
LRESULT MouseProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const char* name = nullptr;
    switch (msg) {
    case WM_LBUTTONDOWN:
        name = "down";
        SetCapture(wnd);
        break;
    case WM_LBUTTONUP:
        name = "up";
        break;
    case WM_LBUTTONDBLCLK:
        name = "dbl";
        break;
    case WM_RBUTTONDBLCLK:
        name = "rdbl";
        break;
    case WM_RBUTTONDOWN:
        name = "rdown";
        break;
    case WM_RBUTTONUP:
        name = "rup";
        break;
    // Copies a 22 by 30 area, the control's size in DLG_MOUSE, from the bitmap kept in
    // GWL_USERDATA. BeginPaint and EndPaint leave the window valid.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd, &ps);
        HDC mem = CreateCompatibleDC(dc);
        SelectObject(mem, reinterpret_cast<HBITMAP>(GetWindowLong(wnd, GWL_USERDATA)));
        BitBlt(dc, 0, 0, 22, 30, mem, 0, 0, SRCCOPY);
        DeleteDC(mem);
        EndPaint(wnd, &ps);
        return 0;
    }
    }
    if (name)
        g_mouse.push_back(std::string(name) + ((wParam & MK_CONTROL) ? "+ctrl" : "") + "@" +
                          std::to_string(GetDlgCtrlID(wnd)));
    return DefWindowProc(wnd, msg, wParam, lParam);
}

TEST(ScriptedMouse, DoubleClicksCaptureAndPainting) {
    // Same procedure under two names; only the CS_DBLCLKS class turns a second quick press into a
    // double-click message.
    for (auto [name, style] :
         {std::pair<const char*, UINT>{"T:DBL", CS_DBLCLKS}, {"T:PLAIN", 0u}}) {
        WNDCLASS wc{};
        wc.style = style;
        wc.lpfnWndProc = MouseProc;
        wc.hInstance = kInst;
        wc.lpszClassName = name;
        RegisterClass(&wc);
    }
    plat::AddDialogTemplates(kInst, "DIALOG DLG_MOUSE 0 0 200 100\n"
                                    "CONTROL 1 T:DBL \"\" 10 10 22 30\n"
                                    "CONTROL 2 T:PLAIN \"\" 40 10 22 30\nEND\n");
    HWND d = CreateDialog(kInst, "DLG_MOUSE", nullptr, InnerProc);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);

    ui::HoldCtrl(true);
    EXPECT_TRUE(ui::DoubleClick(d, 1));
    // Each left press took the capture, so it is released before the next control is clicked.
    ReleaseCapture();
    ui::HoldCtrl(false);
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0) << "released";
    EXPECT_TRUE(ui::DoubleClick(d, 2));
    ReleaseCapture();
    EXPECT_TRUE(ui::RightDoubleClick(d, 1));
    // Pressed on 1, released over 2: the release goes to the captured window.
    EXPECT_TRUE(ui::MouseDown(GetDlgItem(d, 1)));
    // Control 1 holds the capture, so the release over 2 is logged as "up@1".
    EXPECT_TRUE(ui::MouseUp(GetDlgItem(d, 2)));
    ReleaseCapture();
    const std::vector<std::string> expected = {
        "down+ctrl@1", "up+ctrl@1", "dbl+ctrl@1", "up+ctrl@1", // Windows' double-click
        "down@2",      "up@2",      "down@2",     "up@2",      // class without CS_DBLCLKS
        "rdown@1",     "rup@1",     "rdbl@1",     "rup@1",     "down@1", "up@1",
    };
    EXPECT_EQ(g_mouse, expected);

    HBITMAP bmp = CreateBitmap(22, 30, 1, 1, nullptr);
    HWND one = GetDlgItem(d, 1);
    SetWindowLong(one, GWL_USERDATA, reinterpret_cast<LONG>(bmp));
    plat::gdi::ClearDrawings();
    InvalidateRect(one, nullptr, FALSE);
    // Drawings were cleared first, so one recorded blit proves the second pass found nothing
    // invalid.
    ui::PaintPending();
    ui::PaintPending();
    ASSERT_EQ(plat::gdi::Drawings().size(), 1u) << "painted once, then valid";
    auto drawn = plat::gdi::LastDrawing(one);
    EXPECT_EQ(drawn.bitmap, bmp);
    EXPECT_EQ(drawn.width, 22);
    BITMAP info{};
    EXPECT_EQ(GetObject(bmp, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmHeight, 30);
    DeleteObject(bmp);
    DestroyWindow(d);
}

TEST(Fonts, DialogFontIsMadeFromTheTemplateAndReleasedWithIt) {
    // DLG_F must add exactly one live font, built from its FONT line, and destroying the dialog
    // must release it. DLG_NOFONT makes none, so WM_GETFONT returns 0.
    int before = plat::gdi::LiveFontCount();
    plat::AddDialogTemplates(kInst, "DIALOG DLG_F 0 0 10 10\nFONT 9 700 \"Face\"\n"
                                    "CONTROL 3 STATIC \"x\" 0 0 1 1\nEND\n"
                                    "DIALOG DLG_NOFONT 0 0 10 10\nEND\n");
    HWND d = CreateDialog(kInst, "DLG_F", nullptr, InnerProc);
    auto font = reinterpret_cast<HFONT>(SendMessage(d, WM_GETFONT, 0, 0));
    LOGFONT lf{};
    ASSERT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_STREQ(lf.lfFaceName, "Face");
    EXPECT_EQ(plat::gdi::LiveFontCount(), before + 1);
    DestroyWindow(d);
    EXPECT_EQ(plat::gdi::LiveFontCount(), before);
    HWND plain = CreateDialog(kInst, "DLG_NOFONT", nullptr, InnerProc);
    EXPECT_EQ(SendMessage(plain, WM_GETFONT, 0, 0), 0);
    DestroyWindow(plain);
}

} // namespace
