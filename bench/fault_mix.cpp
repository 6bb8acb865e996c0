// Faults on the bus in simulated time (not a test). Voltage modules whose
// every channel reads a value of its own (module AA, channel C: AA + C/100)
// run through the real QarLink_5K plug-in and the stand-in host's experiment
// loop, against the simulator in lockstep with the test clock: a run of many
// minutes takes a fraction of that, and the same seed gives the same run.
// Every sample is checked against the channel it was asked of.
//
//   fault_mix [--seconds S] [--faults KINDS] [--rate R] [--seed N] [--late-ms MS]
//             [--busy-timeout MS] [--baud B] [--module COM:AA[:checksum]]...
//             [--absent COM:AA]... [--reopen 0|1] [--sample-s S] [--away-ms MS]
//             [--silent COM:AA:FROM:TO]... [--comes-up COM:AA:AT[:LATEMS]]...
//             [--windows S[,S...]] [--brand QARL|XX04]
//
// It prints, per module, the samples delivered and those on a wrong channel,
// and exits 1 when any sample is on a wrong channel. With windows (given, or
// the times a module goes off, comes back or up), it prints each module's
// values per minute in each, and when a module that came back was read.
#include "modsim/modsim.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "platform/ui.h"
#include "vnxhost/experiment.h"
#include "vnxhost/host.h"
#include "vnxhost/worksheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Module {
    int com;
    int address;
    bool checksum = false;
    bool absent = false; // in the worksheet, not on the line: it never answers
};

// A module on the line that hears nothing from `from` to `to` s of the run.
struct Outage {
    int com, address;
    double from, to;
    std::string text; // as given
};

// A module on the line that is off until `at` s of the run and then answers
// every command `lateMs` late.
struct Arrival {
    int com, address;
    double at;
    int lateMs;
    std::string text;
};

struct Options {
    double seconds = 60;
    std::vector<modsim::Fault> faults;
    double rate = 0.02;
    uint32_t seed = 1;
    int lateMs = 2000;
    int busyTimeOut = 300;
    int baud = 9600;
    bool reopen = true;
    double sampleSeconds = 0.25;
    std::vector<Module> modules;
    double traceFrom = -1, traceTo = -1; // experiment seconds whose traffic is printed
    int awayMs = 3000;
    std::vector<Outage> silent;
    std::vector<Arrival> comesUp;
    std::vector<double> windows; // boundaries, seconds of the run
    std::string brand = "QARL";
    // Each module read whole ("#AA", one line of its eight values, 57
    // characters) by the single-channel RTD type, not channel by channel.
    bool whole = false;
};

// The bus traffic of a stretch of the run, with the tick it was seen at, each
// port by its name, and the fault each reply got at its command.
struct TraceState {
    double from = -1, to = -1; // seconds of the run
    DWORD firstTick = 0;       // the tick count at 0 s
    double simStartMs = 0;     // the simulator's time at 0 s
    modsim::Simulator* sim = nullptr;
    std::string comFolder;
    std::vector<int> coms;
    std::map<SerialHandle, int> comOfHandle; // as last found
};
TraceState trace;

// The COM port a handle is open on: the one whose link names the device it
// holds. A port a fault closed keeps the name it had.
int ComOf(SerialHandle handle) {
    struct stat held {};
    if (fstat(handle, &held) == 0)
        for (int com : trace.coms) {
            struct stat linked {};
            const std::string link = trace.comFolder + "/COM" + std::to_string(com);
            if (stat(link.c_str(), &linked) == 0 && linked.st_dev == held.st_dev &&
                linked.st_ino == held.st_ino)
                return trace.comOfHandle[handle] = com;
        }
    const auto known = trace.comOfHandle.find(handle);
    return known == trace.comOfHandle.end() ? 0 : known->second;
}

