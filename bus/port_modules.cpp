#include "bus/port_modules.h"

#include "bus/com_port.h"
#include "bus/reply_text.h"
#include "bus/transact.h"
#include "platform/ticks.h"

#include <algorithm>
#include <array>

namespace portmodules {

namespace {

// A module whose requests went unanswered, none of its lines coming, rests:
// its requests skip their turns for a while, so that what waiting out its
// sends costs is spread over more of its neighbours' requests. The rest
// doubles up to kLongestRestMs; its first line ends it.
struct Rest {
    unsigned char failed = 0; // requests in a row that ended unanswered
    DWORD begunAt = 0;        // when the last of them began
    DWORD at = 0;             // when it ended
};
constexpr unsigned char kRestAfter = 2;
constexpr DWORD kFirstRestMs = 1000;
constexpr DWORD kLongestRestMs = 4000;

DWORD restMs(const Rest& rest) {
    if (rest.failed < kRestAfter)
        return 0;
    const int doublings = std::min(rest.failed - kRestAfter, 8);
    return std::min(kLongestRestMs, kFirstRestMs << doublings);
}

struct Module {
    Rest rest;
    const ModuleRecord* record = nullptr;
};
// Static, and reset in place: too large for a copy on a stack.
std::array<std::array<Module, 256>, MAX_COM_PORTS> modules;
Module none;

Module& moduleAt(int com, int address) {
    if (com < 1 || com > MAX_COM_PORTS || address < 0 || address > 0xFF) {
        none = {};
        return none;
    }
    return modules[static_cast<size_t>(com - 1)][static_cast<size_t>(address)];
}

} // namespace

void Forget() {
    for (auto& port : modules)
        port.fill(Module{});
}

void Seen(int com, int address, const ModuleRecord* module) {
    moduleAt(com, address).record = module;
}

const ModuleRecord* RecordOf(int com, int address) {
    return moduleAt(com, address).record;
}

// Requests are unanswered in a row only while no line of the module comes:
// a line since the last of them began, during it or after it, starts the
// row again with this one. A module whose every line comes late never rests.
void Unanswered(int com, int address, DWORD begunAt, DWORD now) {
    Rest& rest = moduleAt(com, address).rest;
    const bool row = rest.failed > 0 && !ModuleHeardSince(com, address, rest.begunAt);
    rest.failed = row ? static_cast<unsigned char>(std::min(rest.failed + 1, 255)) : 1;
    rest.begunAt = begunAt;
    rest.at = now;
}

bool Probed(int com, int address) {
    return moduleAt(com, address).rest.failed >= kRestAfter;
}

bool Resting(int com, int address) {
    Rest& rest = moduleAt(com, address).rest;
    if (rest.failed < kRestAfter)
        return false;
    if (ModuleHeardSince(com, address, rest.at)) {
        rest = {};
        return false;
    }
    return replytext::after(rest.at, GetTickCount()) < restMs(rest);
}

} // namespace portmodules
