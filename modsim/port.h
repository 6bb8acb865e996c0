// One simulated port: its terminal, its line's pacing, the modules on it and
// the faults injected for them.
#pragma once

#include "modsim/faults.h"
#include "modsim/module.h"
#include "modsim/pacing.h"
#include "modsim/presence.h"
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
        ownLines.clear();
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
    // A module's last line sent at its own time, not yet out: till it ends
    // the module either takes no command (unordered) or answers those it
    // takes after it (queued).
    struct OwnLine {
        double endMs = 0;
        bool takesCommands = false;
    };
    std::map<int, OwnLine> ownLines;  // by address
    std::map<int, Presence> presence; // by address; a module without one is always on
    std::vector<std::unique_ptr<SimModule>> modules;
    std::vector<InjectedFault> faults;
};

} // namespace modsim
