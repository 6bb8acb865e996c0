// The real built plug-ins loaded into the stand-in host.
#include "host/hostnames.h"
#include "platform/menu.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

using testsupport::BuiltPlugin;
using testsupport::ReadFile;

std::vector<std::string> allNames() {
    // Every host variable name, then every host function name, in the order of their tables.
    // LookupLog is compared whole, so the order of the lookups matters.
    std::vector<std::string> names(HostVariableNames.begin(), HostVariableNames.end());
    names.insert(names.end(), HostFunctionNames.begin(), HostFunctionNames.end());
    return names;
}

class PluginLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own folder as the host folder, and the UI records (such as help
        // calls) are cleared, so no test sees another's.
        folder = testsupport::MakeTestFolder("vnxhost-test");
        vnxhost::SetHostFolder(folder.string());
        vnxhost::Reset();
        plat::ui::ClearRecords();
    }
    void TearDown() override {
        vnxhost::Reset();
        fs::remove_all(folder);
    }
    // A copy of a built plug-in under another file name.
    std::string copyAs(const std::string& name, const char* build = "5K") {
        // The copy's file name matters, since its prefix chooses the driver menu and commands.
        return testsupport::CopyPlugin(build, folder / name);
    }
    // The driver's item in the host's main menu: its text and its popup.
    std::pair<std::string, HMENU> driverMenu() {
        // The driver's item is read by position: the fourth item of the main menu.
        char text[64] = "";
        GetMenuString(vnxhost::MainMenu(), 3, text, sizeof text, MF_BYPOSITION);
        return {text, GetSubMenu(vnxhost::MainMenu(), 3)};
    }
    fs::path folder;
};

TEST_F(PluginLoad, BindsEveryNameInOrderThenDeclaresItself) {
    for (const char* build : {"5K", "3K", "24K"}) {
        SCOPED_TRACE(build);
        // Reset before each build, so LookupLog and the menu hold only that build's load.
        vnxhost::Reset();
        vnxhost::Plugin* plugin = vnxhost::LoadPlugin(BuiltPlugin(build));
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->setupResult, 1);
        EXPECT_EQ(vnxhost::LookupLog(), allNames());
        EXPECT_EQ(plugin->defineDllModuleCalls, 1);
        // DefineDllModule is called once per successful set-up, and each build declares seven
        // variables.
        EXPECT_EQ(plugin->variables.size(), 7u);
    }
}

TEST_F(PluginLoad, SetUpStopsAtTheFirstRequiredNameAnsweredZero) {
    for (const char* name : {"hInstVnx", "TimeTrenn", "&nWindowOrder", "NewMemAlloc",
                             "RegisterMenuEntry", "GlvoModuleNotifyGlobalVar"}) {
        SCOPED_TRACE(name);
        vnxhost::Reset();
        // Answering zero for one required name must stop set-up there. The log ends at that name,
        // no DefineDllModule call follows, no menu item or command is added, and unloading still
        // answers 1.
        vnxhost::AnswerZeroFor(name);
        // The count is taken before loading, so "no menu inserted" compares against this host's
        // own menu.
        int itemsBefore = GetMenuItemCount(vnxhost::MainMenu());
        vnxhost::Plugin* plugin = vnxhost::LoadPlugin(BuiltPlugin("5K"));
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->setupResult, 0);
        ASSERT_FALSE(vnxhost::LookupLog().empty());
        EXPECT_EQ(vnxhost::LookupLog().back(), name) << "no later name is asked for";
        EXPECT_EQ(plugin->defineDllModuleCalls, 0);
        EXPECT_EQ(GetMenuItemCount(vnxhost::MainMenu()), itemsBefore) << "no menu inserted";
        EXPECT_TRUE(plugin->menuCommands.empty());
        EXPECT_EQ(vnxhost::UnloadPlugin(plugin), 1);
    }
}