// The faults drawn since the last look, at the commands they spoilt; from
// 3 s before the stretch on, as a late reply may land in it.
void TraceFaults() {
    for (const modsim::ReceivedLine& line : trace.sim->TakeLines()) {
        const double t = (line.ms - trace.simStartMs) / 1000.0;
        if (line.fault == modsim::Fault::None || t < trace.from - 3 || t > trace.to)
            continue;
        std::printf("%10.3f COM%d    fault %s", t, line.com, modsim::FaultName(line.fault));
        if (modsim::ComesLate(line.fault))
            std::printf(" %d ms", line.lateMs);
        std::printf(" for %s\n", line.text.c_str());
    }
}

// What a port received since its last line end: the serial layer reads a
// reply a few bytes at a time, and the trace shows it as one line, at the
// time its first byte came.
struct Received {
    double since = 0;
    std::string text;
};
std::map<SerialHandle, Received> receiving;

void PrintTraffic(SerialHandle handle, double t, bool written, const std::string& text) {
    const int com = ComOf(handle);
    std::printf("%10.3f COM%s %s %s\n", t, com > 0 ? std::to_string(com).c_str() : "?",
                written ? "->" : "<-", text.c_str());
}

// A line cut off before its CR is shown as it came.
void FlushReceived(SerialHandle handle) {
    Received& r = receiving[handle];
    if (!r.text.empty())
        PrintTraffic(handle, r.since, false, r.text);
    r.text.clear();
}

void Trace(SerialHandle handle, bool written, const char* bytes, DWORD count) {
    TraceFaults();
    const double t = (plat::clock::Now() - trace.firstTick) / 1000.0;
    if (t < trace.from || t > trace.to) {
        FlushReceived(handle);
        return;
    }
    if (written) {
        FlushReceived(handle);
        std::string text;
        for (DWORD i = 0; i < count; ++i)
            text += bytes[i] == '\r' ? std::string("<CR>") : std::string(1, bytes[i]);
        PrintTraffic(handle, t, true, text);
        return;
    }
    Received& r = receiving[handle];
    for (DWORD i = 0; i < count; ++i) {
        if (r.text.empty())
            r.since = t;
        if (bytes[i] != '\r') {
            r.text += bytes[i];
            continue;
        }
        r.text += "<CR>";
        FlushReceived(handle);
    }
}

int BaudIndex(int baud) {
    const int rates[] = {1200, 2400, 4800, 9600, 19200, 38400};
    for (int i = 0; i < 6; ++i)
        if (rates[i] == baud)
            return i;
    return -1;
}

void Usage(std::FILE* to) {
    std::fprintf(to, "usage: fault_mix [--seconds S] [--faults KINDS] [--rate R] [--seed N]\n"
                     "                 [--late-ms MS] [--busy-timeout MS] [--baud B]\n"
                     "                 [--module COM:AA[:checksum]]... [--absent COM:AA]...\n"
                     "                 [--reopen 0|1] [--sample-s S] [--trace FROM:TO]\n"
                     "                 [--away-ms MS] [--silent COM:AA:FROM:TO]...\n"
                     "                 [--comes-up COM:AA:AT[:LATEMS]]... [--windows S[,S...]]\n"
                     "                 [--brand QARL|XX04] [--read channels|whole]\n"
                     "  KINDS: comma-separated fault kinds as modsim takes them, or all\n"
                     "  without --module: COM1 01 (checksum) and 02, COM2 03 and 04 (checksum)\n"
                     "  --absent: a module in the worksheet that is not on the line\n"
                     "  --trace: prints the bus traffic from FROM to TO s of the run, with the\n"
                     "  fault each reply got at its command (from FROM - 3 s on)\n"
                     "  --away-ms: the away kind's port comes back after 1001..MS ms (3000)\n"
                     "  --silent: a module on the line hears nothing from FROM to TO s\n"
                     "  --comes-up: a module on the line is off until AT s, then answers every\n"
                     "  command LATEMS ms late (default 0; commands meanwhile in order after it)\n"
                     "  --windows: values per minute of each module from one time to the next;\n"
                     "  --silent and --comes-up add their times, and print when each module\n"
                     "  was read again or first\n"
                     "  --brand: the plug-in runs as that Brand (default QARL)\n"
                     "  --read whole: each module is read whole, a line of its eight values\n"
                     "  (57 characters), by the QARL single-channel RTD type\n");
}

