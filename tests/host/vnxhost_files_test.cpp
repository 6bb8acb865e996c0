// The files a vnxhost command reads and writes, as a user meets them: a
// host ini file or settings file that is no text file, and an output that
// is one of the command's own inputs (the plug-in, the worksheet, the
// settings or ini file, the other output), are refused with the file and
// the reason before anything is read or written, and every file keeps its
// bytes.
#include "tests/families/host_program.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr const char* kOneModule = "module I5019-I_MODULE\n  name \"Volts\"\n  outputs 1\n"
                                   "  Module_Address = 1\n  Sample_Distance = 0.1\nend\n";

// A host folder "host" beside the worksheet, with a copy of the 5K plug-in
// that its ini file enters, and the drivers' settings file.
class VnxhostFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::MakeTestFolder("vnx-files");
        fs::create_directories(folder / "host");
        testsupport::CopyPlugin("5K", folder / "host" / "QarLink_5K.so");
        WriteFile(folder / "host" / "XX02.ini",
                  "[Com Ports]\nNumComPorts=1\nComPort#0=1,3,8,1,0,1\nMonitorOn=1\n");
        WriteFile(folder / "host" / "Varnex.ini", "[Extend]\nDLL7=QarLink_5K.so\n");
        WriteFile(folder / "sheet.vws", kOneModule);
    }
    void TearDown() override { fs::remove_all(folder); }

    // `vnxhost --host-dir host ARGS` in the test's folder, its standard error
    // kept; the exit status. A command that waits on a FIFO is ended.
    int Run(const std::string& args, const std::string& shellFirst = "") const {
        const std::string line = "cd " + folder.string() + " && " + shellFirst +
                                 "exec timeout 120 " + VNXHOST_PROGRAM + " --host-dir host " +
                                 args + " 2>errors.txt";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Said() const { return ReadFile(folder / "errors.txt"); }

    // Every file under the folder with its bytes (a large one by its size and
    // hash); what is no regular file by what it is, unopened.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = fs::relative(entry.path(), folder).string();
            const fs::file_status link = entry.symlink_status();
            if (name == "errors.txt")
                continue;
            if (fs::is_symlink(link))
                files[name] = "-> " + fs::read_symlink(entry).string();
            else if (fs::is_directory(link))
                files[name] = "(folder)";
            else if (!fs::is_regular_file(link))
                files[name] = "(no file)";
            else
                files[name] = Bytes(entry.path());
        }
        return files;
    }
    static std::string Bytes(const fs::path& file) {
        std::string bytes(fs::file_size(file), '\0');
        std::ifstream(file, std::ios::binary).read(bytes.data(), std::ssize(bytes));
        if (bytes.size() <= 200)
            return bytes;
        return std::to_string(bytes.size()) + " bytes, hash " +
               std::to_string(std::hash<std::string>{}(bytes));
    }

    fs::path folder;
};

