// The host program, vnxhost, over worksheets in a test's folder: COM1 is its
// default port and it loads a copy of the 5K plug-in. The simulator the
// program talks to is the test's (VNX_COM_DIR is inherited).
#pragma once

#include "tests/bus/sim_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A voltage module at address 1 on COM1 of a simulator that keeps real
// time, as the program is another process; its channel 0 reads 2.5.
inline void PlayOneModule(bustest::SimFolder& sims) {
    ASSERT_TRUE(sims.sim().AddPort(1));
    modsim::SimModule module;
    module.address = 1;
    module.model = 5019;
    module.analog[0] = modsim::ValueSource::Constant(2.5);
    sims.sim().AddModule(1, module);
    sims.sim().Start();
}

class HostProgram {
  public:
    explicit HostProgram(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        testsupport::WriteFile(folder_ / "XX02.ini",
                               "[Com Ports]\nNumComPorts=1\nComPort#0=1,3,8,1,0,1\n");
        plugin_ = testsupport::CopyPlugin("5K", folder_ / "QarLink_5K.so");
    }

    // "vnxhost COMMAND PLUGIN ARGS", its errors kept; the exit status. The
    // program runs in `from`, or in the test's current folder.
    int Run(const std::string& command, const std::string& args,
            const std::string& from = "") const {
        return std::system(CommandLine(command, args, from).c_str());
    }
    // The same, started: the program's process id (-1 when it cannot start),
    // for a test that signals it and waits for it. With `errors` its
    // standard error goes there (a terminal, say), not to the file.
    pid_t Start(const std::string& command, const std::string& args, const std::string& from = "",
                int errors = -1) const {
        const std::string line = CommandLine(command, args, from, errors < 0);
        const pid_t pid = fork();
        if (pid == 0) {
            if (errors >= 0)
                dup2(errors, STDERR_FILENO);
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // The "[action]" lines of the last command, from the module's name on.
    std::vector<std::string> Actions() const {
        std::istringstream in(testsupport::ReadFile(errors()));
        std::vector<std::string> answers;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("[action]", 0) == 0)
                answers.push_back(line.substr(line.find(" s ") + 3));
        return answers;
    }

    std::string File(const std::string& name) const { return (folder_ / name).string(); }

  private:
    std::string errors() const { return File("errors.txt"); }
    std::string CommandLine(const std::string& command, const std::string& args,
                            const std::string& from, bool keepErrors = true) const {
        return (from.empty() ? "" : "cd " + from + " && ") + "exec " + VNXHOST_PROGRAM +
               " --host-dir " + folder_.string() + " " + command + " " + plugin_ + " " + args +
               (keepErrors ? " 2>" + errors() : "");
    }

    std::filesystem::path folder_;
    std::string plugin_;
};
