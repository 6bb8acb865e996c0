// The installer program end to end: it installs the built plug-ins, and the
// stand-in host started without plug-ins loads what the ini file enters.
#include "tests/installer/install_folders.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::BuiltPlugin;
using testsupport::ReadFile;

// Fixture that fills the base's `source` folder with the built plug-ins before each test and
// builds shell commands for the installer and for the host, with every output sent to a file under
// `folder` so the tests can read it back.
class InstallerProgram : public testsupport::InstallFolders {
  protected:
    void SetUp() override {
        InstallFolders::SetUp();
        // Each build is linked into `source` as QarLink_<build>.so (for example QarLink_24K.so),
        // the names the installer looks for; a test can delete one link to make the installer
        // fail.
        for (const char* build : {"5K", "3K", "24K"})
            fs::create_symlink(BuiltPlugin(build),
                               source / ("QarLink_" + std::string(build) + ".so"));
    }
    // The exit status of a shell command.
    static int run(const std::string& command) {
        // std::system returns a wait status, not the exit code; a command ended by a signal maps
        // to -1, which no test expects.
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The installer reads from `source`; its standard error overwrites err.txt on each run and its
    // standard output is thrown away.
    std::string setup(const std::string& args) {
        return std::string(VKOM_PROGRAM) + " --from " + source.string() + " " + args + " 2>" +
               (folder / "err.txt").string() + " >/dev/null";
    }
    // The host's standard output goes to `out` under `folder`, replacing that file; its standard
    // error is dropped.
    std::string vnxhost(const std::string& args, const char* out) {
        return std::string(VNXHOST_PROGRAM) + " --host-dir " + host.string() + " " + args +
               " 2>/dev/null >" + (folder / out).string();
    }
};

TEST_F(InstallerProgram, InstalledPluginsLoadWhenTheHostStarts) {
    ASSERT_EQ(run(setup((host / "Varnex.ini").string())), 0) << ReadFile(folder / "err.txt");
    // A run can succeed yet report on standard error that the help file was left out.
    EXPECT_NE(ReadFile(folder / "err.txt").find("Ombra1.hlp"), std::string::npos)
        << "says the help file was left out";

    ASSERT_EQ(run(vnxhost("classes", "installed.txt")), 0);
    ASSERT_EQ(run(vnxhost("classes " + BuiltPlugin("3K") + " " + BuiltPlugin("5K") + " " +
                              BuiltPlugin("24K"),
                          "named.txt")),
              0);
    // Without this check, two empty listings would also compare equal.
    EXPECT_FALSE(ReadFile(folder / "installed.txt").empty());
    // Listing what the ini entered must give exactly what naming the three built plug-ins gives.
    EXPECT_EQ(ReadFile(folder / "installed.txt"), ReadFile(folder / "named.txt"));

    ASSERT_EQ(run(vnxhost("menu", "menu.txt")), 0);
    const std::string menu = ReadFile(folder / "menu.txt");
    // The newlines on both sides make each driver match only a whole line of the menu.
    for (const char* driver : {"\nQAR-LINK-5K\n", "\nQAR-LINK-3K\n", "\nQAR-LINK-24K\n"})
        EXPECT_NE(menu.find(driver), std::string::npos) << driver << menu;
}

TEST_F(InstallerProgram, ExitStatusSaysWhetherItInstalled) {
    fs::remove(source / "QarLink_3K.so");
    EXPECT_EQ(run(setup((host / "Varnex.ini").string())), 1);
    EXPECT_NE(ReadFile(folder / "err.txt").find("QarLink_3K.so"), std::string::npos);
    // With one plug-in missing nothing is installed, so the partial-success message must not
    // appear.
    EXPECT_EQ(ReadFile(folder / "err.txt").find("installed without"), std::string::npos)
        << "nothing was installed, with or without the help file";
    // Without an ini file named, the dialog asks; nobody answers, so it is cancelled.
    EXPECT_EQ(run(setup("")), 1);
    EXPECT_NE(ReadFile(folder / "err.txt").find("cancelled"), std::string::npos);
    // Neither failed run may write anything into the host folder.
    EXPECT_TRUE(fs::is_empty(host));
}

// Help on standard output with status 0; a bad command line says what is
// wrong, with status 2, and installs nothing.
TEST_F(InstallerProgram, HelpAndABadCommandLine) {
    struct Case {
        const char* args;
        int status;
        const char* out; // where the text is looked for
        const char* says;
    };
    const Case cases[] = {
        {"--help", 0, "out.txt", "usage: VkomIniSetup"},
        {"--bogus", 2, "err.txt", "unknown option --bogus"},
        {"--from", 2, "err.txt", "--from wants a folder"},
        {"a.ini b.ini", 2, "err.txt", "one INI only, not a.ini and b.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Unlike setup(), standard output is kept in out.txt, since help text goes there.
        EXPECT_EQ(run(std::string(VKOM_PROGRAM) + " " + c.args + " >" +
                      (folder / "out.txt").string() + " 2>" + (folder / "err.txt").string()),
                  c.status);
        EXPECT_NE(ReadFile(folder / c.out).find(c.says), std::string::npos)
            << ReadFile(folder / c.out);
    }
    EXPECT_TRUE(fs::is_empty(host));
}

} // namespace
