// Stretches of a run in which a module with outputs delivered no block: what
// `vnxhost run` names, so that a module that stopped delivering is never left
// to an empty stretch of its columns.
#pragma once

#include "vnxhost/host.h"

#include <vector>

namespace vnxhost {

// Experiment time a block of one of a module's outputs covers.
struct BlockSpan {
    double start;
    double duration;
};

// Experiment time, in seconds, with no block of a module's outputs.
struct Silence {
    double from;
    double to;
};

// The silences to tell of a module in a run from 0 to `runEnd` seconds, given
// its blocks (of all its outputs, in any order) and its period: each stretch
// without a block longer than 5 s or ten periods, whichever is longer. A
// module without any block has the whole run as its one silence, once that
// run was long enough to judge it by.
std::vector<Silence> Silences(std::vector<BlockSpan> blocks, double period, double runEnd);

// Those of the module `m` from its outputs' released blocks. Its period is its
// longest block; without a block, the longest time base of its outputs.
std::vector<Silence> SilencesOf(const ModuleInstance& m, double runEnd);
// The same for one of its outputs alone.
std::vector<Silence> SilencesOfOutput(const ModuleInstance& m, int output, double runEnd);

} // namespace vnxhost