// COM (1 to 16) and AA (hex) of a module's place.
bool ParsePlace(const std::string& com, const std::string& address, int& number, int& at) {
    auto all = [](const std::string& digits, const char* of) {
        return !digits.empty() && digits.size() <= 2 &&
               digits.find_first_not_of(of) == std::string::npos;
    };
    if (!all(com, "0123456789") || !all(address, "0123456789abcdefABCDEF"))
        return false;
    number = std::stoi(com);
    at = std::stoi(address, nullptr, 16);
    return number >= 1 && number <= 16;
}

// COM:AA, and ":checksum" after it; nothing else.
bool ParseModule(const std::string& text, bool absent, Module& m) {
    std::stringstream parts(text);
    std::string com, address, rest;
    std::getline(parts, com, ':');
    std::getline(parts, address, ':');
    std::getline(parts, rest, '\0');
    int number = 0, at = 0;
    if (!ParsePlace(com, address, number, at) || (!rest.empty() && rest != "checksum") ||
        text.back() == ':')
        return false;
    m = {number, at, !rest.empty(), absent};
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream list(text);
    for (std::string part; std::getline(list, part, separator);)
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.push_back("");
    return parts;
}

// A finite number that is the whole text.
bool NumberIn(const std::string& text, double& number) {
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(number);
}

// COM:AA:FROM:TO, FROM from 0, TO after it.
bool ParseOutage(const std::string& text, Outage& out) {
    const std::vector<std::string> parts = Split(text, ':');
    out.text = text;
    return parts.size() == 4 && ParsePlace(parts[0], parts[1], out.com, out.address) &&
           NumberIn(parts[2], out.from) && NumberIn(parts[3], out.to) && out.from >= 0 &&
           out.to > out.from;
}

// COM:AA:AT[:LATEMS], AT from 0, LATEMS a whole number of ms up to the
// longest reply time.
bool ParseArrival(const std::string& text, Arrival& out) {
    const std::vector<std::string> parts = Split(text, ':');
    double late = 0;
    out.text = text;
    if (parts.size() < 3 || parts.size() > 4 ||
        !ParsePlace(parts[0], parts[1], out.com, out.address) || !NumberIn(parts[2], out.at) ||
        out.at < 0 || (parts.size() == 4 && !NumberIn(parts[3], late)) || late < 0 ||
        late > modsim::kLongestReplyMs || late != std::floor(late))
        return false;
    out.lateMs = static_cast<int>(late);
    return true;
}

// S[,S...], each above 0 and after the one before.
bool ParseWindows(const std::string& text, std::vector<double>& windows) {
    std::vector<double> times;
    for (const std::string& part : Split(text, ',')) {
        double t = 0;
        if (!NumberIn(part, t) || t <= 0 || (!times.empty() && t <= times.back()))
            return false;
        times.push_back(t);
    }
    windows = times;
    return !times.empty();
}

// Whether a module is placed on the line (not merely in the worksheet) there.
bool OnTheLine(const Options& o, int com, int address) {
    return std::any_of(o.modules.begin(), o.modules.end(), [&](const Module& m) {
        return m.com == com && m.address == address && !m.absent;
    });
}

bool ParseFaults(const std::string& text, std::vector<modsim::Fault>& faults) {
    if (text == "all") {
        faults = modsim::AllFaults();
        return true;
    }
    std::stringstream list(text);
    for (std::string name; std::getline(list, name, ',');) {
        const auto fault = modsim::FaultNamed(name);
        if (!fault)
            return false;
        faults.push_back(*fault);
    }
    return !faults.empty();
}

