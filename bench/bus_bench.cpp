// Bus benchmark (not a test). A worksheet of 8-channel voltage modules (the
// real QarLink_5K plug-in, brand QARL) runs through the stand-in host's
// experiment loop against the simulator, which releases every reply byte at
// the end of its character time. Then, on the same pseudo-terminals, an ideal
// poller asks the same channels, every port on a thread of its own: write the
// command, read to the CR, keep the Brand's gap. Both are held against the
// physical ceiling: one request needs the wire time of its command and its
// reply, and the next command on its port may not leave before the gap since
// the last one, so each port serves at most one request per max(gap, command
// + reply wire time). Every value is checked against the channel it was asked
// of.
//
//   bus_bench [SECONDS [PORTS [MODULES]]]
#include "modsim/modsim.h"
#include "platform/serial.h"
#include "vnxhost/experiment.h"
#include "vnxhost/host.h"
#include "vnxhost/worksheet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kGapMs = 10.0; // the QARL brand's pause between two command lines
constexpr int kChannels = 8;

struct Scenario {
    int baud;
    int baudIndex;
    bool checksum;
};

double WallMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// What one poller achieved over its channel reads.
struct Figures {
    long requests = 0;             // channel read commands sent in the window
    double wallMs = 0;             // from the first to the last of them
    double cpuMs = 0;              // the polling thread's CPU time in that window
    std::vector<double> latencies; // command written to its reply's CR read
    long wrong = 0;                // values on another channel than asked
    long failed = 0;               // no reply, or not a value

    double Rate() const { return requests > 1 ? (requests - 1) / (wallMs / 1000.0) : 0.0; }
    double CpuPerRequest() const { return requests > 1 ? cpuMs / (requests - 1) : 0.0; }
    double Percentile(double p) {
        if (latencies.empty())
            return 0.0;
        std::sort(latencies.begin(), latencies.end());
        return latencies[std::min(latencies.size() - 1,
                                  static_cast<size_t>(p * static_cast<double>(latencies.size())))];
    }
};

// Times the host's channel reads from the serial layer: a read command
// ("#AAC") opens a request, the read that brings a CR ends it. Rate and CPU
// are taken between the first and the last command written, so that the
// start checks before them do not count.
struct HostTap {
    Figures figures;
    std::map<SerialHandle, double> sentAt;
    double firstWall = 0, firstCpu = 0;
};
HostTap* activeTap = nullptr;

void TapSerial(SerialHandle handle, bool written, const char* bytes, DWORD count) {
    HostTap& tap = *activeTap;
    const double now = WallMs();
    if (written && count > 0 && bytes[0] == '#') {
        const double cpu = ThreadCpuMs();
        if (tap.figures.requests++ == 0) {
            tap.firstWall = now;
            tap.firstCpu = cpu;
        }
        tap.figures.wallMs = now - tap.firstWall;
        tap.figures.cpuMs = cpu - tap.firstCpu;
        tap.sentAt[handle] = now;
    } else if (!written && std::memchr(bytes, '\r', count)) {
        if (auto it = tap.sentAt.find(handle); it != tap.sentAt.end()) {
            tap.figures.latencies.push_back(now - it->second);
            tap.sentAt.erase(it);
        }
    }
}

struct Module {
    int com;
    int address;
};

std::string Worksheet(const std::vector<Module>& modules, int baudIndex) {
    std::string text;
    for (const Module& m : modules) {
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "module I5019-I_MODULE\n  name \"M%02X\"\n  inputs 0\n  outputs %d\n"
                      "  Module_Address = %d\n  Channel_Mask = 255\n  Port_Number = %d\n"
                      "  Baud_Rate = %d\n  Sample_Distance = 0.01\n  Error_Stop = 0\nend\n\n",
                      m.address, kChannels, m.address, m.com, baudIndex);
        text += entry;
    }
    return text;
}

// The host's experiment loop over the worksheet; false when it did not run.
bool RunHost(const std::string& folder, const std::vector<Module>& modules, int baudIndex,
             double seconds, Figures& out) {
    vnxhost::Reset();
    vnxhost::SetHostFolder(folder);
    std::string error;
    vnxhost::Plugin* plugin = vnxhost::LoadPlugin(VNX_PLUGIN_DIR "/QarLink_5K.so", &error);
    if (!plugin || !plugin->setupResult) {
        std::fprintf(stderr, "bus_bench: cannot load the plug-in: %s\n", error.c_str());
        return false;
    }
    vnxhost::worksheet::Worksheet sheet;
    std::vector<vnxhost::ModuleInstance*> instances;
    if (!vnxhost::worksheet::Parse(Worksheet(modules, baudIndex), sheet, &error) ||
        !vnxhost::worksheet::Instantiate(sheet, instances, &error)) {
        std::fprintf(stderr, "bus_bench: %s\n", error.c_str());
        return false;
    }
    HostTap tap;
    activeTap = &tap;
    plat::SetSerialTap(TapSerial);
    vnxhost::RunLimits limits;
    limits.seconds = seconds;
    const vnxhost::RunResult result = vnxhost::RunExperiment(sheet, instances, limits);
    plat::SetSerialTap(nullptr);
    activeTap = nullptr;
    out = tap.figures;
    for (size_t i = 0; i < instances.size(); ++i)
        for (int k = 0; k < instances[i]->record.outputCount; ++k)
            for (const vnxhost::ReleasedBlock& b :
                 vnxhost::ReleasedBlocks(&instances[i]->connectors[k]))
                for (float v : b.samples)
                    out.wrong += std::fabs(v - modsim::DistinctValue(modules[i].address, k)) > 5e-4;
    for (vnxhost::ModuleInstance* m : std::vector<vnxhost::ModuleInstance*>(instances))
        vnxhost::DeleteModule(m);
    vnxhost::UnloadPlugin(plugin);
    if (!result.Clean())
        std::fprintf(stderr, "bus_bench: the experiment did not run cleanly\n");
    return result.Clean();
}

