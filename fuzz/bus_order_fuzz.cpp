// Whose is a line: scripts of reads and blocking queries on one port, their
// replies lost, late (in the port's order or at their own time, before or
// over another module's, the module hearing nothing meanwhile or answering
// what it heard after it), garbled, cut off, doubled or drowned in noise,
// the port away for more than a second, a module that comes up (late) after
// the start, run through the scheduler and the blocking transaction against
// the simulated modules. Every value and reply taken must be the line of a
// send of its own command and request; one that is not stops the run with
// the script.
#include "tests/support/bus_script.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using busscript::Step;

// Every kind that spoils a reply but a port closed for good, which forgets
// the line; a port away comes back.
constexpr modsim::Fault kSpoils[] = {
    modsim::Fault::None,      modsim::Fault::Silent,     modsim::Fault::Question,
    modsim::Fault::Split,     modsim::Fault::Overlong,   modsim::Fault::Garbage,
    modsim::Fault::Late,      modsim::Fault::Late,       modsim::Fault::Late,
    modsim::Fault::Truncated, modsim::Fault::NoiseBurst, modsim::Fault::Unordered,
    modsim::Fault::Unordered, modsim::Fault::Unordered,  modsim::Fault::Queued,
    modsim::Fault::Queued,    modsim::Fault::Queued,     modsim::Fault::Away};

struct Script {
    busscript::Setup setup;
    std::vector<Step> steps;
};

// Byte 0 sets the port up; then three bytes a step. A byte left over at the
// end makes a module come up after the start.
Script Decode(const uint8_t* data, size_t size) {
    Script script;
    if (size == 0)
        return script;
    const uint8_t head = data[0];
    constexpr int kTimeOuts[] = {300, 100, 50, 1500};
    script.setup.busyTimeOut = kTimeOuts[head & 3];
    script.setup.brand = (head & 3) == 1 ? BRAND_XX04 : BRAND_QARL;
    script.setup.modules.resize(1 + (head >> 2) % 3);
    for (size_t i = 0; i < script.setup.modules.size(); ++i)
        script.setup.modules[i] = static_cast<int>(i) + 1;
    if (head & 0x40)
        script.setup.absent = {4};
    const int addresses =
        static_cast<int>(script.setup.modules.size() + script.setup.absent.size());
    for (size_t at = 1; at + 3 <= size && script.steps.size() < 24; at += 3) {
        const uint8_t what = data[at], spoil = data[at + 1], amount = data[at + 2];
        Step step;
        step.address = 1 + (what >> 2) % addresses;
        step.address =
            step.address > static_cast<int>(script.setup.modules.size()) ? 4 : step.address;
        step.channel = (what >> 5) % 3;
        switch (what & 3) {
        case 0:
        case 1:
            step.kind = Step::Kind::Read;
            break;
        case 2:
            step.kind = Step::Kind::Query;
            break;
        default:
            step.kind = spoil & 1 ? Step::Kind::Noise : Step::Kind::Wait;
            step.bytes = 1 + amount % 40;
            step.ms = step.kind == Step::Kind::Noise ? (spoil >> 1) * 2 : amount * 10;
            break;
        }
        if (step.kind == Step::Kind::Read || step.kind == Step::Kind::Query) {
            const modsim::Fault fault = kSpoils[(spoil >> 2) % std::size(kSpoils)];
            // Late within the longest reply time: beyond it no reader can tell.
            // Away for 1 to 4 s.
            for (int r = 0; r < (spoil & 3); ++r)
                step.replies.push_back({fault, fault == modsim::Fault::Away
                                                   ? 1001 + amount * 12 / (r + 1)
                                                   : amount * 1990 / 255 / (r + 1)});
        }
        script.steps.push_back(step);
    }
    // Up at 0 to 3.5 s, 0 to 1960 ms late.
    if ((size - 1) % 3 != 0) {
        const uint8_t last = data[size - 1];
        script.setup.arrivals.push_back(
            {1 + (last & 3) % static_cast<int>(script.setup.modules.size()),
             ((last >> 2) & 7) * 500, (last >> 5) * 280});
    }
    return script;
}

void Print(const Script& script) {
    std::fprintf(stderr, "busy time-out %d, modules %zu%s\n", script.setup.busyTimeOut,
                 script.setup.modules.size(), script.setup.absent.empty() ? "" : ", 04 absent");
    for (const busscript::Arrival& a : script.setup.arrivals)
        std::fprintf(stderr, "module %02X up at %d ms, %d ms late\n", a.address, a.atMs, a.lateMs);
    for (const Step& s : script.steps) {
        const char* kinds[] = {"read", "query", "noise", "wait"};
        std::fprintf(stderr, "  %s %02X/%d bytes %d ms %d:", kinds[static_cast<int>(s.kind)],
                     s.address, s.channel, s.bytes, s.ms);
        for (const busscript::Spoilt& r : s.replies)
            std::fprintf(stderr, " %s %d", modsim::FaultName(r.fault), r.lateMs);
        std::fprintf(stderr, "\n");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Script script = Decode(data, size);
    if (script.steps.empty())
        return 0;
    const busscript::Outcome outcome = busscript::Run(script.setup, script.steps);
    if (outcome.wrong > 0) {
        std::fprintf(stderr, "wrong: %s\n", outcome.firstWrong.c_str());
        Print(script);
        for (const std::string& line : outcome.monitor)
            std::fprintf(stderr, "%s\n", line.c_str());
        std::abort();
    }
    return 0;
}
