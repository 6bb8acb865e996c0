// Faults on the bus in simulated time (not a test). Voltage modules whose
// every channel reads a value of its own (module AA, channel C: AA + C/100)
// run through the real QarLink_5K plug-in and the stand-in host's experiment
// loop, against the simulator in lockstep with the test clock: a run of many
// minutes takes a fraction of that, and the same seed gives the same run.
// Every sample is checked against the channel it was asked of.
//
//   fault_mix [--seconds S] [--faults KINDS] [--rate R] [--seed N] [--late-ms MS]
//             [--busy-timeout MS] [--baud B] [--module COM:AA[:checksum]]...
//             [--absent COM:AA]... [--reopen 0|1] [--sample-s S]
//
// It prints, per module, the samples delivered and those on a wrong channel,
// and exits 1 when any sample is on a wrong channel.
#include "modsim/modsim.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "platform/ui.h"
#include "vnxhost/experiment.h"
#include "vnxhost/host.h"
#include "vnxhost/worksheet.h"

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
                     "  KINDS: comma-separated fault kinds as modsim takes them, or all\n"
                     "  without --module: COM1 01 (checksum) and 02, COM2 03 and 04 (checksum)\n"
                     "  --absent: a module in the worksheet that is not on the line\n"
                     "  --trace: prints the bus traffic from FROM to TO s of the run, with the\n"
                     "  fault each reply got at its command (from FROM - 3 s on)\n");
}

// COM:AA, and ":checksum" after it; nothing else.
bool ParseModule(const std::string& text, bool absent, Module& m) {
    std::stringstream parts(text);
    std::string com, address, rest;
    std::getline(parts, com, ':');
    std::getline(parts, address, ':');
    std::getline(parts, rest, '\0');
    auto all = [](const std::string& digits, const char* of) {
        return !digits.empty() && digits.size() <= 2 &&
               digits.find_first_not_of(of) == std::string::npos;
    };
    if (!all(com, "0123456789") || !all(address, "0123456789abcdefABCDEF") ||
        (!rest.empty() && rest != "checksum") || text.back() == ':')
        return false;
    const int number = std::stoi(com);
    if (number < 1 || number > 16)
        return false;
    m = {number, std::stoi(address, nullptr, 16), !rest.empty(), absent};
    return true;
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
    };
    // A finite number that is the whole text.
    auto numberIn = [](const std::string& text, double& number) {
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size() && std::isfinite(number);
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
        const bool isNumber = numberIn(value, number);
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
            taken = colon != std::string::npos && numberIn(value.substr(0, colon), from) &&
                    numberIn(value.substr(colon + 1), to) && from >= 0 && from <= to && to > 0;
            if (taken) {
                o.traceFrom = from;
                o.traceTo = to;
            }
        } else if ((option == "--module" || option == "--absent") &&
                   ParseModule(value, option == "--absent", m))
            o.modules.push_back(m);
        else
            taken = false;
        if (!taken) {
            error = "bad value " + value + " for " + option + ": it takes " + wanted->second;
            return false;
        }
    }
    if (o.faults.empty())
        o.faults = modsim::AllFaults();
    if (o.modules.empty())
        o.modules = {{1, 1, true}, {1, 2}, {2, 3}, {2, 4, true}};
    return true;
}

std::string Worksheet(const Options& o) {
    std::string text;
    for (const Module& m : o.modules) {
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "module I5019-I_MODULE\n  name \"M%02X\"\n  inputs 0\n  outputs 8\n"
                      "  Module_Address = %d\n  Channel_Mask = 255\n  Port_Number = %d\n"
                      "  Baud_Rate = %d\n  Sample_Distance = %g\n  Error_Stop = 0\nend\n\n",
                      m.address, m.address, m.com, BaudIndex(o.baud), o.sampleSeconds);
        text += entry;
    }
    return text;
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
        std::ofstream ini(folder + "/XX02.ini");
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
            s.model = 5019;
            s.checksum = m.checksum;
            for (int c = 0; c < 16; ++c)
                s.analog[c] = modsim::ValueSource::Constant(modsim::DistinctValue(m.address, c));
            sim.AddModule(m.com, s);
        }
        sim.SetRandomFaults({o.faults, o.rate, o.seed, o.lateMs, 100});
        trace.firstTick = plat::clock::Now();
        sim.StartLockstep({[] { return plat::clock::Now(); },
                           [](uint32_t ms) { plat::clock::Advance(ms); },
                           [] { return plat::SerialBytesWritten(); }});
        trace.simStartMs = sim.NowMs();
        plat::SetSerialPump([&sim] { sim.Pump(); });
        // The start question of a module that does not answer: go on.
        for (const Module& m : o.modules)
            if (m.absent)
                plat::ui::QueueMessageBoxAnswer(6);

        vnxhost::Reset();
        vnxhost::SetHostFolder(folder);
        std::string error;
        vnxhost::Plugin* plugin = vnxhost::LoadPlugin(VNX_PLUGIN_DIR "/QarLink_5K.so", &error);
        vnxhost::worksheet::Worksheet sheet;
        std::vector<vnxhost::ModuleInstance*> instances;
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

        const double due = o.seconds / o.sampleSeconds * 8;
        long wrongAll = 0;
        std::printf("%-4s %-5s %9s %7s %7s  %s\n", "port", "module", "samples", "of due", "wrong",
                    "first wrong");
        for (size_t i = 0; i < instances.size(); ++i) {
            long samples = 0, wrong = 0;
            std::string first;
            for (int k = 0; k < instances[i]->record.outputCount; ++k)
                for (const vnxhost::ReleasedBlock& b :
                     vnxhost::ReleasedBlocks(&instances[i]->connectors[k]))
                    for (size_t s = 0; s < b.samples.size(); ++s) {
                        ++samples;
                        const double expected = modsim::DistinctValue(o.modules[i].address, k);
                        if (std::fabs(b.samples[s] - expected) > 5e-4 && wrong++ == 0) {
                            char text[96];
                            std::snprintf(text, sizeof text, "channel %d at %.3f s: %g", k,
                                          b.startTime + s * b.sampleDistance, b.samples[s]);
                            first = text;
                        }
                    }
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
        status = wrongAll > 0 ? 1 : 0;
        for (vnxhost::ModuleInstance* m : std::vector<vnxhost::ModuleInstance*>(instances))
            vnxhost::DeleteModule(m);
        vnxhost::UnloadPlugin(plugin);
        sim.Stop();
    }
    std::filesystem::remove_all(folder);
    return status;
}