std::string Framed(const std::string& text, bool checksum) {
    if (!checksum)
        return text + "\r";
    char sum[4];
    std::snprintf(sum, sizeof sum, "%02X", modsim::Checksum(text));
    return text + sum + "\r";
}

// The reference on one port: one blocking request after the other, nothing
// in between.
Figures PollPort(const std::vector<Module>& modules, SerialHandle h, bool checksum,
                 double seconds) {
    Figures f;
    // What the host's last request left on the line is no reply to ours.
    SerialPurge(h, TRUE);
    const double startWall = WallMs();
    double lastRelease = -1e9, firstRelease = 0, firstCpu = 0;
    for (long n = 0; WallMs() - startWall < seconds * 1000.0; ++n) {
        const Module& m = modules[static_cast<size_t>(n / kChannels) % modules.size()];
        const int channel = static_cast<int>(n % kChannels);
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%X", m.address, channel);
        const std::string line = Framed(text, checksum);
        const double wait = lastRelease + kGapMs - WallMs();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
        lastRelease = WallMs();
        if (f.requests++ == 0) {
            firstRelease = lastRelease;
            firstCpu = ThreadCpuMs();
        }
        f.wallMs = lastRelease - firstRelease;
        f.cpuMs = ThreadCpuMs() - firstCpu;
        SerialWrite(h, line.data(), static_cast<DWORD>(line.size()));
        std::string reply;
        while (reply.find('\r') == std::string::npos && WallMs() - lastRelease < 1000) {
            COMSTAT status{};
            SerialGetStatus(h, &status);
            if (status.cbInQue == 0) {
                SerialWaitInput(h, 100);
                continue;
            }
            char buffer[64];
            reply.append(buffer, SerialRead(h, buffer, sizeof buffer));
        }
        f.latencies.push_back(WallMs() - lastRelease);
        const std::string expected = Framed(
            [&] {
                char value[16];
                std::snprintf(value, sizeof value, ">%+07.3f",
                              modsim::DistinctValue(m.address, channel));
                return std::string(value);
            }(),
            checksum);
        if (reply.find('\r') == std::string::npos || reply[0] != '>')
            ++f.failed;
        else if (reply != expected)
            ++f.wrong;
    }
    return f;
}

// Every port polled side by side; the figures of all of them together.
Figures RunIdealPoller(const std::vector<Module>& modules, bool checksum, double seconds) {
    std::map<int, std::vector<Module>> byPort;
    for (const Module& m : modules)
        byPort[m.com].push_back(m);
    std::vector<Figures> perPort(byPort.size());
    std::vector<std::thread> pollers;
    size_t i = 0;
    for (const auto& [com, onPort] : byPort) {
        const SerialHandle h = SerialOpen(("COM" + std::to_string(com)).c_str(), 4096, 512);
        pollers.emplace_back([&, h, i, list = onPort] {
            perPort[i] = PollPort(list, h, checksum, seconds);
            SerialClose(h);
        });
        ++i;
    }
    for (std::thread& t : pollers)
        t.join();
    Figures all;
    for (const Figures& f : perPort) {
        all.requests += f.requests;
        all.wallMs = std::max(all.wallMs, f.wallMs);
        all.cpuMs += f.cpuMs;
        all.wrong += f.wrong;
        all.failed += f.failed;
        all.latencies.insert(all.latencies.end(), f.latencies.begin(), f.latencies.end());
    }
    return all;
}

void Usage(std::FILE* to) {
    std::fprintf(to, "usage: bus_bench [SECONDS [PORTS [MODULES]]]\n"
                     "  SECONDS  run time of each scenario, 0.001 to 1000000 (default 5)\n"
                     "  PORTS    serial ports, 1 to 16 (default 2)\n"
                     "  MODULES  8-channel voltage modules per port, 1 to 15 (default 2)\n");
}