bool Parse(int argc, char** argv, Options& o, std::string& error) {
    std::string kinds;
    for (const modsim::Fault fault : modsim::AllFaults())
        kinds += std::string(kinds.empty() ? "" : ",") + modsim::FaultName(fault);
    const std::string faultsWanted = "fault kinds, comma-separated, of " + kinds + "; or all";
    // Every option takes a value; this is what it takes, said when it is bad.
    const std::map<std::string, std::string> wants = {
        {"--seconds", "a number of seconds above 0"},
        {"--faults", faultsWanted},
        {"--rate", "a share of the commands from 0 to 1"},
        {"--seed", "a whole number from 0 to 4294967295"},
        {"--late-ms", "a whole number of ms from 0 to 3600000"},
        {"--busy-timeout", "a whole number of ms from 1 to 3600000"},
        {"--baud", "one of 1200, 2400, 4800, 9600, 19200, 38400"},
        {"--reopen", "0 or 1"},
        {"--sample-s", "a number of seconds above 0"},
        {"--trace", "FROM:TO, seconds of the run from 0, FROM not after TO, TO above 0"},
        {"--module", "COM:AA[:checksum], COM from 1 to 16, AA a hex address from 00 to FF"},
        {"--absent", "COM:AA, COM from 1 to 16, AA a hex address from 00 to FF"},
        {"--away-ms", "a whole number of ms from 1001 to 3600000"},
        {"--silent", "COM:AA:FROM:TO, a module on the line (COM from 1 to 16, AA hex) and "
                     "seconds of the run, FROM from 0, TO after FROM"},
        {"--comes-up", "COM:AA:AT[:LATEMS], a module on the line (COM from 1 to 16, AA hex), "
                       "AT seconds of the run from 0, LATEMS a whole number of ms from 0 to 2000"},
        {"--windows", "S[,S...], seconds of the run above 0, each after the one before"},
        {"--brand", "QARL or XX04"},
        {"--read", "channels or whole (whole with --brand QARL)"},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage(stdout);
            std::exit(0);
        }
        const auto wanted = wants.find(option);
        if (wanted == wants.end()) {
            error = "unknown option " + option;
            return false;
        }
        if (i + 1 >= argc) {
            error = option + " needs a value: " + wanted->second;
            return false;
        }
        const std::string value = argv[++i];
        double number = 0;
        const bool isNumber = NumberIn(value, number);
        const bool whole = isNumber && number == std::floor(number);
        Module m;
        bool taken = true;
        if (option == "--seconds" && isNumber && number > 0)
            o.seconds = number;
        else if (option == "--faults" && ParseFaults(value, o.faults))
            continue;
        else if (option == "--rate" && isNumber && number >= 0 && number <= 1)
            o.rate = number;
        else if (option == "--seed" && whole && number >= 0 && number <= 4294967295.0)
            o.seed = static_cast<uint32_t>(number);
        else if (option == "--late-ms" && whole && number >= 0 && number <= 3600000)
            o.lateMs = static_cast<int>(number);
        else if (option == "--busy-timeout" && whole && number >= 1 && number <= 3600000)
            o.busyTimeOut = static_cast<int>(number);
        else if (option == "--baud" && whole && number <= 38400 &&
                 BaudIndex(static_cast<int>(number)) >= 0)
            o.baud = static_cast<int>(number);
        else if (option == "--reopen" && (value == "0" || value == "1"))
            o.reopen = value == "1";
        else if (option == "--sample-s" && isNumber && number > 0)
            o.sampleSeconds = number;
        else if (option == "--trace") {
            const size_t colon = value.find(':');
            double from = 0, to = 0;
            taken = colon != std::string::npos && NumberIn(value.substr(0, colon), from) &&
                    NumberIn(value.substr(colon + 1), to) && from >= 0 && from <= to && to > 0;
            if (taken) {
                o.traceFrom = from;
                o.traceTo = to;
            }
        } else if ((option == "--module" || option == "--absent") &&
                   ParseModule(value, option == "--absent", m))
            o.modules.push_back(m);
        else if (option == "--away-ms" && whole && number >= 1001 && number <= 3600000)
            o.awayMs = static_cast<int>(number);
        else if (Outage outage; option == "--silent" && ParseOutage(value, outage))
            o.silent.push_back(outage);
        else if (Arrival arrival; option == "--comes-up" && ParseArrival(value, arrival))
            o.comesUp.push_back(arrival);
        else if (option == "--windows" && ParseWindows(value, o.windows))
            continue;
        else if (option == "--brand" && (value == "QARL" || value == "XX04"))
            o.brand = value;
        else if (option == "--read" && (value == "channels" || value == "whole"))
            o.whole = value == "whole";
        else
            taken = false;
        if (!taken) {
            error = "bad value " + value + " for " + option + ": it takes " + wanted->second;
            return false;
        }
    }
    if (o.whole && o.brand != "QARL") {
        error = "--read whole takes --brand QARL: the other Brand's RTD type reads by channel";
        return false;
    }
    if (o.faults.empty())
        o.faults = modsim::AllFaults();
    if (o.modules.empty())
        o.modules = {{1, 1, true}, {1, 2}, {2, 3}, {2, 4, true}};
    // The times a module is off name a module on the line.
    auto placed = [&](const char* option, const std::string& text, int com, int address) {
        if (OnTheLine(o, com, address))
            return true;
        char place[16];
        std::snprintf(place, sizeof place, "%d:%02X", com, address);
        error = std::string("bad value ") + text + " for " + option + ": it takes " +
                wants.at(option) + "; none is at " + place;
        return false;
    };
    for (const Outage& outage : o.silent)
        if (!placed("--silent", outage.text, outage.com, outage.address))
            return false;
    for (const Arrival& arrival : o.comesUp)
        if (!placed("--comes-up", arrival.text, arrival.com, arrival.address))
            return false;
    return true;
}

