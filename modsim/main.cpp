// modsim: plays modules on pseudo-terminals linked as COMn into a folder.
//
//   modsim --dir /tmp/com [--baud 9600] [--turnaround 2]
//          --module COM:ADDRESS:MODEL[:checksum][:ramp|:value=V] ...
//
// Every received line is printed with its time stamp. Ctrl-C ends it.
#include "modsim/modsim.h"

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
        "              --module COM:ADDRESS:MODEL[:checksum][:ramp][:value=V] ...\n"
        "  ADDRESS is hexadecimal; links FOLDER/COMn; set VNX_COM_DIR=FOLDER for the driver.\n");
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
        else
            return false;
    }
    return out->com >= 1 && out->com <= 16;
}

} // namespace

int main(int argc, char** argv) {
    std::string dir;
    int baud = 0;
    double turnaround = 0;
    std::vector<ModuleArg> modules;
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
    for (auto& m : modules) {
        if (ports.insert(m.com).second) {
            if (!sim.AddPort(m.com)) {
                std::fprintf(stderr, "modsim: cannot make COM%d in %s\n", m.com, dir.c_str());
                return 1;
            }
            sim.SetPacing(m.com, baud, turnaround);
            std::printf("COM%d -> %s/COM%d\n", m.com, dir.c_str(), m.com);
        }
        sim.AddModule(m.com, m.module);
    }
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
        std::fflush(stdout);
    }
    sim.Stop();
    return 0;
}
