// When a module is on the line at all, and how late it answers: a module
// switched on after the start, one that stops and answers again, one whose
// every reply comes late once it is up.
#pragma once

#include <utility>
#include <vector>

namespace modsim {

// Times are the simulator's (Simulator::NowMs).
struct Presence {
    double fromMs = 0; // it hears nothing before
    // From `fromMs` on each reply begins this much later than normal, at its
    // own time; commands it gets meanwhile are answered in order after it.
    int lateMs = 0;
    // Stretches [from, to) in which it hears nothing (to negative: for ever).
    std::vector<std::pair<double, double>> off;

    bool Hears(double ms) const {
        if (ms < fromMs)
            return false;
        for (const auto& [from, to] : off)
            if (ms >= from && (to < 0 || ms < to))
                return false;
        return true;
    }
    int LateMsAt(double ms) const { return ms >= fromMs ? lateMs : 0; }
};

} // namespace modsim
