// The modsim program's command line: what it places on which port, and the
// help text with the module types and cards the tables know.
#pragma once

#include "modsim/faults.h"
#include "modsim/module.h"
#include "modsim/pacing.h"
#include "modsim/presence.h"

#include <string>
#include <vector>

namespace modsim::cli {

struct ModuleArg {
    int com = 0;
    SimModule module;  // a controller with its cards in place
    Presence presence; // in ms since the start; by default always on
    bool AlwaysOn() const {
        return presence.fromMs == 0 && presence.lateMs == 0 && presence.off.empty();
    }
};

struct Options {
    bool help = false;
    std::string dir;
    int baud = 0;
    LineFrame frame;
    double turnaround = 0;
    RandomFaults faults;
    std::vector<ModuleArg> modules;
};

// Reads the arguments after the program name. Returns the reason when one
// is wrong or missing; empty when `out` holds what to play.
std::string Parse(const std::vector<std::string>& args, Options* out);

// The usage lines, and the whole help with the module types and cards.
std::string Usage();
std::string Help();

} // namespace modsim::cli
