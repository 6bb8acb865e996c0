#include "vnxhost/silences.h"

#include <algorithm>
#include <utility>

namespace vnxhost {
namespace {

// Seconds without a block that are told however long a module's period is.
constexpr double kLongestSilence = 5.0;

} // namespace

std::vector<Silence> Silences(std::vector<BlockSpan> blocks, double period, double runEnd) {
    std::vector<Silence> silences;
    if (blocks.empty()) {
        // The first block falls due as the run starts. A whole period later
        // (or after five seconds, where the period is longer) it should have
        // come: none means every request so far failed, however short the
        // run. A shorter run has no block to judge the module by.
        if (runEnd >= std::min(period, kLongestSilence))
            silences.push_back({0, runEnd});
        return silences;
    }
    // By the blocks' own times, not by when they came: a module that caught
    // up late stamped its blocks with their due times.
    std::ranges::sort(blocks, {}, &BlockSpan::start);
    const double longest = std::max(kLongestSilence, 10 * period);
    double covered = 0;
    for (const BlockSpan& b : blocks) {
        if (b.start - covered > longest)
            silences.push_back({covered, b.start});
        covered = std::max(covered, b.start + b.duration);
    }
    if (runEnd - covered > longest)
        silences.push_back({covered, runEnd});
    return silences;
}

namespace {

// The silences of outputs `first` to `last` of `m`, judged together.
std::vector<Silence> SilencesOfOutputs(const ModuleInstance& m, int first, int last,
                                       double runEnd) {
    std::vector<BlockSpan> blocks;
    double period = 0;
    for (int k = first; k <= last; ++k)
        for (const ReleasedBlock& b : ReleasedBlocks(&m.connectors[k])) {
            blocks.push_back({b.startTime, b.samples.size() * b.sampleDistance});
            period = std::max(period, blocks.back().duration);
        }
    if (blocks.empty())
        for (int k = first; k <= last; ++k)
            period = std::max(period, m.connectors[k].blockSize * m.connectors[k].sampleDistance);
    return Silences(std::move(blocks), period, runEnd);
}

} // namespace

std::vector<Silence> SilencesOf(const ModuleInstance& m, double runEnd) {
    if (m.record.outputCount <= 0)
        return {}; // an output module delivers nothing
    return SilencesOfOutputs(m, 0, m.record.outputCount - 1, runEnd);
}

std::vector<Silence> SilencesOfOutput(const ModuleInstance& m, int output, double runEnd) {
    if (output < 0 || output >= m.record.outputCount)
        return {};
    return SilencesOfOutputs(m, output, output, runEnd);
}

} // namespace vnxhost