TEST_F(PluginLoad, TheSevenOptionalValuesMayBeZero) {
    // These seven names may answer zero: set-up still succeeds and every name is still looked up.
    for (const char* name : {"bDateDayLeadingZero", "bDateMonthLeadingZero", "bDateYearLong",
                             "wDateFormat", "bTime24h", "bTimeLeadingZero", "bDecLeadingZero"})
        vnxhost::AnswerZeroFor(name);
    vnxhost::Plugin* plugin = vnxhost::LoadPlugin(BuiltPlugin("5K"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->setupResult, 1);
    EXPECT_EQ(vnxhost::LookupLog(), allNames());
}

struct BrandCase {
    const char* fileName;
    const char* driverMenuText;
    std::vector<int> commands;
};

TEST_F(PluginLoad, FileNamePrefixChoosesMenuAndCommands) {
    // A file name starting with QARL in any case ("qarlDriver" too) gets the QAR-LINK-5K popup.
    // Every other name gets an item reading "placeholder" with no popup. Only the XX04 prefix adds
    // command 4993.
    const BrandCase cases[] = {
        {"QarLink_5K.so", "QAR-LINK-5K", {4991, 4992}},
        {"qarlDriver.so", "QAR-LINK-5K", {4991, 4992}}, // compared after upper-casing
        {"XX01.so", "placeholder", {4991, 4992}},
        {"xx04drv.so", "placeholder", {4991, 4992, 4993}},
        {"XX03drv.so", "placeholder", {4991, 4992}},
        {"XX05drv.so", "placeholder", {4991, 4992}},
        {"XX06drv.so", "placeholder", {4991, 4992}},
        {"Other.so", "placeholder", {4991, 4992}},
        {"XX0.so", "placeholder", {4991, 4992}},
    };
    for (const BrandCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        vnxhost::Reset();
        vnxhost::Plugin* plugin = vnxhost::LoadPlugin(copyAs(c.fileName));
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->setupResult, 1);
        auto [text, popup] = driverMenu();
        EXPECT_EQ(text, c.driverMenuText);
        // A popup exists exactly when the item is not the placeholder.
        EXPECT_EQ(popup == nullptr, std::string(c.driverMenuText) == "placeholder");
        std::vector<int> commands;
        // The ids are compared in the order menuCommands gives them.
        for (auto& [id, handler] : plugin->menuCommands)
            commands.push_back(id);
        EXPECT_EQ(commands, c.commands);
    }
}

TEST_F(PluginLoad, EachBuildInsertsItsOwnDriverMenu) {
    const std::pair<const char*, const char*> builds[] = {
        {"5K", "QAR-LINK-5K"}, {"3K", "QAR-LINK-3K"}, {"24K", "QAR-LINK-24K"}};
    for (auto [build, text] : builds) {
        SCOPED_TRACE(build);
        vnxhost::Reset();
        ASSERT_EQ(vnxhost::LoadPlugin(BuiltPlugin(build))->setupResult, 1);
        auto [menuText, popup] = driverMenu();
        EXPECT_EQ(menuText, text);
        ASSERT_NE(popup, nullptr);
        // Each build's popup starts with command 4991.
        EXPECT_EQ(GetMenuItemID(popup, 0), 4991u);
    }
    // The last one loaded (24K) nests the items of its two-port modules.
    std::string tree = plat::MenuTree(vnxhost::MainMenu());
    // MenuTree indents two spaces per level and shows ids in brackets; the fragment is a two-port
    // module with its two nested items.
    EXPECT_NE(
        tree.find(
            "\n  I-24028 (4 DI, 4 DO)\n    Digital Input [2965]\n    Digital Output [2966]\n"),
        std::string::npos)
        << tree;
}

TEST_F(PluginLoad, MenuCommandsReachTheDriver) {
    vnxhost::Plugin* plugin = vnxhost::LoadPlugin(copyAs("XX04drv.so"));
    ASSERT_EQ(plugin->setupResult, 1);
    // 4993 only exists for an XX04 name. It is handled, yet it opens no help; 4992 opens the help
    // file.
    EXPECT_TRUE(vnxhost::RunMenuCommand(4993)); // does nothing
    EXPECT_TRUE(plat::ui::HelpCalls().empty());
    EXPECT_TRUE(vnxhost::RunMenuCommand(4992));
    ASSERT_EQ(plat::ui::HelpCalls().size(), 1u);
    // HostFolder() already ends in a separator, since the file name is joined to it without one.
    EXPECT_EQ(plat::ui::HelpCalls()[0].file, vnxhost::HostFolder() + "Ombra6.hlp");
    EXPECT_EQ(plat::ui::HelpCalls()[0].command, 3u);
    EXPECT_EQ(plat::ui::HelpCalls()[0].owner, vnxhost::MainWindow());
}

