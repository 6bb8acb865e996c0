// The built plug-ins with their settings file: time-out at unload, the shared
// file across builds, and the vnxhost program's port commands.
#include "platform/testing_ui.h"
#include "platform/ui.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
namespace ui = plat::ui;
namespace step = plat::ui::step;

// The menu command that opens the plug-in's port dialog, given as the number 4991 to the vnxhost
// program further down. kList is the port list control inside that dialog.
constexpr int kPortDialog = 4991;
constexpr int kList = 1043;

using testsupport::BuiltPlugin;

// Each test gets a fresh folder, made the host's folder before the host is reset. The settings
// files the plug-ins read and write therefore land there. TearDown undoes this in reverse order
// and removes the folder last.
class PluginSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::MakeTestFolder("plugin-settings");
        vnxhost::SetHostFolder(folder.string());
        vnxhost::Reset();
        testsupport::StartScriptedUser();
    }
    void TearDown() override {
        testsupport::FinishScriptedUser();
        vnxhost::Reset();
        fs::remove_all(folder);
    }
    // Copies the named build into the test folder under a chosen library name and returns the path
    // for LoadPlugin. The same 5K build named XX04drv.so reads XX04.ini and defaults to 100 ms, so
    // the file name picks the brand.
    std::string copyAs(const std::string& name, const char* build) {
        return testsupport::CopyPlugin(build, folder / name);
    }
    void write(const std::string& name, const std::string& text) {
        testsupport::WriteFile(folder / name, text);
    }
    std::string read(const std::string& name) { return testsupport::ReadFile(folder / name); }
    // The list lines of the plug-in's port dialog, closed with OK or Cancel.
    std::vector<std::string> portLines(bool ok) {
        // The Inspect step fills lines by reference while the dialog runs, so the script must be
        // queued before RunMenuCommand. The vector holds the items only once the command returns.
        std::vector<std::string> lines;
        ui::Script({step::Inspect([&](HWND d) { lines = ui::Read(d, kList).items; }),
                    ok ? step::OK() : step::Cancel()});
        EXPECT_TRUE(vnxhost::RunMenuCommand(kPortDialog));
        return lines;
    }
    // Runs the vnxhost program through the shell, pointed at the test folder. Both output streams
    // go to out.txt, which is read and then deleted. The status check fails, showing the command,
    // if the program ends by a signal or with any other exit code.
    std::string run(const std::string& args, int exitStatus = 0) {
        fs::path out = folder / "out.txt";
        std::string command = std::string(VNXHOST_PROGRAM) + " --host-dir " + folder.string() +
                              " " + args + " > " + out.string() + " 2>&1";
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitStatus) << command;
        std::string text = read("out.txt");
        fs::remove(out);
        return text;
    }
    fs::path folder;
};

// The default is 1500 for the QarLink name and 100 for the XX04 name. A time-out already in the
// file, such as 250, is written back unchanged. Both files are removed at the start of each case,
// so no case sees another's output.
TEST_F(PluginSettings, BusyTimeOutWrittenAtUnload) {
    const struct {
        const char* library;
        const char* ini;
        const char* before; // null: no file
        const char* value;
    } cases[] = {
        {"QarLink_5K.so", "XX02.ini", nullptr, "BusyTimeOut=1500"},
        {"XX04drv.so", "XX04.ini", nullptr, "BusyTimeOut=100"},
        {"QarLink_5K.so", "XX02.ini", "[Settings]\r\nBusyTimeOut=250\r\n", "BusyTimeOut=250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        fs::remove(folder / "XX02.ini");
        fs::remove(folder / "XX04.ini");
        if (c.before)
            write(c.ini, c.before);
        vnxhost::Plugin* plugin = vnxhost::LoadPlugin(copyAs(c.library, "5K"));
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->setupResult, 1);
        // Right after load, with no file before, the key must still be absent, because the
        // time-out is only written when the plug-in unloads.
        if (!c.before) {
            EXPECT_EQ(read(c.ini).find("BusyTimeOut"), std::string::npos) << "written at unload";
        }
        EXPECT_EQ(vnxhost::UnloadPlugin(plugin), 1);
        EXPECT_NE(read(c.ini).find(std::string("[Settings]")), std::string::npos);
        EXPECT_NE(read(c.ini).find(c.value), std::string::npos) << read(c.ini);
    }
}