// The whole text as a number within [low, high]; nothing else.
bool ParseArgument(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
        // A dash before a digit or a point is a number's sign, refused by its range.
        if (argv[i][0] == '-' && !std::isdigit(static_cast<unsigned char>(argv[i][1])) &&
            argv[i][1] != '.') {
            std::fprintf(stderr, "bus_bench: unknown option %s\n", argv[i]);
            Usage(stderr);
            return 2;
        }
    }
    struct Argument {
        const char* name;
        double low, high, value;
    } arguments[] = {{"SECONDS", 1e-3, 1e6, 5}, {"PORTS", 1, 16, 2}, {"MODULES", 1, 15, 2}};
    if (argc - 1 > static_cast<int>(std::size(arguments))) {
        std::fprintf(stderr, "bus_bench: too many arguments\n");
        Usage(stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        Argument& a = arguments[i - 1];
        const bool whole = i == 1 || std::strspn(argv[i], "0123456789") == std::strlen(argv[i]);
        if (!whole || !ParseArgument(argv[i], a.low, a.high, a.value)) {
            std::fprintf(stderr, "bus_bench: %s must be %s from %.10g to %.10g, not \"%s\"\n",
                         a.name, i == 1 ? "a number" : "a whole number", a.low, a.high, argv[i]);
            Usage(stderr);
            return 2;
        }
    }
    const double seconds = arguments[0].value;
    const int ports = static_cast<int>(arguments[1].value);
    const int perPort = static_cast<int>(arguments[2].value);
    const Scenario scenarios[] = {
        {9600, 3, false},
        {9600, 3, true},
        {38400, 5, false},
        {38400, 5, true},
    };
    std::printf("QarLink_5K (QARL, gap %.0f ms), %d port(s) x %d module(s) x %d channels, "
                "8N1, %.1f s per scenario\n",
                kGapMs, ports, perPort, kChannels, seconds);
    std::printf("ceiling: ports / max(gap, wire time of command and reply); latency: command "
                "written to its reply's CR read;\n"
                "cpu ms/req: the polling thread's CPU time per request in ms; cpu%%: its share of "
                "one core\n\n");
    std::printf("%-6s %-3s %-6s %9s %9s %6s %6s %7s %10s %5s %6s %9s\n", "baud", "cs", "poller",
                "ceiling/s", "req/s", "ratio", "p50ms", "p99ms", "cpu ms/req", "cpu%", "wrong",
                "vs ideal");
    for (const Scenario& s : scenarios) {
        const std::string folder =
            (std::filesystem::temp_directory_path() / ("vnxbench." + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(folder);
        setenv("VNX_COM_DIR", (folder + "/com").c_str(), 1);
        {
            std::ofstream ini(folder + "/XX02.ini");
            ini << "[Com Ports]\nNumComPorts=" << ports << "\n";
            for (int p = 0; p < ports; ++p)
                ini << "ComPort#" << p << "=" << p + 1 << "," << s.baudIndex << ",8,1,0,1\n";
        }
        modsim::Simulator sim(folder + "/com");
        std::vector<Module> modules;
        for (int com = 1; com <= ports; ++com) {
            sim.AddPort(com);
            sim.SetPacing(com, s.baud, 0.0, modsim::LineFrame{8, false, 1});
            for (int i = 0; i < perPort; ++i) {
                modsim::SimModule m;
                m.address = static_cast<int>(modules.size()) + 1;
                m.model = 5019;
                m.checksum = s.checksum;
                for (int c = 0; c < 16; ++c)
                    m.analog[c] =
                        modsim::ValueSource::Constant(modsim::DistinctValue(m.address, c));
                sim.AddModule(com, m);
                modules.push_back({com, m.address});
            }
        }
        sim.Start();

        const double charMs = modsim::CharacterMs(s.baud, {8, false, 1});
        const int extra = s.checksum ? 2 : 0;
        const double wireMs = (5 + extra + 9 + extra) * charMs; // "#AAC" CR, ">+dd.ddd" CR
        const double ceiling = ports * 1000.0 / std::max(kGapMs, wireMs);

        Figures host;
        const bool ran = RunHost(folder, modules, s.baudIndex, seconds, host);
        sim.WaitIdle(2000);
        Figures ideal = RunIdealPoller(modules, s.checksum, seconds);
        sim.Stop();
        std::filesystem::remove_all(folder);

        auto row = [&](const char* name, Figures& f, const char* versus) {
            std::printf("%-6d %-3s %-6s %9.1f %9.1f %6.3f %6.2f %7.2f %10.3f %5.1f %6ld %9s\n",
                        s.baud, s.checksum ? "on" : "off", name, ceiling, f.Rate(),
                        f.Rate() / ceiling, f.Percentile(0.5), f.Percentile(0.99),
                        f.CpuPerRequest(), f.wallMs > 0 ? 100.0 * f.cpuMs / f.wallMs : 0.0,
                        f.wrong + f.failed, versus);
        };
        char versus[16];
        std::snprintf(versus, sizeof versus, "%.3f",
                      ideal.Rate() > 0 ? host.Rate() / ideal.Rate() : 0);
        row("host", host, ran ? versus : "(failed)");
        row("ideal", ideal, "");
        std::fflush(stdout);
    }
    return 0;
}