TEST_F(PluginLoad, HostKeepsTheDeclaredVariablesInStep) {
    vnxhost::Plugin* plugin = vnxhost::LoadPlugin(BuiltPlugin("5K"));
    ASSERT_EQ(plugin->setupResult, 1);
    // Each declared variable maps to a pair whose first member points at the value the plug-in
    // reads, so the host's setters must write through that pointer.
    auto running = static_cast<const int*>(plugin->variables.at("bExperimentIsRunning").first);
    auto blockSize = static_cast<const unsigned*>(plugin->variables.at("uiGlobalBlockSize").first);
    vnxhost::SetExperimentRunning(true);
    // The second argument of SetGlobalTimeBase is what the plug-in sees as uiGlobalBlockSize.
    vnxhost::SetGlobalTimeBase(250.0, 8);
    EXPECT_EQ(*running, 1);
    EXPECT_EQ(*blockSize, 8u);
    vnxhost::SetExperimentRunning(false);
    EXPECT_EQ(*running, 0);
}

TEST_F(PluginLoad, FinishAndWepAnswerOneAndRemoveTheWindowClasses) {
    vnxhost::Plugin* plugin = vnxhost::LoadPlugin(BuiltPlugin("5K"));
    ASSERT_EQ(plugin->setupResult, 1);
    ASSERT_FALSE(plugin->classes.empty());
    // The window classes are looked up under the instance from the plug-in's first class record.
    HINSTANCE own = plugin->classes[0].def.instance;
    const char* const barClasses[] = {"ZOZ:CONTROLKANAL", "ZOZ:CONTROLLESSMORE"};
    WNDCLASS wc{};
    for (const char* name : barClasses)
        EXPECT_TRUE(GetClassInfo(own, name, &wc)) << name << " after set-up";
    // finish must answer 1 and unregister both bar classes; wep must answer 1 and leave no host
    // memory outstanding.
    EXPECT_EQ(plugin->finish(0), 1);
    for (const char* name : barClasses)
        EXPECT_FALSE(GetClassInfo(own, name, &wc)) << name << " after finish";
    EXPECT_EQ(plugin->wep(0), 1);
    EXPECT_TRUE(vnxhost::OutstandingMemory().empty());
}

// The busy time-out is written back only by a library that read it.
TEST_F(PluginLoad, FailedSetUpLeavesTheSettingsFileAlone) {
    // CR LF content, compared byte for byte, so any rewrite of either file shows.
    const std::string content = "[Settings]\r\nBusyTimeOut=777\r\n";
    for (const char* file : {"XX02.ini", "XX04.ini"}) {
        testsupport::WriteFile(folder / file, content);
    }
    // Set-up fails at RegisterMenuEntry.
    vnxhost::AnswerZeroFor("RegisterMenuEntry");
    vnxhost::Plugin* plugin = vnxhost::LoadPlugin(BuiltPlugin("5K"));
    ASSERT_EQ(plugin->setupResult, 0);
    EXPECT_EQ(vnxhost::UnloadPlugin(plugin), 1);
    for (const char* file : {"XX02.ini", "XX04.ini"}) {
        EXPECT_EQ(ReadFile(folder / file), content) << file;
    }
}

