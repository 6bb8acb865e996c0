/*
 * Checks the resource layer: text files registered under an instance handle are served through
 * LoadString, LoadMenu and LoadBitmap, and menus are checked through the text that plat::MenuTree
 * prints. The fixture registers the same four files before each test and removes them after, so
 * every test starts from the same set. String files hold id, tab and text lines with backslash
 * escapes. Menu files nest popups, items and separators by indentation. One test without the
 * fixture builds menus by hand and checks that removing a popup item keeps the popup while
 * deleting it destroys the popup.
 */
#include "platform/menu.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A fixed handle value that serves only as the key the fixture's files are registered under;
// 0x7200 below is a handle with no files.
HINSTANCE instance() {
    return reinterpret_cast<HINSTANCE>(0x7100);
}

class Resources : public ::testing::Test {
  protected:
    void SetUp() override {
        // a.str mixes a comment line, escapes and id 1300; b.str defines 1300 again with a CRLF
        // line end; the menu file sits under a directory part of its name.
        plat::AddResourceFiles(
            instance(), {
                            {"a.str", "# comment\n1000\tHelp.hlp\n1546\tStatus: "
                                      "OKAY\\n\\xAF\\xAF\\t|\\\\\n1300\tkept\n"},
                            {"b.str", "1300\tsecond\r\n"},
                            {"menus/DRV.menu",
                             "popup Driver\n  item 4991 &Ports\n  popup Sub\n    item 2950 I-5072\n"
                             "  separator\n  item 4992 Help\n"},
                            {"bitmaps.bitmaps", "KR2925I_ICO\n"},
                        });
    }
    // Removing every file of the instance undoes the a.str replacement made inside one test, so it
    // cannot reach the next test.
    void TearDown() override { plat::RemoveResourceFiles(instance()); }
};

// A file replaces the one of the same name whole; an id defined again in
// another file does not override it (the build refuses that).
TEST_F(Resources, StringTableWithEscapesAndOverrides) {
    char text[64];
    // The file's escapes are decoded before counting: "Status: OKAY" (12), a newline, two \xAF
    // bytes, a tab, "|" and one backslash from the doubled one make 18.
    EXPECT_EQ(LoadString(instance(), 1546, text, sizeof text), 18);
    EXPECT_STREQ(text, "Status: OKAY\n\xAF\xAF\t|\\");
    // With a 5-byte buffer, four characters and the terminator fit, so "Help.hlp" comes back as
    // "Help" and the count is 4, not the full length.
    EXPECT_EQ(LoadString(instance(), 1000, text, 5), 4);
    EXPECT_STREQ(text, "Help");
    // Id 1300 is defined in both a.str and b.str; "kept" shows that b.str's "second" does not
    // override it.
    LoadString(instance(), 1300, text, sizeof text);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(LoadString(instance(), 999, text, sizeof text), 0);
    EXPECT_EQ(LoadString(reinterpret_cast<HINSTANCE>(0x7200), 1000, text, sizeof text), 0);

    // Re-adding a.str replaces the whole file: its 1300 now reads "replaced", and 1546, which only
    // the old file held, is gone.
    plat::AddResourceFiles(instance(), {{"a.str", "1300\treplaced\n"}});
    LoadString(instance(), 1300, text, sizeof text);
    EXPECT_STREQ(text, "replaced");
    EXPECT_EQ(LoadString(instance(), 1546, text, sizeof text), 0) << "the old a.str is gone";
}

