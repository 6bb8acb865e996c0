// The installer driven in-process: the file-open dialog answered by the
// scripted user, stand-in files as the installation folder's content.
#include "installer/install.h"
#include "platform/file_dialog.h"
#include "platform/window.h"
#include "tests/installer/install_folders.h"
#include "tests/support/scripted_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace ui = plat::ui;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Tests InstallDrivers run in-process: it copies the plug-ins and help file from the installation
// folder into the host folder and writes DLL entries into the [Extend] section of the host's ini
// file. That ini file is either given directly or chosen in an open-file dialog answered by the
// scripted user. Each source file holds its name plus a version tag, so expectInstalledIn can tell
// which copy arrived. contentOf takes a snapshot of a folder to show that cancelling or failing
// leaves it as it was. kEntries is the [Extend] text a fresh install writes, in that order.
constexpr const char* kEntries = "DLL8=QarLink_3K.so\nDLL7=QarLink_5K.so\nDLL6=QarLink_24K.so\n";
const std::vector<std::string> kInstalledNames = {"QarLink_5K.so", "QarLink_3K.so",
                                                  "QarLink_24K.so", "Ombra1.hlp"};

class Installer : public testsupport::InstallFolders {
  protected:
    // The scripted user is started after the source folder is filled and before any test lets the
    // installer open its dialog.
    void SetUp() override {
        InstallFolders::SetUp();
        fillSource("v1");
        testsupport::StartScriptedUser();
    }
    void TearDown() override {
        testsupport::FinishScriptedUser();
        ui::ClearRecords();
        InstallFolders::TearDown();
    }
    void fillSource(const std::string& version) {
        for (const std::string& name : kInstalledNames)
            WriteFile(source / name, name + " " + version);
    }
    // Passing the ini path means no dialog is shown; the host folder is given with a trailing
    // slash.
    vkom::Result install(const fs::path& ini) {
        return vkom::InstallDrivers({source.string(), ini.string(), host.string() + "/"});
    }
    // Types the path into the file name field and presses OK; no ini path is passed, so the
    // installer shows the dialog.
    vkom::Result installThroughDialog(const fs::path& typed) {
        ui::Script({ui::step::Type(plat::kFileNameField, typed.string()), ui::step::OK()});
        return vkom::InstallDrivers({source.string(), std::nullopt, host.string() + "/"});
    }
    // Every file under the folder with its content.
    static std::map<std::string, std::string> contentOf(const fs::path& root) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            files[fs::relative(entry.path(), root).string()] =
                entry.is_regular_file() ? ReadFile(entry.path()) : "(folder)";
        return files;
    }
    void expectInstalledIn(const fs::path& target, const std::string& version) {
        for (const std::string& name : kInstalledNames)
            EXPECT_EQ(ReadFile(target / name), name + " " + version) << name;
    }
};

TEST_F(Installer, DialogChoiceInstallsIntoAFreshHostFolder) {
    // The dialog opens with Varnex.ini as both the file name and the filter (control 1089), in the
    // host folder.
    ui::Script({
        ui::step::Inspect([&](HWND d) {
            EXPECT_EQ(ui::DialogName(d), plat::kOpenFileDialogName);
            char caption[128] = "";
            GetWindowText(d, caption, sizeof caption);
            EXPECT_STREQ(caption,
                         "Please select the \"Varnex.ini\"  in Varnex directory ...      ");
            EXPECT_EQ(ui::Read(d, plat::kFileNameField).text, "Varnex.ini");
            EXPECT_EQ(ui::Read(d, plat::kFolderLabel).text, host.string() + "/");
            EXPECT_EQ(ui::Read(d, 1089).text, "Varnex.ini") << "the filter";
        }),
        ui::step::OK(),
    });
    vkom::Result result =
        vkom::InstallDrivers({source.string(), std::nullopt, host.string() + "/"});

    ASSERT_EQ(result.outcome, vkom::Outcome::Installed) << result.error;
    expectInstalledIn(host, "v1");
    EXPECT_EQ(ReadFile(host / "Varnex.ini"), std::string("[Extend]\n") + kEntries);
    // Five entries: the four copied files plus the ini file.
    EXPECT_EQ(contentOf(host).size(), 5u) << "nothing else left beside the host";
    EXPECT_TRUE(ui::MessageBoxes().empty());
}

