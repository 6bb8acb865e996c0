/*
 * Checks two things the dialog frame code does. CenterDialog places a dialog over its parent, or
 * over the screen, while keeping it on the screen. The code also sets up one dialog font for the
 * whole library from a template's font. Each test builds dialogs from its own templates with a
 * procedure that handles nothing, calls CenterDialog, and reads back window rectangles or the font
 * each control returns for WM_GETFONT. DeleteDialogFont hands the shared font back to the host,
 * which is checked by counting the host's live fonts.
 */
#include "host/dialog_frame.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

namespace {

// DLG_FRAME names a bold font and has one control of each kind the shared font treats differently.
// DLG_PLAIN has no font, and DLG_HUGE is larger than the screen.
constexpr const char* kTemplates = R"(
DIALOG DLG_FRAME 0 0 200 100
CAPTION "Frame"
FONT 8 700 "Face"
CONTROL 1 STATIC "Label" 0 0 10 10
CONTROL 2 BUTTON "Push" 0 0 10 10
CONTROL 3 BUTTON "Box" 0 0 10 10 BS_AUTOCHECKBOX
CONTROL 4 EDIT "" 0 0 10 10
CONTROL 5 LISTBOX "" 0 0 10 10
CONTROL 6 COMBOBOX "" 0 0 10 10 CBS_DROPDOWNLIST
END
DIALOG DLG_PLAIN 0 0 200 100
CAPTION "No font"
CONTROL 1 STATIC "Label" 0 0 10 10
END
DIALOG DLG_HUGE 0 0 1500 900
CAPTION "Huge"
END
)";

// Handles nothing, so only the dialog manager and CenterDialog act on these dialogs.
BOOL QuietProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

class DialogFrameTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        addTemplatesOnce(kTemplates);
    }
    HWND make(const char* name) {
        HWND d = CreateDialog(LibraryInstance, name, nullptr, QuietProc);
        EXPECT_NE(d, nullptr) << name;
        return d;
    }
    static HFONT fontOf(HWND w) {
        return reinterpret_cast<HFONT>(SendMessage(w, WM_GETFONT, 0, 0));
    }
};

// All the expected positions follow from the 200 x 100 size of DLG_PLAIN. Example: a parent at
// 800..1100 is centred on 950, which puts the left edge at 850; the right edge would then pass
// 1024, so the dialog is pulled back to 824.
TEST_F(DialogFrameTest, CentresOverTheParentAndKeepsOnTheScreen) {
    // The screen of the stand-in is 1024 x 768.
    const struct {
        const char* what;
        const char* dialog;
        bool parent;
        RECT parentRect;
        POINT expected;
    } cases[] = {
        {"over the parent's client area", "DLG_PLAIN", true, {100, 100, 500, 400}, {200, 200}},
        {"parent near the right edge", "DLG_PLAIN", true, {800, 100, 1100, 300}, {824, 150}},
        {"parent near the bottom", "DLG_PLAIN", true, {100, 700, 300, 800}, {100, 668}},
        // Screen positions pass as 16-bit words: a centre left of the screen wraps
        // round and the dialog ends at the right edge.
        {"parent off the left edge", "DLG_PLAIN", true, {-300, 0, 100, 100}, {824, 0}},
        {"no parent: the screen's middle", "DLG_PLAIN", false, {}, {412, 334}},
        {"larger than the screen starts at 0", "DLG_HUGE", false, {}, {0, 0}},
    };
    // Each case makes its own parent, when it uses one, and destroys both windows, so no placement
    // carries over to the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND parent = nullptr;
        if (c.parent) {
            parent = make("DLG_PLAIN");
            const RECT& r = c.parentRect;
            MoveWindow(parent, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        }
        HWND d = make(c.dialog);
        RECT before;
        GetWindowRect(d, &before);
        CenterDialog(d, parent);
        RECT after;
        GetWindowRect(d, &after);
        EXPECT_EQ(after.left, c.expected.x);
        EXPECT_EQ(after.top, c.expected.y);
        EXPECT_EQ(after.right - after.left, before.right - before.left) << "size unchanged";
        DestroyWindow(d);
        if (parent)
            DestroyWindow(parent);
    }
}

// A dialog without a font leaves the shared font unset. The first dialog with a font creates it at
// normal weight with the template's face name, and every later dialog reuses it.
TEST_F(DialogFrameTest, SharedFontIsNormalWeightAndSkipsEditsListsAndCombos) {
    HWND plain = make("DLG_PLAIN");
    CenterDialog(plain, nullptr);
    EXPECT_EQ(DialogFont(), nullptr) << "a dialog without a font makes none";
    EXPECT_EQ(fontOf(GetDlgItem(plain, 1)), nullptr) << "its controls get the system font";
    DestroyWindow(plain);

    HWND d = make("DLG_FRAME");
    // Taken before CenterDialog, so it is the font the template gave the dialog. Edit, list box
    // and combo box controls keep this font.
    HFONT own = fontOf(d);
    CenterDialog(d, nullptr);
    HFONT shared = DialogFont();
    ASSERT_NE(shared, nullptr) << "the next dialog tries again";
    LOGFONT lf{};
    ASSERT_TRUE(GetObject(shared, sizeof lf, &lf));
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_STREQ(lf.lfFaceName, "Face");
    for (int id : {1, 2, 3})
        EXPECT_EQ(fontOf(GetDlgItem(d, id)), shared) << id;
    for (int id : {4, 5, 6})
        EXPECT_EQ(fontOf(GetDlgItem(d, id)), own) << id;

    HWND again = make("DLG_FRAME");
    CenterDialog(again, nullptr);
    EXPECT_EQ(DialogFont(), shared) << "one font for the library";
    DestroyWindow(again);
    DestroyWindow(d);

    EXPECT_EQ(vnxhost::LiveStackedFonts(), 1);
    DeleteDialogFont();
    EXPECT_EQ(vnxhost::LiveStackedFonts(), 0) << "handed back to the host";
    EXPECT_EQ(DialogFont(), nullptr);
    // Calling it again with no font left must have no effect, since the fixture's TearDown calls
    // it once more.
    DeleteDialogFont();
}

} // namespace
