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
    std::vector<Scenario> all;

    // Two modules heard from the start, their usual times known: a line
    // late before or after each later send and line, or lost.
    Scenario pair;
    pair.name = "two heard modules, reads";
    pair.modules = {1, 2};
    pair.warmReads = 2;
    pair.ops = {Read(2, 0), Read(1, 0), Read(1, 1)};
    pair.peer.fates = large ? every : std::vector<Fate>{Fate::Late};
    pair.peer.faults = 3;
    pair.peer.overlaps = large ? 1 : 0;
    pair.peer.waitEnds = large;
    all.push_back(pair);

    // A module no line of which was taken yet: its first lines spoilt,
    // then a blocking command to a neighbour fenced by the third module.
    Scenario unheard;
    unheard.name = "a module never heard";
    unheard.modules = {2, 3};
    unheard.unheard = {1};
    unheard.warmReads = 2;
    unheard.ops = {Read(1, 0), Read(1, 0), Query(2, 1)};
    unheard.peer.fates =
        large ? every : std::vector<Fate>{Fate::Late, Fate::Lost, Fate::Cut, Fate::Refused};
    unheard.peer.faults = large ? 3 : 2;
    all.push_back(unheard);

    // A module that died beside one that answers, and stray bytes.
    Scenario dead;
    dead.name = "a dead module and stray bytes";
    dead.modules = {1};
    dead.dead = {2};
    dead.warmReads = 1;
    dead.ops = {Read(2, 0), Read(1, 0), Read(1, 1)};
    dead.peer.strays = large ? 2 : 1;
    dead.peer.faults = large ? 1 : 0;
    all.push_back(dead);

    // The device away for less and for more than a second, during a
    // module's first blocking command (no reply of it kept yet) and during
    // reads.
    Scenario away;
    away.name = "the device away";
    away.modules = {2};
    away.unheard = {1};
    away.ops = {Query(1, 1), Read(2, 0), Read(1, 0), Query(2, 1)};
    away.peer.aways = 1;
    away.peer.faults = large ? 1 : 0;
    away.peer.waitEnds = false;
    all.push_back(away);

    // A module absent at first that starts answering mid-run, late.
    Scenario comesUp;
    comesUp.name = "a module that comes up mid-run";
    comesUp.modules = {2};
    comesUp.absentAtFirst = {1};
    comesUp.warmReads = 1;
    comesUp.ops = {Read(1, 0), Read(2, 0), Read(1, 0), Read(2, 1)};
    comesUp.peer.fates = {Fate::Late};
    comesUp.peer.faults = large ? 2 : 1;
    all.push_back(comesUp);

    if (large) {
        // A new experiment while lines of the last one are owed, the device
        // away before or after it.
        Scenario again;
        again.name = "a new experiment while lines are owed";
        again.modules = {1, 2};
        again.warmReads = 1;
        again.ops = {Read(2, 0), Read(1, 0), NewExperiment(), Read(1, 0), Read(2, 0)};
        again.peer.faults = 2;
        again.peer.aways = 1;
        again.peer.waitEnds = false;
        all.push_back(again);

        // Three modules, a blocking query among the reads.
        Scenario three;
        three.name = "three modules, reads and a query";
        three.modules = {1, 2, 3};
        three.warmReads = 2;
        three.ops = {Read(3, 0), Read(2, 0), Query(1, 0), Read(1, 1)};
        three.peer.fates = {Fate::Late, Fate::Lost, Fate::Cut};
        three.peer.faults = 3;
        three.peer.overlaps = 1;
        all.push_back(three);
    }
    return all;
}

} // namespace explore