// The 24K build's 115200 baud survives the 5K build rewriting the shared file.
TEST_F(PluginSettings, SeventhRateSharedAcrossBuilds) {
    // COM2 holds rate index 6 and COM5 index 9. The 24K build has seven rates, so index 9 is
    // clamped to 6 and both ports show 115200.
    write("XX02.ini", "[Com Ports]\r\nNumComPorts=2\r\nComPort#0=2,6,8,1,0,1\r\n"
                      "ComPort#1=5,9,8,1,0,1\r\n");
    ASSERT_NE(vnxhost::LoadPlugin(BuiltPlugin("24K")), nullptr);
    EXPECT_EQ(portLines(false), (std::vector<std::string>{
                                    "COM2: 115200 Baud, 8 Bit, 1 Stop, No Parity, 4 kByte",
                                    "COM5: 115200 Baud, 8 Bit, 1 Stop, No Parity, 4 kByte",
                                }));
    // Click 1040 is Add. The parameter dialog's rate list 1021 must hold seven entries ending in
    // 115200. The two Cancels then close both dialogs.
    ui::Script({step::Click(1040), step::In("DLG_COM_PARAM", step::Inspect([](HWND d) {
                                                EXPECT_EQ(ui::Read(d, 1021).items.size(), 7u);
                                                EXPECT_EQ(ui::Read(d, 1021).items.back(), "115200");
                                            })),
                step::Cancel(), step::Cancel()});
    EXPECT_TRUE(vnxhost::RunMenuCommand(kPortDialog));
    vnxhost::Reset();

    for (const char* build : {"5K", "3K"}) {
        SCOPED_TRACE(build);
        ASSERT_NE(vnxhost::LoadPlugin(BuiltPlugin(build)), nullptr);
        // The 5K and 3K builds both show index 6 as "?" and clamp COM5's 9 to 5, which is 38400.
        // Closing with OK rewrites XX02.ini.
        EXPECT_EQ(portLines(true), (std::vector<std::string>{
                                       "COM2: ? Baud, 8 Bit, 1 Stop, No Parity, 4 kByte",
                                       "COM5: 38400 Baud, 8 Bit, 1 Stop, No Parity, 4 kByte",
                                   }));
        vnxhost::Reset();
        // After the rewrite, COM2's record still carries index 6, so the 24K build finds its
        // 115200 again.
        EXPECT_NE(read("XX02.ini").find("ComPort#0=2,6,8,1,0,1"), std::string::npos)
            << read("XX02.ini");
    }
}

TEST_F(PluginSettings, ProgramPrintsPortsAndRunsTheDialog) {
    write("XX02.ini", "[Com Ports]\nNumComPorts=1\nComPort#0=3,3,8,1,0,1\nMonitorOn=1\n");
    // The ports command prints one line per record and a "Monitor on" line because MonitorOn=1.
    EXPECT_EQ(run("ports " + BuiltPlugin("5K")),
              "COM3: 9600 Baud, 8 Bit, 1 Stop, No Parity, 4 kByte\nMonitor on\n");

    // A user without a screen adds COM4 at 19200 baud through the dialog.
    std::string out = run("command " + BuiltPlugin("5K") +
                          " 4991 click=1040 pick-text=1020,COM4 pick=1021,4 show ok ok");
    EXPECT_NE(out.find("[DLG_COM_PARAM] \"COM Port Parameters\""), std::string::npos) << out;
    EXPECT_EQ(run("ports " + BuiltPlugin("5K")),
              "COM3: 9600 Baud, 8 Bit, 1 Stop, No Parity, 4 kByte\n"
              "COM4: 19200 Baud, 8 Bit, 1 Stop, No Parity, 4 kByte\nMonitor on\n");

    // A step that could not be done is a failure, and so is a dialog left to
    // Escape or a step left over.
    const struct {
        const char* steps;
        const char* says;
    } failures[] = {
        {"click=1999 ok", "control 1999"},
        {"click=1040", "script ran out, Escape"},
        {"cancel ok", "1 step(s) left over"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.steps);
        out = run("command " + BuiltPlugin("5K") + " 4991 " + f.steps, 1);
        EXPECT_NE(out.find(f.says), std::string::npos) << out;
    }
}

} // namespace
