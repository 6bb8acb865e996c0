// Bus benchmark (not a test): the scheduler polls simulated analog inputs
// through the real serial layer on pseudo-terminals, with the simulator pacing
// its lines at the configured rate. Prints requests per second and the bus
// efficiency (wire time of all command and reply characters over the elapsed
// time) next to the ceiling the Brand's gap and the line rate allow.
//
//   bus_bench [seconds per scenario] [ports] [channels per port]
#include "bus/com_port.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "modsim/modsim.h"
#include "platform/ticks.h"
#include "vnxhost/host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Scenario {
    BrandCode brand;
    const char* brandName;
    int baudIndex;
    int baud;
};

struct Result {
    double requestsPerSecond;
    double efficiency;
    double ceiling;
    long errors;
};

constexpr double kTurnaroundMs = 1.0;

Result runScenario(const Scenario& s, double seconds, int ports, int channelsPerPort) {
    std::string folder =
        (std::filesystem::temp_directory_path() / ("vnxbench." + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    setenv("VNX_COM_DIR", folder.c_str(), 1);
    modsim::Simulator sim(folder);
    Brand = s.brand;
    NumComPorts = 0;
    for (int com = 1; com <= ports; ++com) {
        ComPortConfig c{com, s.baudIndex, 8, 1, 0, 1, {}};
        PutPortConfig(&c);
        sim.AddPort(com);
        sim.SetPacing(com, s.baud, kTurnaroundMs);
        modsim::SimModule m;
        m.address = 1;
        m.model = 5017;
        m.channels = channelsPerPort;
        m.analog.fill(modsim::ValueSource::Ramp(-5.0, 0.25, -5.0, 5.0));
        sim.AddModule(com, m);
    }
    sim.Start();
    for (int com = 1; com <= ports; ++com)
        OpenCom(com, "bench");

    ScanInit();
    std::vector<float> values(static_cast<size_t>(ports * channelsPerPort));
    std::vector<int> handles;
    for (int com = 1; com <= ports; ++com)
        for (int ch = 0; ch < channelsPerPort; ++ch)
            handles.push_back(ScanAddReadAi(com, 1, ch, &values[handles.size()], FALSE));
    ModuleRecord record{};

    uint64_t sentBefore = sim.BytesSent(), receivedBefore = sim.BytesReceived();
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::duration<double>(seconds);
    long requests = 0, errors = 0;
    size_t next = 0;
    while (std::chrono::steady_clock::now() < end) {
        ScanBegin(handles[next], &record);
        ScanState st;
        while ((st = ScanStep()) == SS_BUSY) {
        }
        if (st == SS_READY)
            ++requests;
        else
            ++errors;
        ScanRelease();
        next = (next + 1) % handles.size();
    }
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sim.WaitIdle(1000);
    uint64_t chars = (sim.BytesSent() - sentBefore) + (sim.BytesReceived() - receivedBefore);
    double charSeconds = 10.0 / s.baud;

    // One exchange: "#01n" CR out, ">+dd.ddd" CR back; the next command may
    // leave when the reply is in and the gap since the last command is over.
    double wire = (5 + 9) * charSeconds;
    double cycle = std::max(CommandGapMs() / 1000.0, wire + kTurnaroundMs / 1000.0);

    ScanExit();
    for (int com = 1; com <= ports; ++com)
        CloseCom(com);
    sim.Stop();
    std::filesystem::remove_all(folder);
    return {requests / elapsed, chars * charSeconds / elapsed, wire / cycle, errors};
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    int ports = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 16) : 2;
    int channels = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 16) : 8;
    vnxhost::Reset();
    if (!HostLookup(vnxhost::MainWindow())) {
        std::fprintf(stderr, "bus_bench: host binding failed\n");
        return 1;
    }
    plat::clock::UseRealClock();
    BusyTimeOut = 1500;
    const Scenario scenarios[] = {
        {BRAND_DEFAULT, "default (none)", 3, 9600}, {BRAND_QARL, "QARL (10 ms)", 3, 9600},
        {BRAND_XX01, "XX01 (50 ms)", 3, 9600},      {BRAND_DEFAULT, "default (none)", 5, 38400},
        {BRAND_QARL, "QARL (10 ms)", 5, 38400},     {BRAND_XX01, "XX01 (50 ms)", 5, 38400},
    };
    std::printf("%d port(s) x %d channels, %.1f s per scenario, module turnaround %.1f ms\n", ports,
                channels, seconds, kTurnaroundMs);
    std::printf("%-16s %7s %12s %11s %9s %7s\n", "brand (gap)", "baud", "requests/s", "efficiency",
                "ceiling", "errors");
    for (const auto& s : scenarios) {
        Result r = runScenario(s, seconds, ports, channels);
        std::printf("%-16s %7d %12.1f %10.1f%% %8.1f%% %7ld\n", s.brandName, s.baud,
                    r.requestsPerSecond, 100.0 * r.efficiency, 100.0 * r.ceiling, r.errors);
        std::fflush(stdout);
    }
    return 0;
}
