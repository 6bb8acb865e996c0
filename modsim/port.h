// One simulated port: its terminal, its line's pacing, the modules on it and
// the faults injected for them.
#pragma once

#include "modsim/faults.h"
#include "modsim/module.h"
#include "modsim/pacing.h"
#include "modsim/pty.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace modsim {

class Port {
  public:
    Port(int number, std::string link) : com(number), terminal(std::move(link)) {}

    bool Open() {
        rx.clear();
        return terminal.Open();
    }
    void Close() {
        terminal.Close();
        line.out.clear();
        lateLineEndMs.clear();
        rx.clear();
    }
    SimModule* Find(int address) {
        for (auto& m : modules)
            if (m->address == address)
                return m.get();
        return nullptr;
    }

    int com;
    Terminal terminal;
    Pacing line;
    std::string rx;         // the command line being received
    double reopenAtMs = -1; // a port closed by a fault comes back then
    // Modules by address whose late line, sent at its own time, leaves only
    // then: till then they take no command.
    std::map<int, double> lateLineEndMs;
    std::vector<std::unique_ptr<SimModule>> modules;
    std::vector<InjectedFault> faults;
};

} // namespace modsim