TEST_F(PluginLoad, ProgramPrintsTypesAndMenu) {
    std::string command = std::string(VNXHOST_PROGRAM) + " --host-dir " + folder.string() +
                          " menu " + BuiltPlugin("3K") + " > " + (folder / "out.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string out = ReadFile(folder / "out.txt");
    EXPECT_NE(out.find("&Worksheet\n"), std::string::npos);
    // The 3K popup holds command 4991 and then the I-3K Controller item, each indented two spaces.
    EXPECT_NE(out.find("QAR-LINK-3K\n  &Serial Port Configurtion [4991]\n  I-3K Controller\n"),
              std::string::npos)
        << out;
}

// The settings file goes to the host folder: the one given, else the user's
// own, which the program names; never the folder it was started in.
TEST_F(PluginLoad, ProgramKeepsTheSettingsFileOutOfTheCurrentFolder) {
    const fs::path home = folder / "home", work = folder / "work";
    fs::create_directories(home);
    fs::create_directories(work);
    // The program runs in the work folder with HOME set to home and XDG_CONFIG_HOME unset, so the
    // user's folder is home/.config/vnxhost.
    const std::string start = "cd " + work.string() +
                              " && env -u XDG_CONFIG_HOME HOME=" + home.string() + " " +
                              VNXHOST_PROGRAM + " ";
    const std::string tail =
        " classes " + BuiltPlugin("5K") + " >/dev/null 2>" + (folder / "err.txt").string();

    ASSERT_EQ(std::system((start + tail).c_str()), 0);
    const fs::path own = home / ".config" / "vnxhost";
    EXPECT_TRUE(fs::exists(own / "XX02.ini")) << "written back at unload";
    // Standard error must name the user's folder, with its trailing separator.
    EXPECT_NE(ReadFile(folder / "err.txt").find(own.string() + "/"), std::string::npos)
        << ReadFile(folder / "err.txt");
    EXPECT_TRUE(fs::is_empty(work));

    const fs::path missing = folder / "missing";
    // A --host-dir that names a folder that does not exist makes the program fail, and the folder
    // is not created.
    EXPECT_NE(std::system((start + "--host-dir " + missing.string() + tail).c_str()), 0);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(work));
}

// A plug-in named without a folder is the file in the current folder, never
// a system library; an [Extend] entry that does not load is reported and the
// others load, as the host does at its start.
TEST_F(PluginLoad, ProgramFindsPluginsByFileNameAndGoesOnPastAForeignEntry) {
    const fs::path work = folder / "work";
    fs::create_directories(work);
    // The 5K copy sits only in the work folder, the current folder of the runs below, and the 3K
    // copy only in the host folder.
    testsupport::CopyPlugin("5K", work / "QarLink_5K.so");
    copyAs("QarLink_3K.so", "3K");
    // Of the three [Extend] entries, Other.DLL does not exist and Broken.so is a text file; only
    // QarLink_3K.so can load.
    testsupport::WriteFile(folder / "Varnex.ini",
                           "[Extend]\nDLL1=Other.DLL\nDLL8=QarLink_3K.so\nDLL2=Broken.so\n");
    testsupport::WriteFile(folder / "Broken.so", "no library");
    const std::string host = "cd " + work.string() + " && " + VNXHOST_PROGRAM + " --host-dir " +
                             folder.string() + " classes ";
    const std::string output =
        " >" + (folder / "out.txt").string() + " 2>" + (folder / "err.txt").string();

    // The bare file name must find the 5K copy in the current folder.
    ASSERT_EQ(std::system((host + "QarLink_5K.so" + output).c_str()), 0)
        << ReadFile(folder / "err.txt");
    EXPECT_NE(ReadFile(folder / "out.txt").find("I5019-I_MODULE"), std::string::npos);

    // With no plug-in named, the [Extend] entries are loaded. The 3K classes appear despite the
    // two failures.
    ASSERT_EQ(std::system((host + output).c_str()), 0) << ReadFile(folder / "err.txt");
    EXPECT_NE(ReadFile(folder / "out.txt").find("I3025_I_MODULE"), std::string::npos)
        << ReadFile(folder / "out.txt");
    const std::string errors = ReadFile(folder / "err.txt");
    // Each failed entry is reported by its full path in the host folder.
    for (const char* entry : {"Other.DLL", "Broken.so"})
        EXPECT_NE(errors.find(std::string("cannot load ") + (folder / entry).string()),
                  std::string::npos)
            << errors;
}

} // namespace
