#include "vnxhost/experiment.h"

#include "platform/serial.h"
#include "platform/text_encoding.h"
#include "platform/ticks.h"
#include "vnxhost/host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <thread>

namespace vnxhost {
namespace {

ModuleInstance* Named(const std::vector<ModuleInstance*>& modules, const std::string& name) {
    for (ModuleInstance* m : modules)
        if (name == m->record.name)
            return m;
    return nullptr;
}

// A connection moves every block its source output releases to the input.
struct Link {
    const OutputConnector* source;
    ModuleInstance* target;
    int input;
    size_t delivered = 0;
};

// Those the worksheet's connections make; one that names no module's output
// is told and counted in `unwired`.
std::vector<Link> Links(const worksheet::Worksheet& sheet,
                        const std::vector<ModuleInstance*>& modules, int& unwired) {
    std::vector<Link> links;
    for (size_t i = 0; i < sheet.modules.size() && i < modules.size(); ++i)
        for (const worksheet::Connection& c : sheet.modules[i].connections) {
            ModuleInstance* source = Named(modules, c.source);
            if (!source || c.output >= source->record.outputCount ||
                c.input >= modules[i]->record.inputCount) {
                std::fprintf(stderr, "vnxhost: %s: input %d has no source %s output %d\n",
                             plat::Utf8FromAnsi(modules[i]->record.name).c_str(), c.input,
                             plat::Utf8FromAnsi(c.source).c_str(), c.output);
                ++unwired;
                continue;
            }
            links.push_back({&source->connectors[c.output], modules[i], c.input});
        }
    return links;
}

void MoveBlocks(std::vector<Link>& links) {
    for (Link& link : links) {
        const auto& released = ReleasedBlocks(link.source);
        for (; link.delivered < released.size(); ++link.delivered) {
            const ReleasedBlock& b = released[link.delivered];
            QueueInputBlock(&link.target->record, link.input, b.samples, b.startTime,
                            b.sampleDistance);
        }
    }
}

size_t FewestBlocks(const std::vector<ModuleInstance*>& modules) {
    std::optional<size_t> fewest;
    for (ModuleInstance* m : modules)
        for (int k = 0; k < m->record.outputCount; ++k)
            fewest = std::min(fewest.value_or(SIZE_MAX), ReleasedBlocks(&m->connectors[k]).size());
    return fewest.value_or(0);
}

// While a reply is awaited a module answers 1 without having done anything:
// look again once input comes (or at the latest after a while, for the
// modules' time-outs), instead of spinning. A module that could go on
// without input goes on within its own call.
constexpr long kBusWaitMicros = 2000;
constexpr double kLongestIdleSleep = 0.05;

// Experiment time at which the next block of some output falls due: the end
// of its last released block. Output-only modules, and outputs without a
// block yet, may be due at once.
double NextDueTime(const std::vector<ModuleInstance*>& modules, double now) {
    double due = now + kLongestIdleSleep;
    for (ModuleInstance* m : modules) {
        if (m->record.outputCount == 0)
            return now;
        for (int k = 0; k < m->record.outputCount; ++k) {
            const auto& released = ReleasedBlocks(&m->connectors[k]);
            if (released.empty())
                return now;
            const ReleasedBlock& last = released.back();
            due = std::min(due, last.startTime + last.samples.size() * last.sampleDistance);
        }
    }
    return due;
}

} // namespace

RunResult RunExperiment(const worksheet::Worksheet& sheet,
                        const std::vector<ModuleInstance*>& modules, const RunLimits& limits,
                        std::span<ActionPress> presses) {
    RunResult result;
    std::vector<ActionPress*> waiting;
    for (ActionPress& press : presses)
        waiting.push_back(&press);
    std::ranges::stable_sort(waiting, {}, &ActionPress::time);
    for (ModuleInstance* m : modules) {
        for (int k = 0; k < m->record.outputCount; ++k)
            SendModuleMessage(m, MODMSG_TIMEBASE, static_cast<WPARAM>(k));
        SendModuleMessage(m, MODMSG_OUTPUT_NAMES);
    }
    std::vector<Link> links = Links(sheet, modules, result.unwired);
    const int stopsBefore = StopExperimentCalls();
    SetExperimentTime(0);
    SetExperimentRunning(true);
    result.started = true;
    for (ModuleInstance* m : modules)
        if (!SendModuleMessage(m, MODMSG_START)) {
            result.started = false;
            break;
        }

    const auto begin = std::chrono::steady_clock::now();
    // With a cycle time, experiment time stands still while modules work on
    // the bus, so that how fast the bus is does not show in the time axis; a
    // module that never stops working holds it a real second at most.
    int idleCycles = 0;
    auto lastStep = begin;
    const DWORD firstTick = plat::clock::Now();
    while (result.started && StopExperimentCalls() == stopsBefore) {
        double now =
            limits.testClock ? (plat::clock::Now() - firstTick) / 1000.0
            : limits.cycleSeconds > 0
                ? idleCycles * limits.cycleSeconds
                : std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (limits.seconds > 0 && now >= limits.seconds)
            break;
        if (limits.stopSignal && *limits.stopSignal != 0) {
            result.stopSignal = *limits.stopSignal;
            break;
        }
        SetExperimentTime(now);
        for (; !waiting.empty() && waiting.front()->time <= now; waiting.erase(waiting.begin()))
            PressAction(*waiting.front(), now);
        bool worked = false;
        for (ModuleInstance* m : modules)
            worked |= ProcessModule(m) != 0;
        MoveBlocks(links);
        ++result.cycles;
        if (limits.afterCycle)
            limits.afterCycle(now);
        if (limits.blocks > 0 && FewestBlocks(modules) >= static_cast<size_t>(limits.blocks))
            break;
        if (limits.testClock) {
            plat::clock::Advance(1);
            continue;
        }
        if (limits.cycleSeconds > 0) {
            const auto real = std::chrono::steady_clock::now();
            if (!worked || real - lastStep > std::chrono::seconds(1)) {
                ++idleCycles;
                lastStep = real;
            }
            continue;
        }
        if (worked) {
            plat::SerialWaitAnyInput(kBusWaitMicros);
        } else {
            double idle = NextDueTime(modules, now) - now;
            std::this_thread::sleep_for(
                std::chrono::duration<double>(std::clamp(idle, 0.001, kLongestIdleSleep)));
        }
    }
    result.stoppedByModule = StopExperimentCalls() != stopsBefore;
    result.endTime = ExperimentTime();
    for (ModuleInstance* m : modules)
        SendModuleMessage(m, MODMSG_STOP);
    SetExperimentRunning(false);
    return result;
}

size_t WriteSamplesCsv(const std::vector<ModuleInstance*>& modules, std::ostream& out) {
    std::vector<const OutputConnector*> columns;
    out << "time";
    for (ModuleInstance* m : modules)
        for (int k = 0; k < m->record.outputCount; ++k) {
            columns.push_back(&m->connectors[k]);
            out << ',' << plat::Utf8FromAnsi(m->record.name) << '.'
                << plat::Utf8FromAnsi(ChannelName(&m->connectors[k]));
        }
    out << '\n';
    // Sample times as whole microseconds, so that equal times meet in one row.
    std::map<long long, std::vector<std::optional<float>>> rows;
    size_t samples = 0;
    for (size_t c = 0; c < columns.size(); ++c)
        for (const ReleasedBlock& b : ReleasedBlocks(columns[c]))
            for (size_t i = 0; i < b.samples.size(); ++i) {
                auto t = std::llround((b.startTime + i * b.sampleDistance) * 1e6);
                auto& row = rows[t];
                row.resize(columns.size());
                samples += !row[c].has_value();
                row[c] = b.samples[i];
            }
    char text[64];
    for (const auto& [micros, values] : rows) {
        std::snprintf(text, sizeof text, "%.6f", micros / 1e6);
        out << text;
        for (const auto& v : values) {
            out << ',';
            if (v) {
                std::snprintf(text, sizeof text, "%.7g", *v);
                out << text;
            }
        }
        out << '\n';
    }
    return samples;
}

} // namespace vnxhost
