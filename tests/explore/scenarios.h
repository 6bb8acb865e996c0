// The scenarios the explorer runs, at two scopes: "small", part of the test
// suite (seconds under the emulator), and "large", from scripts/explore.sh.
// Each is a row: a few requests on one port, the port's rate and busy
// time-out, how its modules play, and what the wire may do to them (its
// PeerSetup: how many lines may go wrong, and how). A row meant for more
// than one rate and time-out is given once and run at each.
#pragma once

#include "tests/explore/wire_explorer.h"

#include <string>
#include <utility>
#include <vector>

namespace explore {

// A rate and a busy time-out a row runs at.
struct PortTiming {
    int baud;
    int busyTimeOut;
};

// The rates and time-outs where lines are long against the time-out (XX04's
// 100 ms at 1200 baud), usual, and short against it.
inline const std::vector<PortTiming>& EveryTiming() {
    static const std::vector<PortTiming> timings{{1200, 100}, {9600, 300}, {115200, 1500}};
    return timings;
}

// `passes` passes over the modules' reads, `idleMs` between them.
inline std::vector<Op> Passes(int passes, const std::vector<Op>& pass, int idleMs) {
    std::vector<Op> ops;
    for (int p = 0; p < passes; ++p) {
        ops.insert(ops.end(), pass.begin(), pass.end());
        if (idleMs > 0)
            ops.push_back(Idle(idleMs));
    }
    return ops;
}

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
        // A module absent at first that starts answering mid-run, late.
        {.name = "a module that comes up mid-run",
         .modules = {2},
         .absentAtFirst = {1},
         .warmReads = 1,
         .ops = {Read(1, 0), Read(2, 0), Read(1, 0), Read(2, 1)},
         .peer = {.fates = {Fate::Late}, .faults = large ? 2 : 1}},
        // A blocking query asked again, in a new experiment, once the
        // device is back: the write that found it away sent nothing, so
        // the earlier query's late line answers no send of this one.
        {.name = "a query after a write that sent nothing",
         .modules = {1, 2},
         .ops = {Query(2, 0), NewExperiment(), Query(2, 0), Read(1, 0)},
         .peer = {.fates = {Fate::Late}, .faults = 1, .aways = 1, .waitEnds = false}},
        // ReOpenComOnError: a third send after the second time-out.
        {.name = "reopened at the second time-out",
         .modules = {1, 2},
         .warmReads = 1,
         .ops = {Read(1, 0), Read(2, 0), Read(1, 0)},
         .peer = {.fates = small({Fate::Lost, Fate::Late}), .faults = large ? 3 : 2},
         .reopen = true},
        // Digital reads, whose replies are marked '!' like the queries'
        // that fence them; module 3's name reply is as long as its data
        // lines, so its configuration query fences it.
        {.name = "data replies marked '!'",
         .modules = {1, 3},
         .warmReads = 0,
         .ops = {ReadDigital(3), ReadDigital(1), ReadDigital(3), Query(1, 0)},
         .peer = {.fates = small({Fate::Late, Fate::Lost}), .faults = large ? 3 : 2}},
    };
    // Rows run at each rate and busy time-out.
    const std::vector<Scenario> timed{
        // All-channel reads (57 characters): on time, late, and beginning
        // just before or just after the busy time-out; a neighbour's long
        // late line while a read waits to leave.
        {.name = "long lines",
         .modules = {1, 2},
         .warmReads = 1,
         .ops = {ReadAll(1), ReadAll(2), ReadAll(1)},
         .peer = {.fates = {Fate::Late}, .faults = large ? 2 : 1, .nearTimeOut = true}},
        // A module that answers every command 1.5 s late with a long line
        // (no query of it kept, so that no fence of it is sent): its lines
        // that came between two of its requests break their row, so it
        // never rests; and once its requests given up have shown it late,
        // it is awaited long enough.
        {.name = "a module late on every command",
         .modules = {2},
         .unheard = {1},
         .plays = {{.address = 1, .lateMs = 1500}},
         .warmReads = 1,
         .ops = {ReadAll(1), Read(2, 0), ReadAll(1), Read(1, 1), Read(2, 0), ReadAll(1),
                 Read(1, 1)},
         .peer = {.faults = large ? 1 : 0}},
        // The device away for less and for more than a second, during a
        // module's first blocking command (no reply of it kept yet) and
        // during reads.
        {.name = "the device away",
         .modules = {2},
         .unheard = {1},
         .ops = {Query(1, 1), Read(2, 0), Read(1, 0), Query(2, 1)},
         .peer = {.faults = large ? 1 : 0, .aways = 1, .waitEnds = false}},
        // The device going away and back twice, each time within a second:
        // a read or a blocking command is sent at most as often as its
        // rules allow.
        {.name = "a device flapping",
         .modules = {1, 2},
         .warmReads = 1,
         .ops = {Read(1, 0), Query(2, 1), Read(1, 1)},
         .peer = {.faults = 0, .aways = 2, .waitEnds = false, .awayLongMs = 900}},
        // A module silent over many passes and back: it rests 1 s, 2 s,
        // then 4 s, is asked once after each rest, and is read once back.
        {.name = "a module resting and back",
         .modules = {1, 2},
         .plays = {{.address = 2, .silences = {{1, 90}}}},
         .warmReads = 1,
         .ops = Passes(42, {Read(1, 0), Read(2, 0)}, 400),
         .peer = {.faults = 0, .waitEnds = false}},
    };
    for (const Scenario& row : timed)
        for (const PortTiming& t : EveryTiming()) {
            Scenario sc = row;
            sc.name += " at " + std::to_string(t.baud) + " baud, BusyTimeOut " +
                       std::to_string(t.busyTimeOut);
            sc.baud = t.baud;
            sc.busyTimeOut = t.busyTimeOut;
            all.push_back(std::move(sc));
        }
    // A module silent, back, answered, then silent again: one request
    // unanswered after it was answered is no rest.
    all.push_back({.name = "a module flapping",
                   .modules = {1, 2},
                   .plays = {{.address = 2, .silences = {{1, 7}, {13, 19}}}},
                   .warmReads = 1,
                   .ops = Passes(9, {Read(1, 0), Read(2, 0)}, 400),
                   .peer = {.faults = 0, .waitEnds = false}});
    // A module resting, back with a late line: the line ends its rest.
    all.push_back({.name = "a late line during a rest",
                   .modules = {1, 2},
                   .plays = {{.address = 2, .silences = {{1, 7}}}},
                   .warmReads = 1,
                   .ops = Passes(large ? 6 : 5, {Read(1, 0), Read(2, 0)}, 400),
                   .peer = {.fates = {Fate::Late}, .faults = 1, .waitEnds = false}});
    // A module alone on its port, resting, back with a late line: nothing
    // else reads the port, and the line ends its rest all the same.
    all.push_back({.name = "a module resting alone",
                   .modules = {1},
                   .plays = {{.address = 1, .silences = {{0, 4}}}},
                   .warmReads = 1,
                   .ops = Passes(8, {Read(1, 0)}, 400),
                   .peer = {.fates = {Fate::Late}, .faults = 1, .waitEnds = false}});
    // A module resting when the experiment stops; the next one starts
    // with its modules' queries, the module answering again from the
    // second of them.
    all.push_back({.name = "a new experiment during a rest",
                   .modules = {1, 2},
                   .plays = {{.address = 2, .silences = {{1, 11}}}},
                   .warmReads = 1,
                   .ops =
                       [] {
                           std::vector<Op> ops = Passes(3, {Read(1, 0), Read(2, 0)}, 300);
                           for (const Op& op : {NewExperiment(), Query(2, 1), Query(2, 0),
                                                Query(1, 1), Read(2, 0), Read(1, 0), Read(2, 1)})
                               ops.push_back(op);
                           return ops;
                       }(),
                   .peer = {.fates = {Fate::Late}, .faults = large ? 1 : 0, .waitEnds = false}});
    // Nine modules resting at once: their probes fill the ledger (8 sends
    // owed), and the ninth waits; one comes back.
    {
        Scenario sc{.name = "the ledger full of probes",
                    .warmReads = 1,
                    .peer = {.fates = {Fate::Late}, .faults = large ? 1 : 0, .waitEnds = false},
                    .busyTimeOut = 100};
        std::vector<Op> pass;
        for (int a = 1; a <= 9; ++a) {
            sc.modules.push_back(a);
            sc.plays.push_back({.address = a, .silences = {{0, a == 9 ? 50 : 999}}});
            pass.push_back(Read(a, 0));
        }
        sc.ops = Passes(6, pass, 250);
        all.push_back(std::move(sc));
    }
    if (!large)
        return all;
    // The device away, for less or more than a second, while a module rests.
    all.push_back({.name = "the device away during a rest",
                   .modules = {1, 2},
                   .plays = {{.address = 2, .silences = {{1, 7}}}},
                   .warmReads = 1,
                   .ops = Passes(6, {Read(1, 0), Read(2, 0)}, 400),
                   .peer = {.faults = 0, .aways = 1, .waitEnds = false}});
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
