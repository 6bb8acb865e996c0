// What one scenario of the explorer is: the modules on one port and how
// they play, the port's rate and busy time-out, and the steps the driver
// takes (tests/explore/scenarios.h holds the table of them).
#pragma once

#include "tests/explore/wire_peer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace explore {

// One step of a schedule: a scheduled read (of a channel, of all eight
// channels, or of the digital inputs, whose reply is marked '!'), a
// blocking query ("$AAM" or "$AA2") as a module's start sends it, a new
// experiment, or time passing until the next pass (the host waiting for
// its next sample).
struct Op {
    enum class Kind { Read, ReadAll, ReadDigital, Query, NewExperiment, Idle };
    Kind kind = Kind::Read;
    int address = 1;
    int which = 0; // Read: the channel; Query: 0 "$AAM", 1 "$AA2"; Idle: ms

    bool scheduled() const {
        return kind == Kind::Read || kind == Kind::ReadAll || kind == Kind::ReadDigital;
    }
    std::string command() const {
        char text[8] = "";
        switch (kind) {
        case Kind::Read:
            std::snprintf(text, sizeof text, "#%02X%X", address, which);
            break;
        case Kind::ReadAll:
            std::snprintf(text, sizeof text, "#%02X", address);
            break;
        case Kind::ReadDigital:
            std::snprintf(text, sizeof text, "$%02X6", address);
            break;
        case Kind::Query:
            std::snprintf(text, sizeof text, "$%02X%c", address, which ? '2' : 'M');
            break;
        case Kind::NewExperiment:
        case Kind::Idle:
            break;
        }
        return text;
    }
};
inline Op Read(int address, int channel) {
    return {Op::Kind::Read, address, channel};
}
inline Op ReadAll(int address) {
    return {Op::Kind::ReadAll, address, 0};
}
inline Op ReadDigital(int address) {
    return {Op::Kind::ReadDigital, address, 0};
}
inline Op Query(int address, int which) {
    return {Op::Kind::Query, address, which};
}
inline Op NewExperiment() {
    return {Op::Kind::NewExperiment, 0, 0};
}
inline Op Idle(int ms) {
    return {Op::Kind::Idle, 0, ms};
}

struct Scenario {
    std::string name{};
    std::vector<int> modules{};       // answer, and are asked their queries at the start
    std::vector<int> unheard{};       // answer, but are not asked at the start
    std::vector<int> absentAtFirst{}; // answer from a choice point on
    std::vector<int> dead{};          // asked at the start, then never answer
    // Modules above that play otherwise: every line a fixed time late, or
    // silent over a span of steps.
    std::vector<ModulePlay> plays{};
    int warmReads = 0; // reads of each module at the start, so its usual time is known
    std::vector<Op> ops{};
    PeerSetup peer{};
    int baud = 9600;
    int busyTimeOut = 300;
    bool reopen = false; // ReOpenComOnError
};

} // namespace explore