TEST_F(Resources, MenusByNameAndIndentation) {
    // The name is matched without case, so "drv" finds menus/DRV.menu.
    HMENU bar = LoadMenu(instance(), "drv");
    ASSERT_NE(bar, nullptr);
    // MenuTree indents two spaces per level, puts command ids in brackets, prints popups without
    // an id and separators as "----".
    EXPECT_EQ(plat::MenuTree(bar),
              "Driver\n  &Ports [4991]\n  Sub\n    I-5072 [2950]\n  ----\n  Help [4992]\n");
    char text[4];
    EXPECT_EQ(GetMenuString(bar, 0, text, sizeof text, MF_BYPOSITION), 3);
    EXPECT_STREQ(text, "Dri");
    char item[16];
    // MF_BYCOMMAND looks into nested popups: 2950 lies in Sub inside Driver, and "I-5072" is 6
    // characters long.
    EXPECT_EQ(GetMenuString(bar, 2950, item, sizeof item, MF_BYCOMMAND), 6)
        << "found inside the popups";
    HMENU popup = GetSubMenu(bar, 0);
    // Position 1 of Driver is the Sub popup, so it reports 0xFFFFFFFF instead of an id.
    EXPECT_EQ(GetMenuItemID(popup, 1), 0xFFFFFFFFu) << "a popup has no command id";

    HMENU main = CreateMenu();
    AppendMenu(main, MF_STRING, 1, "one");
    AppendMenu(main, MF_STRING, 2, "two");
    InsertMenu(main, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(popup), "Driver");
    // Position 99 lies past the end, so the item is appended; popup handle 0 prints as "(no
    // popup)".
    InsertMenu(main, 99, MF_BYPOSITION | MF_POPUP, 0, "placeholder");
    EXPECT_EQ(plat::MenuTree(main),
              "one [1]\nDriver\n  &Ports [4991]\n  Sub\n    I-5072 [2950]\n  ----\n"
              "  Help [4992]\ntwo [2]\nplaceholder (no popup)\n");
    EXPECT_TRUE(DestroyMenu(main));
    EXPECT_FALSE(IsMenu(popup)) << "popups go with their menu";
    EXPECT_EQ(LoadMenu(instance(), "missing"), nullptr);
}

TEST(Menus, RemoveKeepsThePopupDeleteDestroysIt) {
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 7, "seven");
    AppendMenu(sub, MF_STRING, 8, "eight");
    HMENU main = CreateMenu();
    AppendMenu(main, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "Sub");
    AppendMenu(main, MF_STRING, 1, "one");

    // Removal by command searches inside popups too, so id 7 is found in sub.
    EXPECT_TRUE(RemoveMenu(main, 7, MF_BYCOMMAND)) << "found inside the popup";
    EXPECT_FALSE(RemoveMenu(main, 7, MF_BYCOMMAND)) << "already gone";
    // Position 5 is past the two items, and a null menu fails as well.
    EXPECT_FALSE(DeleteMenu(main, 5, MF_BYPOSITION));
    EXPECT_FALSE(RemoveMenu(nullptr, 0, MF_BYPOSITION));
    EXPECT_EQ(plat::MenuTree(main), "Sub\n  eight [8]\none [1]\n");

    // Position 0 is the Sub popup item; removing it detaches sub without destroying it.
    EXPECT_TRUE(RemoveMenu(main, 0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub)) << "a removed popup lives on";
    AppendMenu(main, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "Sub");
    // After the re-append, Sub sits at position 1 behind "one".
    EXPECT_TRUE(DeleteMenu(main, 1, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub)) << "a deleted popup goes with its item";
    EXPECT_EQ(plat::MenuTree(main), "one [1]\n");
    DestroyMenu(main);
}

TEST_F(Resources, BitmapsAreMatchedWithoutCase) {
    // The name is matched without case; BitmapName then returns the spelling the file uses.
    HBITMAP bitmap = LoadBitmap(instance(), "KR2925i_ICO");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(plat::BitmapName(bitmap), "KR2925I_ICO");
    EXPECT_EQ(LoadBitmap(instance(), "KR2925_IN"), nullptr);
    // Of the four registered files, only menus/DRV.menu ends in ".menu".
    EXPECT_EQ(plat::FindResourceFiles(instance(), ".menu").size(), 1u);
}

} // namespace
