// modsim: plays modules on pseudo-terminals linked as COMn into a folder.
//
//   modsim --dir /tmp/com [--baud 9600] [--turnaround 2]
//          --module COM:ADDRESS:MODEL[:checksum][:ramp|:value=V][:wd53] ...
//          [--digital-in COM:ADDRESS:PATTERN[,PATTERN...][:every=MS]] ...
//
// Every received line is printed with its time stamp, and so is every change
// of a module's output lines or watchdog. Ctrl-C ends it.
#include "modsim/modsim.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void usage() {
    std::fprintf(
        stderr,
        "usage: modsim --dir FOLDER [--baud N] [--turnaround MS]\n"
        "              --module COM:ADDRESS:MODEL[:checksum][:ramp][:value=V][:wd53] ...\n"
        "              [--digital-in COM:ADDRESS:PATTERN[,PATTERN...][:every=MS]] ...\n"
        "  ADDRESS is hexadecimal; links FOLDER/COMn; set VNX_COM_DIR=FOLDER for the driver.\n"
        "  wd53: the module's watchdog counts in 53 ms units. --digital-in sets the input\n"
        "  lines; several patterns take turns, each for MS ms (default 1000).\n");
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
    for (size_t i = 3; i < parts.size(); ++i) {
        if (parts[i] == "checksum")
            out->module.checksum = true;
        else if (parts[i] == "ramp")
            out->module.analog.fill(modsim::ValueSource::Ramp(0.0, 0.125, 0.0, 10.0));
        else if (parts[i].rfind("value=", 0) == 0)
            out->module.analog.fill(modsim::ValueSource::Constant(std::atof(parts[i].c_str() + 6)));
        else if (parts[i] == "wd53")
            out->module.watchdog.units53ms = true;
        else
            return false;
    }
    return out->com >= 1 && out->com <= 16;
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
    double turnaround = 0;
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
    if (dir.empty() || modules.empty()) {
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
            sim.SetPacing(m.com, baud, turnaround);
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
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    sim.Start();
    size_t shown = 0;
    while (!stopRequested) {
        sim.WaitForLines(shown + 1, 100);
        auto lines = sim.Lines();
        for (; shown < lines.size(); ++shown)
            std::printf("%10.3f ms  COM%d  %s\n", lines[shown].ms, lines[shown].com,
                        lines[shown].text.c_str());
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
    return 0;
}