// The outputs of each module: its eight channels, or its one value read whole.
int Outputs(const Options& o) {
    return o.whole ? 1 : 8;
}

std::string Worksheet(const Options& o) {
    std::string text;
    for (const Module& m : o.modules) {
        char entry[512];
        // The voltage module's class under the Brand, or the type that reads
        // a module whole.
        const char* type = o.whole             ? "I5091_I_MODULE"
                           : o.brand == "XX04" ? "ZELV8_MODULE"
                                               : "I5019-I_MODULE";
        std::snprintf(entry, sizeof entry,
                      "module %s\n  name \"M%02X\"\n  inputs 0\n  outputs %d\n"
                      "  Module_Address = %d\n  Channel_Mask = %d\n  Port_Number = %d\n"
                      "  Baud_Rate = %d\n  Sample_Distance = %g\n  Error_Stop = 0\nend\n\n",
                      type, m.address, Outputs(o), m.address, o.whole ? 1 : 255, m.com,
                      BaudIndex(o.baud), o.sampleSeconds);
        text += entry;
    }
    return text;
}

// Each released sample of a module: its channel, its time in the run, its value.
template <class F> void EachSample(vnxhost::ModuleInstance& m, F f) {
    for (int k = 0; k < m.record.outputCount; ++k)
        for (const vnxhost::ReleasedBlock& b : vnxhost::ReleasedBlocks(&m.connectors[k]))
            for (size_t s = 0; s < b.samples.size(); ++s)
                f(k, b.startTime + s * b.sampleDistance, b.samples[s]);
}

bool Wrong(const Module& m, int channel, float value) {
    return std::fabs(value - modsim::DistinctValue(m.address, channel)) > 5e-4;
}

