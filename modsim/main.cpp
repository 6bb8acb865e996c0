// modsim: plays modules on pseudo-terminals linked as COMn into a folder.
//
//   modsim --dir /tmp/com [--baud 9600] [--frame 8N1] [--turnaround 2]
//          --module COM:ADDRESS:MODEL[:checksum][:ramp|:value=V|:distinct][:wd53] ...
//          [--digital-in COM:ADDRESS:PATTERN[,PATTERN...][:every=MS]] ...
//          [--faults KIND[,KIND...]|all --fault-rate R [--seed N] [--late-ms MS]
//           [--reopen-ms MS]]
//
// Every received line is printed with its time stamp, and so is every change
// of a module's output lines or watchdog. Ctrl-C ends it, with a count of the
// faults it injected.
#include "modsim/modsim.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string faultKinds() {
    std::string kinds;
    for (modsim::Fault f : modsim::AllFaults())
        kinds += std::string(kinds.empty() ? "" : ", ") + modsim::FaultName(f);
    return kinds;
}

void usage() {
    std::fprintf(
        stderr,
        "usage: modsim --dir FOLDER [--baud N] [--frame 8N1] [--turnaround MS]\n"
        "              --module COM:ADDRESS:MODEL[:checksum][:ramp|:value=V|:distinct][:wd53] ...\n"
        "              [--digital-in COM:ADDRESS:PATTERN[,PATTERN...][:every=MS]] ...\n"
        "              [--faults KIND[,KIND...]|all --fault-rate R [--seed N]\n"
        "               [--late-ms MS] [--reopen-ms MS]]\n"
        "  ADDRESS is hexadecimal; links FOLDER/COMn; set VNX_COM_DIR=FOLDER for the driver.\n"
        "  --frame: data bits, parity (N, O, E) and stop bits of a character; each byte\n"
        "  leaves at the end of its wire time. distinct: channel C of module AA reads\n"
        "  AA + C/100 (AA up to 63 hex). wd53: the module's watchdog counts in 53 ms units.\n"
        "  --digital-in sets the input lines; several patterns take turns, each for MS ms\n"
        "  (default 1000). --faults: each command goes wrong with probability R in one of\n"
        "  the KINDs; a late reply comes 0..MS later (default 2000), a closed port comes\n"
        "  back after MS (default 500). Kinds: %s.\n",
        faultKinds().c_str());
}

struct ModuleArg {
    int com;
    modsim::SimModule module;
};

bool parseModule(const std::string& text, ModuleArg* out) {
    std::stringstream ss(text);
    std::string part;
    std::vector<std::string> parts;
    while (std::getline(ss, part, ':'))
        parts.push_back(part);
    if (parts.size() < 3)
        return false;
    out->com = std::atoi(parts[0].c_str());
    out->module.address = static_cast<int>(std::strtol(parts[1].c_str(), nullptr, 16));
    out->module.model = std::atoi(parts[2].c_str());
    bool distinct = false;
    for (size_t i = 3; i < parts.size(); ++i) {
        if (parts[i] == "checksum")
            out->module.checksum = true;
        else if (parts[i] == "ramp")
            out->module.analog.fill(modsim::ValueSource::Ramp(0.0, 0.125, 0.0, 10.0));
        else if (parts[i].rfind("value=", 0) == 0)
            out->module.analog.fill(modsim::ValueSource::Constant(std::atof(parts[i].c_str() + 6)));
        else if (parts[i] == "distinct")
            distinct = true;
        else if (parts[i] == "wd53")
            out->module.watchdog.units53ms = true;
        else
            return false;
    }
    // The value must fit the reply's two integer digits.
    if (distinct) {
        if (out->module.address > 0x63)
            return false;
        for (int c = 0; c < 16; ++c)
            out->module.analog[c] =
                modsim::ValueSource::Constant(modsim::DistinctValue(out->module.address, c));
    }
    return out->com >= 1 && out->com <= 16;
}

// "8N1", "7E2": data bits 5..8, parity N, O or E, stop bits 1 or 2.
bool parseFrame(const std::string& text, modsim::LineFrame* out) {
    if (text.size() != 3 || text[0] < '5' || text[0] > '8' ||
        std::string("NOE").find(text[1]) == std::string::npos || (text[2] != '1' && text[2] != '2'))
        return false;
    *out = {text[0] - '0', text[1] != 'N', text[2] - '0'};
    return true;
}

// "all" or a list of kinds by name.
bool parseFaultKinds(const std::string& text, std::vector<modsim::Fault>* out) {
    if (text == "all") {
        *out = modsim::AllFaults();
        return true;
    }
    std::stringstream ss(text);
    std::string name;
    while (std::getline(ss, name, ',')) {
        auto kind = modsim::FaultNamed(name);
        if (!kind)
            return false;
        out->push_back(*kind);
    }
    return !out->empty();
}

struct DigitalInArg {
    int com;
    int address;
    modsim::LineSchedule schedule;
};

