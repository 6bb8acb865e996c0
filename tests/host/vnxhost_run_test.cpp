// What `vnxhost run` does with its files: a worksheet without modules, a CSV
// or monitor file that cannot be written are refused before anything runs;
// a run stopped by SIGINT or SIGTERM still writes what it sampled.
#include "tests/bus/sim_fixture.h"
#include "tests/families/host_program.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kOneModule = "module I5019-I_MODULE\n  name \"Volts\"\n  outputs 1\n"
                                   "  Module_Address = 1\n  Sample_Distance = 0.1\nend\n";

// Every file is checked before the plug-ins start a module: the messages
// below are all the run says, no port is opened. A relative --monitor path
// is the current folder's, not the host folder's.
TEST(VnxhostRun, FilesThatCannotServeAreRefusedBeforeTheRun) {
    const fs::path folder = testsupport::MakeTestFolder("vnx-run-files");
    const HostProgram host(folder / "host");
    const std::string here = folder.string();
    testsupport::WriteFile(folder / "empty.vws", "");
    testsupport::WriteFile(folder / "comments.vws", "# nothing but a comment\n");
    testsupport::WriteFile(folder / "sheet.vws", kOneModule);
    fs::create_directories(folder / "adir");
    struct Case {
        const char* command;
        std::string args;
        std::string said;
        int status = 1;
    };
    const std::string notLoaded = "vnxhost: the worksheet was not loaded\n";
    const std::string noModule =
        ": holds no module: a worksheet lists at least one (module CLASS ... end)\n";
    const Case cases[] = {
        {"run", "empty.vws --seconds 1", "vnxhost: empty.vws" + noModule + notLoaded},
        {"run", "comments.vws --seconds 1", "vnxhost: comments.vws" + noModule + notLoaded},
        {"resave", "empty.vws", "vnxhost: empty.vws" + noModule + notLoaded},
        {"run", "adir --seconds 1", "vnxhost: adir: is a folder\n" + notLoaded},
        {"run", "/dev/null --seconds 1",
         "vnxhost: /dev/null: is a device, not a file\n" + notLoaded},
        {"run", "missing.vws --seconds 1",
         "vnxhost: missing.vws: No such file or directory\n" + notLoaded},
        {"run", "sheet.vws --seconds 1 --csv nowhere/x.csv",
         "vnxhost: cannot write the samples (--csv) to nowhere/x.csv: its folder nowhere does "
         "not exist\n"},
        {"run", "sheet.vws --seconds 1 --csv adir",
         "vnxhost: cannot write the samples (--csv) to adir: is a folder\n"},
        {"run", "sheet.vws --seconds 1 --csv /dev/null --monitor sub/m.txt",
         "vnxhost: cannot save the monitor's log (--monitor) to " + here +
             "/sub/m.txt: its folder " + here + "/sub does not exist\n"},
        {"run", "sheet.vws --seconds 1 --monitor adir",
         "vnxhost: cannot save the monitor's log (--monitor) to " + here + "/adir: is a folder\n"},
        {"run", "sheet.vws --seconds 1 --csv ''",
         "vnxhost: --csv \"\": give a file, or - for standard output\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const int status = host.Run(c.command, c.args, here);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(testsupport::ReadFile(host.File("errors.txt")), c.said);
    }
    EXPECT_EQ(testsupport::ReadFile(folder / "empty.vws"), "") << "resave wrote nothing";
    fs::remove_all(folder);
}

// The samples in a CSV text.
size_t SamplesIn(const std::string& csv) {
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header
    size_t samples = 0;
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        std::string cell;
        std::getline(cells, cell, ','); // the time
        while (std::getline(cells, cell, ','))
            samples += !cell.empty();
    }
    return samples;
}