// When each module is on the line and how late, `originMs` the simulator's
// time at 0 s of the run.
void SetPresences(modsim::Simulator& sim, const Options& o, double originMs) {
    std::map<std::pair<int, int>, modsim::Presence> presences;
    for (const Arrival& a : o.comesUp) {
        modsim::Presence& p = presences[{a.com, a.address}];
        p.fromMs = originMs + a.at * 1000;
        p.lateMs = a.lateMs;
    }
    for (const Outage& off : o.silent)
        presences[{off.com, off.address}].off.push_back(
            {originMs + off.from * 1000, originMs + off.to * 1000});
    for (const auto& [place, presence] : presences)
        sim.SetPresence(place.first, place.second, presence);
}

// A module that answers again (or first) at `at` s of the run, and when the
// host was first handed a value of it from then on.
struct Return {
    size_t module; // in worksheet order
    double at;
    const char* how;
    size_t blocksAt = 0; // blocks it had handed over by `at`
    bool counted = false;
    double handedAt = -1;
};

std::vector<Return> Returns(const Options& o) {
    std::vector<Return> returns;
    auto index = [&](int com, int address) {
        size_t i = 0;
        while (o.modules[i].com != com || o.modules[i].address != address)
            ++i;
        return i;
    };
    for (const Outage& off : o.silent)
        returns.push_back({index(off.com, off.address), off.to, "answers again"});
    for (const Arrival& a : o.comesUp)
        returns.push_back({index(a.com, a.address), a.at, "comes up"});
    return returns;
}

size_t BlocksOf(vnxhost::ModuleInstance& m) {
    size_t blocks = 0;
    for (int k = 0; k < m.record.outputCount; ++k)
        blocks += vnxhost::ReleasedBlocks(&m.connectors[k]).size();
    return blocks;
}

// At each look at the bus: notes when each returning module's first value
// from its time on was handed over.
void WatchReturns(std::vector<Return>& returns,
                  const std::vector<vnxhost::ModuleInstance*>& instances) {
    if (!vnxhost::ExperimentRunning())
        return;
    const double now = vnxhost::ExperimentTime();
    for (Return& r : returns) {
        if (r.handedAt >= 0 || now < r.at || r.module >= instances.size())
            continue;
        const size_t blocks = BlocksOf(*instances[r.module]);
        if (!r.counted) {
            r.blocksAt = blocks;
            r.counted = true;
        } else if (blocks > r.blocksAt) {
            r.handedAt = now;
        }
    }
}