// COM:ADDRESS:PATTERN[,PATTERN...][:every=MS], patterns as C numbers (0x0F).
bool parseDigitalIn(const std::string& text, DigitalInArg* out) {
    std::stringstream ss(text);
    std::string part;
    std::vector<std::string> parts;
    while (std::getline(ss, part, ':'))
        parts.push_back(part);
    if (parts.size() < 3 || parts.size() > 4)
        return false;
    out->com = std::atoi(parts[0].c_str());
    out->address = static_cast<int>(std::strtol(parts[1].c_str(), nullptr, 16));
    std::stringstream patterns(parts[2]);
    while (std::getline(patterns, part, ',')) {
        char* end = nullptr;
        unsigned long value = std::strtoul(part.c_str(), &end, 0);
        if (part.empty() || *end != '\0')
            return false;
        out->schedule.patterns.push_back(static_cast<uint32_t>(value));
    }
    if (parts.size() == 4) {
        if (parts[3].rfind("every=", 0) != 0)
            return false;
        out->schedule.stepMs = std::atof(parts[3].c_str() + 6);
    }
    return !out->schedule.patterns.empty() && out->schedule.stepMs > 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string dir;
    int baud = 0;
    modsim::LineFrame frame;
    double turnaround = 0;
    modsim::RandomFaults faults;
    std::vector<ModuleArg> modules;
    std::vector<DigitalInArg> digitalIns;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--dir")
            dir = next();
        else if (a == "--baud")
            baud = std::atoi(next().c_str());
        else if (a == "--turnaround")
            turnaround = std::atof(next().c_str());
        else if (a == "--frame") {
            if (!parseFrame(next(), &frame)) {
                usage();
                return 2;
            }
        } else if (a == "--faults") {
            if (!parseFaultKinds(next(), &faults.kinds)) {
                usage();
                return 2;
            }
        } else if (a == "--fault-rate")
            faults.rate = std::atof(next().c_str());
        else if (a == "--seed")
            faults.seed = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 0));
        else if (a == "--late-ms")
            faults.lateMs = std::atoi(next().c_str());
        else if (a == "--reopen-ms")
            faults.reopenMs = std::atoi(next().c_str());
        else if (a == "--module") {
            ModuleArg m;
            if (!parseModule(next(), &m)) {
                usage();
                return 2;
            }
            modules.push_back(m);
        } else if (a == "--digital-in") {
            DigitalInArg d;
            if (!parseDigitalIn(next(), &d)) {
                usage();
                return 2;
            }
            digitalIns.push_back(d);
        } else {
            usage();
            return 2;
        }
    }
    if (dir.empty() || modules.empty() || faults.rate < 0 || faults.rate > 1 ||
        (faults.rate > 0) != !faults.kinds.empty()) {
        usage();
        return 2;
    }
    modsim::Simulator sim(dir);
    std::set<int> ports;
    std::vector<std::pair<int, modsim::SimModule*>> placed;
    for (auto& m : modules) {
        if (ports.insert(m.com).second) {
            if (!sim.AddPort(m.com)) {
                std::fprintf(stderr, "modsim: cannot make COM%d in %s\n", m.com, dir.c_str());
                return 1;
            }
            sim.SetPacing(m.com, baud, turnaround, frame);
            std::printf("COM%d -> %s/COM%d\n", m.com, dir.c_str(), m.com);
        }
        placed.emplace_back(m.com, sim.AddModule(m.com, m.module));
    }
    for (const auto& d : digitalIns) {
        auto it = std::find_if(placed.begin(), placed.end(), [&](const auto& p) {
            return p.first == d.com && p.second->address == d.address;
        });
        if (it == placed.end()) {
            std::fprintf(stderr, "modsim: no module %02X on COM%d for --digital-in\n", d.address,
                         d.com);
            return 2;
        }
        it->second->inputSchedule = d.schedule;
        it->second->digitalIn = d.schedule.patterns.front();
    }
    // What each module's outputs and watchdog showed when last printed.
    std::vector<std::pair<uint32_t, bool>> shownState(placed.size());
    sim.SetRandomFaults(faults);
    std::fflush(stdout);
    // The stop signals are taken here, between two rounds, never by a handler
    // on the simulator's thread, which inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    sim.Start();
    size_t shown = 0;
    const timespec noWait{0, 0};
    while (sigtimedwait(&stopSignals, nullptr, &noWait) < 0) {
        sim.WaitForLines(shown + 1, 100);
        auto lines = sim.Lines();
        for (; shown < lines.size(); ++shown) {
            const modsim::ReceivedLine& line = lines[shown];
            std::printf("%10.3f ms  COM%d  %s", line.ms, line.com, line.text.c_str());
            if (line.fault == modsim::Fault::Late)
                std::printf("  (fault: late, %d ms)", line.lateMs);
            else if (line.fault != modsim::Fault::None)
                std::printf("  (fault: %s)", modsim::FaultName(line.fault));
            std::printf("\n");
        }
        sim.Edit([&] {
            for (size_t i = 0; i < placed.size(); ++i) {
                const modsim::SimModule& m = *placed[i].second;
                std::pair<uint32_t, bool> now{m.digitalOut, m.watchdog.tripped};
                if (now == shownState[i])
                    continue;
                shownState[i] = now;
                std::printf("%10.3f ms  COM%d  module %02X: outputs 0x%X%s\n", sim.NowMs(),
                            placed[i].first, m.address, m.digitalOut,
                            m.watchdog.tripped ? ", watchdog tripped" : "");
            }
        });
        std::fflush(stdout);
    }
    sim.Stop();
    std::string counts;
    for (const auto& [fault, count] : sim.FaultCounts())
        counts += std::string(counts.empty() ? " " : ", ") + modsim::FaultName(fault) + " " +
                  std::to_string(count);
    if (!counts.empty())
        std::printf("faults injected:%s\n", counts.c_str());
    std::fflush(stdout);
    return 0;
}
