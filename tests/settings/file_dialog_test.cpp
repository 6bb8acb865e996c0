// The headless save-file dialog, answered by the scripted user.
#include "platform/file_dialog.h"
#include "platform/testing_ui.h"
#include "platform/ui.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace ui = plat::ui;

// Runs the headless GetSaveFileName against a scripted user in a fresh test folder, which TearDown
// removes along with the script and records. SetUp points the OPENFILENAME at a 256-byte buffer
// already holding the proposed name Logfile0.txt. It opens the dialog in that folder, given with a
// trailing slash, and asks before an existing file is overwritten.
class SaveFileDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::MakeTestFolder("savefile");
        dir = folder.string() + "/";
        testsupport::StartScriptedUser();
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = dir.c_str();
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN;
    }
    void TearDown() override {
        ui::ClearScript();
        ui::ClearRecords();
        fs::remove_all(folder);
    }
    fs::path folder;
    std::string dir;
    char file[256] = "Logfile0.txt";
    OPENFILENAME ofn{};
};

// OK returns the folder and name joined, with nFileOffset at the name. Cancel then returns false
// and leaves the script log empty.
TEST_F(SaveFileDialog, ProposedNameInTheInitialFolderOrCancel) {
    ui::Script({
        ui::step::Inspect([&](HWND d) {
            EXPECT_EQ(ui::DialogName(d), plat::kSaveFileDialogName);
            EXPECT_EQ(ui::Read(d, plat::kFileNameField).text, "Logfile0.txt");
            EXPECT_EQ(ui::Read(d, plat::kFolderLabel).text, dir);
        }),
        ui::step::OK(),
    });
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(std::string(file), dir + "Logfile0.txt");
    EXPECT_STREQ(file + ofn.nFileOffset, "Logfile0.txt");

    ui::Script({ui::step::Type(plat::kFileNameField, "other.txt"), ui::step::Cancel()});
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_TRUE(ui::Log().empty());
}

// The two answers are used in order. No keeps the dialog open after the first OK, and Yes lets the
// second OK return the existing file's path. The first of the two boxes says the file already
// exists.
TEST_F(SaveFileDialog, ExistingFileAsksBeforeItIsReplaced) {
    std::ofstream(folder / "taken.txt") << "x";
    ui::QueueMessageBoxAnswer(IDNO);
    ui::QueueMessageBoxAnswer(IDYES);
    ui::Script({
        ui::step::Type(plat::kFileNameField, "taken.txt"),
        ui::step::OK(), // No: the dialog stays
        ui::step::Inspect([](HWND d) { EXPECT_EQ(ui::DialogName(d), plat::kSaveFileDialogName); }),
        ui::step::OK(), // Yes
    });
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(std::string(file), (folder / "taken.txt").string());
    ASSERT_EQ(ui::MessageBoxes().size(), 2u);
    EXPECT_NE(ui::MessageBoxes()[0].text.find("already exists"), std::string::npos);
}

// An 8-byte buffer cannot take the folder and the name, so the call returns false and the buffer
// keeps what it held.
TEST_F(SaveFileDialog, PathLongerThanTheCallersRoomIsNotDelivered) {
    char small[8] = "a.txt";
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    ui::Script({ui::step::OK()});
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_STREQ(small, "a.txt");
}

} // namespace