// Each module's values per minute from one window's start to the next (by
// the samples' times), and when a module that was off was read again.
void PrintWindows(const Options& o, const std::vector<vnxhost::ModuleInstance*>& instances,
                  double endTime, const std::vector<Return>& returns) {
    if (o.windows.empty() && o.silent.empty() && o.comesUp.empty())
        return;
    std::vector<double> starts{0};
    for (double t : o.windows)
        starts.push_back(t);
    for (const Outage& off : o.silent)
        starts.insert(starts.end(), {off.from, off.to});
    for (const Arrival& a : o.comesUp)
        starts.push_back(a.at);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // The run ends a cycle short of its length.
    endTime = std::round(endTime * 10) / 10;
    while (!starts.empty() && starts.back() >= endTime)
        starts.pop_back();
    if (!starts.empty()) {
        std::printf("%-4s %-5s %15s %9s %10s %7s %7s\n", "port", "module", "window s", "samples",
                    "per minute", "of due", "wrong");
        for (size_t i = 0; i < instances.size(); ++i) {
            std::vector<long> samples(starts.size()), wrong(starts.size());
            EachSample(*instances[i], [&](int channel, double t, float value) {
                const size_t w = std::upper_bound(starts.begin(), starts.end(), t) - starts.begin();
                if (w == 0)
                    return;
                ++samples[w - 1];
                wrong[w - 1] += Wrong(o.modules[i], channel, value);
            });
            for (size_t w = 0; w < starts.size(); ++w) {
                const double to = w + 1 < starts.size() ? starts[w + 1] : endTime;
                const double due = (to - starts[w]) / o.sampleSeconds * Outputs(o);
                char window[32];
                std::snprintf(window, sizeof window, "%g-%g", starts[w], to);
                std::printf("COM%-1d %-5s %15s %9ld %10.1f %6.1f%% %7ld\n", o.modules[i].com,
                            instances[i]->record.name, window, samples[w],
                            samples[w] * 60.0 / (to - starts[w]), 100.0 * samples[w] / due,
                            wrong[w]);
            }
        }
    }
    for (const Return& r : returns)
        if (r.at >= endTime)
            continue;
        else if (r.handedAt < 0)
            std::printf("COM%d M%02X %s at %g s: no value handed over after it\n",
                        o.modules[r.module].com, o.modules[r.module].address, r.how, r.at);
        else
            std::printf("COM%d M%02X %s at %g s: first value handed over at %.3f s, %.3f s later\n",
                        o.modules[r.module].com, o.modules[r.module].address, r.how, r.at,
                        r.handedAt, r.handedAt - r.at);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string why;
    if (!Parse(argc, argv, o, why)) {
        std::fprintf(stderr, "fault_mix: %s\n", why.c_str());
        Usage(stderr);
        return 2;
    }
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vnxmix." + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    setenv("VNX_COM_DIR", (folder + "/com").c_str(), 1);
    std::map<int, bool> ports;
    for (const Module& m : o.modules)
        ports[m.com] = true;
    {
        std::ofstream ini(folder + (o.brand == "XX04" ? "/XX04.ini" : "/XX02.ini"));
        ini << "[Com Ports]\nNumComPorts=" << ports.size() << "\n";
        int n = 0;
        for (const auto& [com, _] : ports)
            ini << "ComPort#" << n++ << "=" << com << "," << BaudIndex(o.baud) << ",8,1,0,1\n";
        ini << "MonitorOn=0\nReOpenComOnError=" << (o.reopen ? 1 : 0)
            << "\nFlowControl=0\n\n[Settings]\nBusyTimeOut=" << o.busyTimeOut << "\n";
    }

    plat::clock::UseTestClock(1000, 1);
    int status = 0;
    {
        modsim::Simulator sim(folder + "/com");
        for (const auto& [com, _] : ports) {
            sim.AddPort(com);
            sim.SetPacing(com, o.baud, 2.0, modsim::LineFrame{8, false, 1});
        }
        for (const Module& m : o.modules) {
            if (m.absent)
                continue;
            modsim::SimModule s;
            s.address = m.address;
            s.model = o.whole ? 5091 : 5019;
            s.checksum = m.checksum;
            for (int c = 0; c < 16; ++c)
                s.analog[c] = modsim::ValueSource::Constant(modsim::DistinctValue(m.address, c));
            sim.AddModule(m.com, s);
        }
        sim.SetRandomFaults({o.faults, o.rate, o.seed, o.lateMs, 100, o.awayMs});
        trace.firstTick = plat::clock::Now();
        sim.StartLockstep({[] { return plat::clock::Now(); },
                           [](uint32_t ms) { plat::clock::Advance(ms); },
                           [] { return plat::SerialBytesWritten(); }});
        trace.simStartMs = sim.NowMs();
        // Times a module is off are seconds of the run: set from here at
        // first, and again from the run's own 0 s once it has begun (the
        // start's questions come before it).
        const bool presence = !o.silent.empty() || !o.comesUp.empty();
        SetPresences(sim, o, trace.simStartMs);
        bool aligned = !presence;
        std::vector<Return> returns = Returns(o);
        std::vector<vnxhost::ModuleInstance*> instances;
        plat::SetSerialPump([&] {
            if (!aligned && vnxhost::ExperimentRunning() && vnxhost::ExperimentTime() > 0) {
                aligned = true;
                SetPresences(sim, o, sim.NowMs() - vnxhost::ExperimentTime() * 1000);
            }
            if (!returns.empty())
                WatchReturns(returns, instances);
            sim.Pump();
        });
        // The start question of a module that does not answer: go on.
        for (const Module& m : o.modules)
            if (m.absent)
                plat::ui::QueueMessageBoxAnswer(6);
        for (const Arrival& a : o.comesUp)
            if (a.at > 0)
                plat::ui::QueueMessageBoxAnswer(6);
        for (const Outage& off : o.silent)
            if (off.from == 0)
                plat::ui::QueueMessageBoxAnswer(6);

        vnxhost::Reset();
        vnxhost::SetHostFolder(folder);
        std::string error;
        // The plug-in takes its Brand from its file's name.
        std::string pluginFile = VNX_PLUGIN_DIR "/QarLink_5K.so";
        if (o.brand == "XX04") {
            const std::string renamed = folder + "/XX04Link_5K.so";
            std::filesystem::copy_file(pluginFile, renamed);
            pluginFile = renamed;
        }
        vnxhost::Plugin* plugin = vnxhost::LoadPlugin(pluginFile, &error);
        vnxhost::worksheet::Worksheet sheet;
        if (!plugin || !plugin->setupResult ||
            !vnxhost::worksheet::Parse(Worksheet(o), sheet, &error) ||
            !vnxhost::worksheet::Instantiate(sheet, instances, &error)) {
            std::fprintf(stderr, "fault_mix: %s\n", error.c_str());
            return 1;
        }
        vnxhost::RunLimits limits;
        limits.seconds = o.seconds;
        limits.testClock = true;
        trace.from = o.traceFrom;
        trace.to = o.traceTo;
        trace.sim = &sim;
        trace.comFolder = folder + "/com";
        for (const auto& [com, _] : ports)
            trace.coms.push_back(com);
        if (trace.to > 0)
            plat::SetSerialTap(Trace);
        const vnxhost::RunResult result = vnxhost::RunExperiment(sheet, instances, limits);
        plat::SetSerialTap(nullptr);
        plat::SetSerialPump(nullptr);
        if (trace.to > 0)
            TraceFaults();

        const double due = o.seconds / o.sampleSeconds * Outputs(o);
        long wrongAll = 0;
        std::printf("%-4s %-5s %9s %7s %7s  %s\n", "port", "module", "samples", "of due", "wrong",
                    "first wrong");
        for (size_t i = 0; i < instances.size(); ++i) {
            long samples = 0, wrong = 0;
            std::string first;
            EachSample(*instances[i], [&](int k, double t, float value) {
                ++samples;
                if (Wrong(o.modules[i], k, value) && wrong++ == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "channel %d at %.3f s: %g", k, t, value);
                    first = text;
                }
            });
            wrongAll += wrong;
            std::printf("COM%-1d %-5s %9ld %6.1f%% %7ld  %s\n", o.modules[i].com,
                        instances[i]->record.name, samples, 100.0 * samples / due, wrong,
                        first.c_str());
        }
        std::printf("faults:");
        for (const auto& [fault, count] : sim.FaultCounts())
            std::printf(" %s %llu", modsim::FaultName(fault),
                        static_cast<unsigned long long>(count));
        for (const auto& w : vnxhost::Warnings())
            std::printf("\nwarning: %s: %s", w.caption.c_str(), w.text.c_str());
        std::printf("\nran %.1f s%s; %ld samples on a wrong channel\n", result.endTime,
                    result.Clean() ? "" : " (not cleanly)", wrongAll);
        PrintWindows(o, instances, result.endTime, returns);
        status = wrongAll > 0 ? 1 : 0;
        for (vnxhost::ModuleInstance* m : std::vector<vnxhost::ModuleInstance*>(instances))
            vnxhost::DeleteModule(m);
        vnxhost::UnloadPlugin(plugin);
        sim.Stop();
    }
    std::filesystem::remove_all(folder);
    return status;
}