// A signal that would end the program (SIGINT, SIGTERM, SIGHUP of a closed
// terminal, SIGUSR1) stops the experiment as the host's Stop does: the
// plug-in's stop path runs (the monitor notes the stop), every sample taken
// until then is in the CSV, the run says how far it got, and the exit
// status is the shell's for that signal. A SIGHUP the program was started
// to ignore (nohup) is ignored; a closed terminal hangs up twice (the
// shell hands its own SIGHUP on), which stops the run once. The signal comes once the module was
// asked for its third sample, so that two were taken. A log that cannot be saved at the end (its
// folder went meanwhile) is named with the reason.
TEST(VnxhostRun, ASignalStopsTheRunAndKeepsWhatWasSampled) {
    const fs::path folder = testsupport::MakeTestFolder("vnx-run-signal");
    const HostProgram host(folder / "host");
    testsupport::WriteFile(folder / "host" / "XX02.ini",
                           "[Com Ports]\nNumComPorts=1\nComPort#0=1,3,8,1,0,1\nMonitorOn=1\n");
    testsupport::WriteFile(folder / "sheet.vws", kOneModule);
    struct Case {
        int signal;
        int status;
        const char* name;
        bool logFolderGoes = false;
        int ignored = 0; // a signal ignored from the start (nohup's SIGHUP), sent first
        int times = 1;
    };
    for (const Case& c :
         {Case{SIGINT, 130, "SIGINT"}, Case{SIGTERM, 143, "SIGTERM", true},
          Case{SIGHUP, 129, "SIGHUP"}, Case{SIGUSR1, 138, "SIGUSR1"},
          Case{SIGTERM, 143, "SIGTERM", false, SIGHUP}, Case{SIGHUP, 129, "SIGHUP", false, 0, 2}}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.ignored);
        SCOPED_TRACE(c.times);
        fs::remove(folder / "out.csv");
        fs::remove_all(folder / "logs");
        fs::create_directories(folder / "logs");
        bustest::SimFolder sims;
        PlayOneModule(sims);
        if (c.ignored)
            std::signal(c.ignored, SIG_IGN); // the program inherits it
        const pid_t pid = host.Start(
            "run", "sheet.vws --seconds 3600 --csv out.csv --monitor logs/m.txt", folder.string());
        if (c.ignored)
            std::signal(c.ignored, SIG_DFL);
        ASSERT_GT(pid, 0);
        auto reads = [&] {
            int count = 0;
            for (const modsim::ReceivedLine& line : sims.sim().Lines())
                count += line.text.rfind("#01", 0) == 0;
            return count;
        };
        int status = 0;
        // A bound only against a program that never gets there.
        for (int waited = 0; reads() < 3 && waited < 120000; waited += 10) {
            ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0)
                << testsupport::ReadFile(host.File("errors.txt"));
            usleep(10000);
        }
        ASSERT_GE(reads(), 3);
        if (c.logFolderGoes)
            fs::remove_all(folder / "logs");
        if (c.ignored) {
            ASSERT_EQ(kill(pid, c.ignored), 0);
        }
        for (int i = 0; i < c.times; ++i)
            ASSERT_EQ(kill(pid, c.signal), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "stopped, not killed";
        EXPECT_EQ(WEXITSTATUS(status), c.status);

        const std::string csv = testsupport::ReadFile(folder / "out.csv");
        EXPECT_EQ(csv.rfind("time,Volts.", 0), 0u) << csv;
        EXPECT_NE(csv.find(",2.5\n"), std::string::npos) << csv;
        const size_t samples = SamplesIn(csv);
        EXPECT_GE(samples, 2u);
        const std::string said = testsupport::ReadFile(host.File("errors.txt"));
        const std::regex howFar(std::string("vnxhost: ") + c.name +
                                " stopped the experiment at [0-9.]+ s of 3600 s; the ([0-9]+) "
                                "samples taken until then went to out.csv\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(said, match, howFar)) << said;
        EXPECT_EQ(match[1].str(), std::to_string(samples));
        const std::string unsaved = "vnxhost: the RS-232 monitor's log was not saved to " +
                                    (folder / "logs" / "m.txt").string() + ": its folder " +
                                    (folder / "logs").string() + " does not exist\n";
        EXPECT_EQ(said.find(unsaved) != std::string::npos, c.logFolderGoes) << said;
        if (!c.logFolderGoes) {
            const std::string log = testsupport::ReadFile(folder / "logs" / "m.txt");
            EXPECT_NE(log.find("Experiment stopped"), std::string::npos) << log;
        }
        EXPECT_FALSE(fs::exists(folder / "host" / "logs"));
    }
    fs::remove_all(folder);
}

// On a terminal the run shows its progress on one line of standard error,
// drawn over itself, and takes it away before it says anything else.
TEST(VnxhostRun, ATerminalShowsTheProgressOnOneLine) {
    const fs::path folder = testsupport::MakeTestFolder("vnx-run-progress");
    const HostProgram host(folder / "host");
    testsupport::WriteFile(folder / "sheet.vws", kOneModule);
    bustest::SimFolder sims;
    PlayOneModule(sims);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int errors = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(errors, 0);
    const pid_t pid =
        host.Start("run", "sheet.vws --seconds 3600 --csv out.csv", folder.string(), errors);
    close(errors);
    ASSERT_GT(pid, 0);
    // What the terminal showed, read until `enough` holds or it is closed.
    std::string shown;
    auto readUntil = [&](const std::function<bool()>& enough) {
        char buffer[512];
        pollfd wait{terminal, POLLIN, 0};
        while (!enough() && poll(&wait, 1, 120000) > 0) {
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                return;
            shown.append(buffer, static_cast<size_t>(n));
        }
    };
    const std::regex progress(R"(\rrun: [0-9]+ of 3600 s, [0-9]+ samples, 0 outputs with )"
                              R"(gaps\x1b\[K)");
    readUntil([&] { return std::regex_search(shown, progress); });
    ASSERT_TRUE(std::regex_search(shown, progress)) << shown;
    ASSERT_EQ(kill(pid, SIGINT), 0);
    readUntil([] { return false; });
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130);
    close(terminal);
    EXPECT_NE(shown.find("\r\x1b[Kvnxhost: SIGINT stopped the experiment at "), std::string::npos)
        << shown;
    fs::remove_all(folder);
}

} // namespace