TEST_F(Installer, HostFolderIsTheChosenPathsFolderPart) {
    struct Case {
        const char* name;
        fs::path ini;
        fs::path target;
    };
    // A folder named Varnex.ini becomes the host folder, and a file named in different capitals is
    // still accepted; in both cases the entries go into the chosen file.
    const Case cases[] = {
        {"a folder named Varnex.ini", host / "Varnex.ini" / "Varnex.ini", host / "Varnex.ini"},
        {"a file spelled otherwise", host / "VARNEX.INI", host},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.target);
        vkom::Result result = installThroughDialog(c.ini);
        ASSERT_EQ(result.outcome, vkom::Outcome::Installed) << result.error;
        expectInstalledIn(c.target, "v1");
        EXPECT_EQ(ReadFile(c.ini), std::string("[Extend]\n") + kEntries);
    }
}

TEST_F(Installer, CancelChangesNothing) {
    // An existing ini file must be left byte for byte, with no files copied and no message box.
    WriteFile(host / "Varnex.ini", "[Extend]\nDLL1=Other.so\n");
    const auto before = contentOf(host);
    ui::Script({ui::step::Cancel()});
    vkom::Result result =
        vkom::InstallDrivers({source.string(), std::nullopt, host.string() + "/"});
    EXPECT_EQ(result.outcome, vkom::Outcome::Cancelled);
    EXPECT_EQ(contentOf(host), before);
    EXPECT_TRUE(ui::MessageBoxes().empty());
}

// Each failure reports itself, keeps no copy and leaves the ini file as it was.
// The message box names the host's ini file, or the installation folder when
// that lacked what is copied. The tests run as root, so each fault is one
// that stops root too.
TEST_F(Installer, FailureInstallsNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        fs::path ini;
        const char* error;
        // This default text is for ini-file problems; the two cases with missing source files
        // replace it with a message naming the installation folder.
        std::string box = "Driver cannt find the Varnex.ini .Please modify the file in correct "
                          "directory by manual";
    };
    // The start of a program file, which the entries would otherwise be appended to.
    const std::string program = "\x7F" + std::string("ELF") + std::string(4, '\0') + "[Extend]\n";
    // In the program case, the first zero byte comes after four other bytes, at index 4, and is
    // reported as position 5, so positions count from one.
    const Case cases[] = {
        {"a missing plug-in", [&] { fs::remove(source / "QarLink_24K.so"); }, host / "Varnex.ini",
         "missing source",
         "Driver cannot find QarLink_24K.so in " + source.string() +
             ", the folder the drivers are copied from."},
        {"a missing installation folder", [&] { fs::remove_all(source); }, host / "Varnex.ini",
         "missing source",
         "Driver cannot find the folder " + source.string() + " that the drivers are copied from."},
        {"a destination folder that is a file", [&] { WriteFile(host / "file", "x"); },
         host / "file" / "Varnex.ini", "/file is not a folder"},
        {"a host folder that is not there", [] {}, host / "gone" / "Varnex.ini",
         "/gone does not exist"},
        {"a folder in place of a destination", [&] { fs::create_directory(host / "Ombra1.hlp"); },
         host / "Varnex.ini", "it is a folder"},
        {"a folder in place of the ini file", [&] { fs::create_directory(host / "Varnex.ini"); },
         host / "Varnex.ini", "Varnex.ini is a folder, not the ini file"},
        {"the host's program chosen in place of its ini file",
         [&] { WriteFile(host / "Varnex", program); }, host / "Varnex",
         "Varnex holds binary data (the byte 0x00 at position 5); nothing was written to it"},
        {"a FIFO as the ini file", [&] { mkfifo((host / "Varnex.ini").c_str(), 0600); },
         host / "Varnex.ini", "Varnex.ini is a FIFO (a named pipe), not a file; nothing was"},
        {"a link to nothing as the ini file",
         [&] { fs::create_symlink("gone.ini", host / "Varnex.ini"); }, host / "Varnex.ini",
         "Varnex.ini is a link to gone.ini, which does not exist; nothing was written to it"},
        // The copy would replace it, and the entries with it.
        {"a plug-in it copies chosen as the ini file", [] {}, host / "QarLink_3K.so",
         "QarLink_3K.so is one of the files the installer copies, not the host's ini file"},
        {"the plug-in there before chosen as the ini file", [] {}, host / "QarLink_5K.so",
         "QarLink_5K.so is one of the files the installer copies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(host);
        fs::create_directories(host);
        fs::create_directories(source);
        fillSource("v1");
        // Every case starts with an older plug-in already in the host folder, so the snapshot
        // shows it was neither replaced nor removed.
        WriteFile(host / "QarLink_5K.so", "an older one");
        c.arrange();
        // symlink_status treats a link to nothing as present, so the dangling-link case keeps its
        // link and gets no ini file written over it.
        if (c.ini.parent_path() == host && !fs::exists(fs::symlink_status(c.ini)))
            WriteFile(c.ini, "[Extend]\nDLL1=Other.so\n");
        // The snapshot is taken after the case's setup, so only the installer's own changes can
        // make it differ.
        const auto before = contentOf(host);
        ui::ClearRecords();

        alarm(60); // a FIFO that were opened would hold the test for ever
        vkom::Result result = install(c.ini);
        alarm(0);

        EXPECT_EQ(result.outcome, vkom::Outcome::Failed);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_EQ(contentOf(host), before);
        ASSERT_EQ(ui::MessageBoxes().size(), 1u);
        EXPECT_EQ(ui::MessageBoxes()[0].text, c.box);
        EXPECT_EQ(ui::MessageBoxes()[0].caption, "Fatal Error!!");
        EXPECT_EQ(ui::MessageBoxes()[0].type, 48u);
    }
}

