// An experiment run in the stand-in host: start every module, call their
// process functions cycle after cycle as the host does, move the data blocks
// along the worksheet's connections, stop, and keep every output's samples.
#pragma once

#include "vnxhost/actions.h"
#include "vnxhost/worksheet.h"

#include <csignal>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace vnxhost {

struct RunLimits {
    int blocks = 0;     // stop once every output released this many blocks (0: no limit)
    double seconds = 0; // stop at this experiment time (0: no limit)
    // 0: experiment time follows the clock; else it grows this much with every
    // cycle in which no module worked on the bus (or a real second went by)
    double cycleSeconds = 0;
    // Experiment time is the test clock's, which moves on a millisecond a
    // cycle: a run of any length takes no real time to wait (the simulator
    // runs in lockstep with that clock).
    bool testClock = false;
    // A signal noted here (non-zero) stops the run between two cycles, as
    // the host's Stop does.
    const volatile std::sig_atomic_t* stopSignal = nullptr;
    // Called after every cycle with the experiment time.
    std::function<void(double now)> afterCycle;
};

struct RunResult {
    bool started = false;         // every module answered MODMSG_START with non-zero
    bool stoppedByModule = false; // a module called StopExperiment
    int stopSignal = 0;           // the signal that stopped the run, or 0
    int unwired = 0;              // connections that named no module's output, each told
    int cycles = 0;
    double endTime = 0;
    bool Clean() const { return started && !stoppedByModule && stopSignal == 0 && unwired == 0; }
};

// Runs the modules (in worksheet order) of an instantiated worksheet. Each
// press (its module and action found) is made, in the order of their times,
// at the first cycle that reaches its time, before the process calls.
RunResult RunExperiment(const worksheet::Worksheet& sheet,
                        const std::vector<ModuleInstance*>& modules, const RunLimits& limits,
                        std::span<ActionPress> presses = {});

// Every released sample of every output as CSV: "time" and one column per
// output ("MODULE.CHANNEL"), one row per sample time, empty where an output has
// no sample at that time. Returns the number of samples written.
size_t WriteSamplesCsv(const std::vector<ModuleInstance*>& modules, std::ostream& out);

} // namespace vnxhost
