// A script of reads and blocking queries on one port of simulated modules,
// their replies spoilt as the script says, run through the scheduler and
// the blocking transaction against the simulator in lockstep with the test
// clock. Every value and reply taken is checked against what the module
// answered to the sends of its own request: one that another send brought
// (another channel's, another module's, an older request's) is wrong.
// The tests and the fuzz target share it.
#pragma once

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "modsim/modsim.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "vnxhost/host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace busscript {

// What goes wrong with one reply of a module.
struct Spoilt {
    modsim::Fault fault = modsim::Fault::None;
    int lateMs = 0;
};

struct Step {
    enum class Kind { Read, Query, Noise, Wait };
    Kind kind = Kind::Read;
    int address = 1;             // Read, Query
    int channel = 0;             // Read: 0 to 2; Query: 0 "$AAM", 1 "$AA2", 2 "$AA6"
    std::vector<Spoilt> replies; // the module's next replies, spoilt so before the step
    int bytes = 0;               // Noise: that many random bytes and a CR, beginning with
    int ms = 0;                  // the next command and spread over ms; Wait: ms
};

// A module on the line that is off until `atMs` after the script's start,
// and from then on answers every command `lateMs` late.
struct Arrival {
    int address = 1;
    int atMs = 0;
    int lateMs = 0;
};

struct Setup {
    BrandCode brand = BRAND_QARL;
    int busyTimeOut = 300;
    std::vector<int> modules{1, 2, 3};
    std::vector<int> absent{}; // read, never on the line
    std::vector<Arrival> arrivals{};
};

struct Outcome {
    int taken = 0; // values and replies taken
    int wrong = 0; // of them, not their own request's
    std::string firstWrong;
    std::vector<std::string> monitor; // what the RS-232 monitor showed, by tick
};

inline std::string QueryText(int address, int which) {
    char text[8];
    std::snprintf(text, sizeof text, "$%02X%c", address & 0xFF, "M26"[which % 3]);
    return text;
}

inline std::string ReadText(int address, int channel) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%X", address & 0xFF, channel & 0xF);
    return text;
}

// Channel c of module a reads a + c/10 and a thousandth more at every read
// (round a hundred): each read of a channel has a value of its own.
inline double FirstValue(int address, int channel) {
    return address + channel / 10.0;
}

namespace detail {

// What the module answered to the sends of `command` from line `from` on.
inline std::vector<std::string> RepliesTo(const modsim::Simulator& sim, size_t from,
                                          const std::string& command) {
    std::vector<std::string> replies;
    const std::vector<modsim::ReceivedLine> lines = sim.Lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].text == command && !lines[i].reply.empty())
            replies.push_back(lines[i].reply);
    return replies;
}

inline void Judge(Outcome& outcome, bool own, const std::string& what) {
    ++outcome.taken;
    if (own)
        return;
    if (outcome.wrong++ == 0)
        outcome.firstWrong = what;
}

inline void Read(modsim::Simulator& sim, const Step& step, int handle, float& value,
                 ModuleRecord& record, Outcome& outcome) {
    const size_t from = sim.Lines().size();
    value = NAN;
    if (ScanBegin(handle, &record) != 1)
        return;
    const DWORD start = plat::clock::Now();
    ScanState s = ScanStep(1);
    while (s == SS_BUSY && plat::clock::Now() - start < 60000) {
        plat::clock::Advance(1);
        s = ScanStep(1);
    }
    if (s == SS_READY) {
        const std::string command = ReadText(step.address, step.channel);
        bool own = false;
        for (const std::string& reply : RepliesTo(sim, from, command))
            own = own || static_cast<float>(std::strtod(reply.c_str() + 1, nullptr)) == value;
        char what[64];
        std::snprintf(what, sizeof what, "%s took %.3f", command.c_str(), value);
        Judge(outcome, own, what);
    }
    ScanRelease(1);
}

inline void Query(modsim::Simulator& sim, const Step& step, Outcome& outcome) {
    const size_t from = sim.Lines().size();
    const std::string command = QueryText(step.address, step.channel);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s", command.c_str());
    if (TransactCom(1, buffer, sizeof buffer, FALSE, 0) != COMRES_OK)
        return;
    bool own = false;
    for (const std::string& reply : RepliesTo(sim, from, command))
        own = own || reply == buffer;
    Judge(outcome, own, command + " took " + buffer);
}

} // namespace detail