// A missing help file does not stop the install; it is skipped and reported only as a note.
TEST_F(Installer, HelpFileIsInstalledWhenThereIsOne) {
    fs::remove(source / "Ombra1.hlp");
    vkom::Result result = install(host / "Varnex.ini");
    ASSERT_EQ(result.outcome, vkom::Outcome::Installed) << result.error;
    EXPECT_FALSE(fs::exists(host / "Ombra1.hlp"));
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("Ombra1.hlp"), std::string::npos);
}

TEST_F(Installer, KeepsTheIniFilesOtherEntriesAndSections) {
    // The DLL7 entry already present is replaced where it stands, DLL8 and DLL6 are added after
    // DLL7, and the other sections and the blank lines between them stay as they were.
    WriteFile(host / "Varnex.ini",
              "[Options]\nX=1\n\n[Extend]\nDLL1=Other.so\nDLL7=Old.so\n\n[Last]\nY=2\n");
    ASSERT_EQ(install(host / "Varnex.ini").outcome, vkom::Outcome::Installed);
    EXPECT_EQ(ReadFile(host / "Varnex.ini"), "[Options]\nX=1\n\n[Extend]\nDLL1=Other.so\n"
                                             "DLL7=QarLink_5K.so\nDLL8=QarLink_3K.so\n"
                                             "DLL6=QarLink_24K.so\n\n[Last]\nY=2\n");
}

// A second install writes the v2 copies over the first ones and leaves the [Extend] entries as a
// single set, not doubled.
TEST_F(Installer, SecondInstallReplacesTheFirst) {
    ASSERT_EQ(install(host / "Varnex.ini").outcome, vkom::Outcome::Installed);
    fillSource("v2");
    vkom::Result result = install(host / "Varnex.ini");
    ASSERT_EQ(result.outcome, vkom::Outcome::Installed) << result.error;
    expectInstalledIn(host, "v2");
    EXPECT_EQ(ReadFile(host / "Varnex.ini"), std::string("[Extend]\n") + kEntries);
    EXPECT_EQ(contentOf(host).size(), 5u);
}

} // namespace
