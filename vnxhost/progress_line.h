// The progress of a run on the terminal: one line on standard error,
// refreshed about once a second, with the experiment time, the samples so
// far and the outputs that went without samples for too long. Nothing is
// shown when standard error is no terminal (a file, a pipe, a test).
#pragma once

#include "vnxhost/host.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace vnxhost {

// What the line shows at experiment time `now` (seconds): `totalSeconds` 0
// for a run limited by blocks only, `totalBlocks` 0 for one limited by time.
std::string ProgressText(const std::vector<ModuleInstance*>& modules, double now,
                         double totalSeconds, int totalBlocks);

class ProgressLine {
  public:
    ProgressLine(double totalSeconds, int totalBlocks);
    // The line is taken away: what follows starts on a clean line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws the line when a second went by since it was last drawn.
    void Update(const std::vector<ModuleInstance*>& modules, double now);

  private:
    static ssize_t WriteThrough(void* self, const char* data, size_t size);
    void Erase();

    double totalSeconds_;
    int totalBlocks_;
    bool shown_ = false;
    std::FILE* terminal_ = nullptr; // standard error as it was; null: no terminal
    std::chrono::steady_clock::time_point lastDrawn_;
};

} // namespace vnxhost