TEST_F(VnxhostFiles, BadInputsAreRefusedAndEveryFileKeepsItsBytes) {
    const fs::path host = folder / "host";
    const fs::path settings = host / "XX02.ini";
    const fs::path ini = host / "Varnex.ini";
    auto replace = [](const fs::path& file, const std::function<void()>& make) {
        return [=] {
            fs::remove(file);
            make();
        };
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string args;
        int status;
        std::string said; // all of standard error
    };
    const std::string notLoaded = "; no plug-in was loaded\n";
    const std::string plugin = "host/QarLink_5K.so";
    const std::string mine =
        ": an output never replaces a file the command reads; nothing was written\n";
    const Case cases[] = {
        {"a FIFO as the settings file", replace(settings, [&] { mkfifo(settings.c_str(), 0600); }),
         "ports " + plugin, 1,
         "vnxhost: the drivers' settings file host/XX02.ini is a FIFO (a named pipe), not a "
         "file" +
             notLoaded},
        {"a folder as the settings file",
         replace(settings, [&] { fs::create_directory(settings); }),
         "run " + plugin + " sheet.vws --seconds 1", 1,
         "vnxhost: the drivers' settings file host/XX02.ini is a folder" + notLoaded},
        {"a link to nothing as the settings file",
         replace(settings, [&] { fs::create_symlink("gone.ini", settings); }), "ports " + plugin, 1,
         "vnxhost: the drivers' settings file host/XX02.ini is a link to gone.ini, which does "
         "not exist" +
             notLoaded},
        {"UTF-16 text as the settings file",
         [&] { WriteFile(settings, std::string("\xFF\xFE[\0C\0]\0\n\0", 10)); },
         "resave " + plugin + " sheet.vws", 1,
         "vnxhost: the drivers' settings file host/XX02.ini is UTF-16 text, not the single-byte "
         "text of an ini file" +
             notLoaded},
        {"a FIFO as the host's ini file", replace(ini, [&] { mkfifo(ini.c_str(), 0600); }),
         "classes", 1,
         "vnxhost: the host's ini file host/Varnex.ini is a FIFO (a named pipe), not a file" +
             notLoaded},
        {"a link to nothing as the host's ini file",
         replace(ini, [&] { fs::create_symlink("gone.ini", ini); }), "menu", 1,
         "vnxhost: the host's ini file host/Varnex.ini is a link to gone.ini, which does not "
         "exist" +
             notLoaded},
        // An output that is an input of its command, or the other output.
        {"the samples over the plug-in", [] {},
         "run " + plugin + " sheet.vws --seconds 1 --csv " + plugin, 2,
         "vnxhost: --csv host/QarLink_5K.so is the plug-in host/QarLink_5K.so" + mine},
        {"a worksheet over the plug-in, through a link",
         [&] { fs::create_symlink("host/QarLink_5K.so", folder / "link.so"); },
         "resave " + plugin + " sheet.vws --output link.so", 2,
         "vnxhost: --output link.so is the plug-in host/QarLink_5K.so" + mine},
        {"the samples over the worksheet", [] {},
         "run " + plugin + " sheet.vws --seconds 1 --csv sheet.vws", 2,
         "vnxhost: --csv sheet.vws is the worksheet sheet.vws" + mine},
        {"the monitor's log over the worksheet, by another name",
         [&] { fs::create_hard_link(folder / "sheet.vws", folder / "hard.vws"); },
         "run " + plugin + " sheet.vws --seconds 1 --monitor hard.vws", 2,
         "vnxhost: --monitor " + (folder / "hard.vws").string() + " is the worksheet sheet.vws" +
             mine},
        {"the samples over the settings file", [] {},
         "run " + plugin + " sheet.vws --seconds 1 --csv host/XX02.ini", 2,
         "vnxhost: --csv host/XX02.ini is the drivers' settings file host/XX02.ini" + mine},
        {"the samples where the settings file will be", [&] { fs::remove(settings); },
         "run " + plugin + " sheet.vws --seconds 1 --csv host/XX02.ini", 2,
         "vnxhost: --csv host/XX02.ini is the drivers' settings file host/XX02.ini" + mine},
        {"a worksheet over the settings file", [] {},
         "resave " + plugin + " sheet.vws --output host/XX02.ini", 2,
         "vnxhost: --output host/XX02.ini is the drivers' settings file host/XX02.ini" + mine},
        {"the samples over the host's ini file", [] {},
         "run sheet.vws --seconds 1 --csv host/Varnex.ini", 2,
         "vnxhost: --csv host/Varnex.ini is the host's ini file host/Varnex.ini" + mine},
        {"a new worksheet over the plug-in the ini file enters", [] {},
         "create host/QarLink_5K.so --module I5019-I_MODULE", 2,
         "vnxhost: WORKSHEET host/QarLink_5K.so is the plug-in host/QarLink_5K.so" + mine},
        {"the samples and the monitor's log in one file", [] {},
         "run " + plugin + " sheet.vws --seconds 1 --csv x --monitor x", 2,
         "vnxhost: --monitor " + (folder / "x").string() +
             " is the file of --csv x too: each output takes a file of its own; nothing was "
             "written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.arrange();
        const auto before = Files();
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(Said(), c.said);
        EXPECT_EQ(Files(), before);
    }
}

// A write that fails is told with the file and the system's reason, exit 1,
// and leaves the file it would have replaced as it was, with nothing beside
// it: the worksheet beyond the size a file may have (the shell's limit), the
// samples and the monitor's log on a full device after a clean run, each
// told where both fail.
TEST_F(VnxhostFiles, AWriteThatFailsIsToldAndLeavesTheOldFileWhole) {
    bustest::SimFolder sims;
    PlayOneModule(sims);
    const std::string run = "run host/QarLink_5K.so sheet.vws --blocks 1 --cycle-ms 100 ";
    struct Case {
        const char* what;
        std::string shellFirst;
        std::string args;
        std::string said;
    };
    const Case cases[] = {
        {"a worksheet beyond the file size limit", "ulimit -f 1 && ",
         "resave host/QarLink_5K.so sheet.vws --output old.vws",
         "vnxhost: cannot write the worksheet to old.vws: File too large\n"},
        {"the samples on a full device", "", run + "--csv /dev/full",
         "vnxhost: cannot write the samples (--csv) to /dev/full: No space left on device\n"},
        {"the monitor's log on a full device", "", run + "--csv old.vws --monitor /dev/full",
         "vnxhost: the RS-232 monitor's log was not saved to /dev/full: No space left on "
         "device\n"},
        {"both on a full device: each told", "", run + "--csv /dev/full --monitor /dev/full",
         "vnxhost: cannot write the samples (--csv) to /dev/full: No space left on device\n"
         "vnxhost: the RS-232 monitor's log was not saved to /dev/full: No space left on "
         "device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef __SANITIZE_ADDRESS__
        // The sanitizer's runtime does not start under a file size limit.
        if (!c.shellFirst.empty())
            continue;
#endif
        WriteFile(folder / "old.vws", "the old file\n");
        const auto before = Files();
        EXPECT_EQ(Run(c.args, c.shellFirst), 1);
        EXPECT_EQ(Said(), c.said);
        const auto after = Files();
        EXPECT_EQ(after.size(), before.size()) << "nothing left beside the file";
        if (c.args.find("--csv old.vws") == std::string::npos)
            EXPECT_EQ(after.at("old.vws"), before.at("old.vws"));
        else
            EXPECT_EQ(after.at("old.vws").rfind("time,Volts.", 0), 0u) << "the samples written";
    }
}

// A file written again takes its name whole when all of it is written: it
// keeps its permissions, and nothing is left beside it.
TEST_F(VnxhostFiles, AFileWrittenAgainKeepsItsPermissions) {
    fs::permissions(folder / "sheet.vws",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto before = Files();
    ASSERT_EQ(Run("resave host/QarLink_5K.so sheet.vws"), 0) << Said();
    EXPECT_EQ(fs::status(folder / "sheet.vws").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto after = Files();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after.at("sheet.vws"), before.at("sheet.vws")) << "written with every field";
}

} // namespace
