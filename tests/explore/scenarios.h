// The scenarios the explorer runs, at two scopes: "small", part of the test
// suite (seconds under the emulator), and "large", from scripts/explore.sh.
// Each is a few requests on one port; what the wire may do to them is
// bounded by its PeerSetup (how many lines may go wrong, and how).
#pragma once

#include "tests/explore/wire_explorer.h"

#include <string>
#include <vector>

namespace explore {

inline std::vector<Scenario> Scenarios(const std::string& scope) {
    const bool large = scope == "large";
    const std::vector<Fate> every{Fate::Late,    Fate::Lost,    Fate::Cut,
                                  Fate::TooLong, Fate::Garbled, Fate::Refused};
    const auto small = [large, &every](std::vector<Fate> fates) { return large ? every : fates; };
    std::vector<Scenario> all{
        // Two modules heard from the start, their usual times known: a line
        // late before or after each later send and line, or lost.
        {.name = "two heard modules, reads",
         .modules = {1, 2},
         .warmReads = 2,
         .ops = {Read(2, 0), Read(1, 0), Read(1, 1)},
         .peer = {.fates = small({Fate::Late}),
                  .faults = 3,
                  .overlaps = large ? 1 : 0,
                  .waitEnds = large}},
        // A module no line of which was taken yet: its first lines spoilt,
        // then a blocking command to a neighbour fenced by the third module.
        {.name = "a module never heard",
         .modules = {2, 3},
         .unheard = {1},
         .warmReads = 2,
         .ops = {Read(1, 0), Read(1, 0), Query(2, 1)},
         .peer = {.fates = small({Fate::Late, Fate::Lost, Fate::Cut, Fate::Refused}),
                  .faults = large ? 3 : 2}},
        // A module that died beside one that answers, and stray bytes.
        {.name = "a dead module and stray bytes",
         .modules = {1},
         .dead = {2},
         .warmReads = 1,
         .ops = {Read(2, 0), Read(1, 0), Read(1, 1)},
         .peer = {.faults = large ? 1 : 0, .strays = large ? 2 : 1}},
        // The device away for less and for more than a second, during a
        // module's first blocking command (no reply of it kept yet) and
        // during reads.
        {.name = "the device away",
         .modules = {2},
         .unheard = {1},
         .ops = {Query(1, 1), Read(2, 0), Read(1, 0), Query(2, 1)},
         .peer = {.faults = large ? 1 : 0, .aways = 1, .waitEnds = false}},
        // A module absent at first that starts answering mid-run, late.
        {.name = "a module that comes up mid-run",
         .modules = {2},
         .absentAtFirst = {1},
         .warmReads = 1,
         .ops = {Read(1, 0), Read(2, 0), Read(1, 0), Read(2, 1)},
         .peer = {.fates = {Fate::Late}, .faults = large ? 2 : 1}},
    };
    if (!large)
        return all;
    // A new experiment while lines of the last one are owed, the device
    // away before or after it.
    all.push_back({.name = "a new experiment while lines are owed",
                   .modules = {1, 2},
                   .warmReads = 1,
                   .ops = {Read(2, 0), Read(1, 0), NewExperiment(), Read(1, 0), Read(2, 0)},
                   .peer = {.faults = 2, .aways = 1, .waitEnds = false}});
    // Three modules, a blocking query among the reads.
    all.push_back(
        {.name = "three modules, reads and a query",
         .modules = {1, 2, 3},
         .warmReads = 2,
         .ops = {Read(3, 0), Read(2, 0), Query(1, 0), Read(1, 1)},
         .peer = {.fates = {Fate::Late, Fate::Lost, Fate::Cut}, .faults = 3, .overlaps = 1}});
    return all;
}

} // namespace explore