// Runs the script from a fresh port: each module on the line first answers
// its name and configuration query, as a start asks them (but one that
// comes up later).
inline Outcome Run(const Setup& setup, const std::vector<Step>& steps) {
    Outcome outcome;
    char pattern[] = "/tmp/vnxscript.XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder)
        return outcome;
    setenv("VNX_COM_DIR", folder, 1);
    vnxhost::Reset();
    HostLookup(vnxhost::MainWindow());
    Brand = setup.brand;
    LowestModuleAddress = 1;
    BusyTimeOut = setup.busyTimeOut;
    ReOpenComOnError = FALSE;
    FlowControl = 0;
    NumComPorts = 0;
    plat::clock::UseTestClock(100000, 1);
    ForgetOwedLines();
    MonitorStart();
    {
        modsim::Simulator sim(folder);
        sim.AddPort(1);
        sim.SetPacing(1, 9600, 2, modsim::LineFrame{8, false, 1});
        for (int address : setup.modules) {
            modsim::SimModule m;
            m.address = address;
            m.model = 5019;
            for (int c = 0; c < 3; ++c) {
                const double first = FirstValue(address, c);
                m.analog[c] = modsim::ValueSource::Ramp(first, 0.001, first, first + 0.0995);
            }
            sim.AddModule(1, m);
        }
        sim.StartLockstep({[] { return plat::clock::Now(); },
                           [](uint32_t ms) { plat::clock::Advance(ms); },
                           [] { return plat::SerialBytesWritten(); }});
        plat::SetSerialPump([&sim] { sim.Pump(); });
        for (const Arrival& a : setup.arrivals) {
            modsim::Presence presence;
            presence.fromMs = sim.NowMs() + a.atMs;
            presence.lateMs = a.lateMs;
            sim.SetPresence(1, a.address, presence);
        }
        ComPortConfig config{1, 3, 8, 1, 0, 1, {}};
        PutPortConfig(&config);
        if (OpenCom(1, "script") && ScanInit()) {
            Outcome start;
            for (int address : setup.modules)
                for (int which : {1, 0}) {
                    Step query;
                    query.kind = Step::Kind::Query;
                    query.address = address;
                    query.channel = which;
                    detail::Query(sim, query, start);
                }
            std::vector<int> all = setup.modules;
            all.insert(all.end(), setup.absent.begin(), setup.absent.end());
            struct Channel {
                int address, channel, handle;
                float value;
            };
            std::vector<Channel> channels;
            channels.reserve(all.size() * 3);
            for (int address : all)
                for (int c = 0; c < 3; ++c)
                    channels.push_back({address, c, 0, 0.0f});
            for (Channel& ch : channels)
                ch.handle = ScanAddReadAi(1, ch.address, ch.channel, &ch.value, FALSE);
            ModuleRecord record{};
            std::strcpy(record.name, "Script");
            uint32_t noiseSeed = 1;
            for (const Step& step : steps) {
                for (const Spoilt& r : step.replies)
                    sim.InjectFault(1, step.address, r.fault, 1, r.lateMs);
                switch (step.kind) {
                case Step::Kind::Read:
                    for (Channel& ch : channels)
                        if (ch.address == step.address && ch.channel == step.channel)
                            detail::Read(sim, step, ch.handle, ch.value, record, outcome);
                    break;
                case Step::Kind::Query:
                    detail::Query(sim, step, outcome);
                    break;
                case Step::Kind::Noise:
                    sim.SendUnasked(
                        1, modsim::Noise(static_cast<size_t>(step.bytes), noiseSeed++) + "\r",
                        step.ms);
                    break;
                case Step::Kind::Wait:
                    plat::clock::Advance(static_cast<DWORD>(step.ms));
                    break;
                }
            }
        }
        CloseCom(1);
        ScanExit();
        plat::SetSerialPump(nullptr);
        sim.Stop();
        for (const modsim::ReceivedLine& line : sim.Lines()) {
            char text[96];
            std::snprintf(text, sizeof text, "%8.0f sim got %s (%s %d)", line.ms, line.text.c_str(),
                          modsim::FaultName(line.fault), line.lateMs);
            outcome.monitor.push_back(text);
        }
    }
    for (int i = 0; i < MonitorCount(); ++i) {
        const MonitorEntry& e = *MonitorEntryAt(i);
        char text[64];
        std::snprintf(text, sizeof text, "%8lu %c%s", static_cast<unsigned long>(e.tick - 100000),
                      e.direction, e.text);
        outcome.monitor.push_back(text);
    }
    MonitorStop();
    plat::clock::UseRealClock();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return outcome;
}

} // namespace busscript
