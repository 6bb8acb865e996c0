// Fuzz target: the settings file as the library reads it at start-up and
// writes it back (port dialog OK, unload). The input is the file. Every value
// read lies within its limits, and what was written reads back the same.
#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/scan.h"
#include "bus/settings_file.h"
#include "fuzz/fuzz_check.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "vnxhost/host.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <stdlib.h>
#include <string>

namespace {

// Temporary host folder, made on the first input and reused for every later one.
std::string folder;

struct Read {
    std::array<ComPortConfig, MAX_COM_PORTS> table;
    int count, flow, busy;
    BOOL reopen;
    bool monitor;
};

// Clears the port table and count and stops the monitor first, so nothing from the previous input
// survives into this read. It then reads in InitDriver's order, busy time-out before ports.
Read ReadAll() {
    NumComPorts = 0;
    ComPortTable = {};
    MonitorStop();
    ReadBusyTimeOut();
    ReadPortSettings();
    return {ComPortTable, NumComPorts, FlowControl, BusyTimeOut, ReOpenComOnError, MonitorIsOn()};
}

// Compares the six stored fields only.
bool Same(const ComPortConfig& a, const ComPortConfig& b) {
    return a.Port_Number == b.Port_Number && a.Baud_Rate == b.Baud_Rate &&
           a.Data_Bits == b.Data_Bits && a.Stop_Bits == b.Stop_Bits && a.Parity == b.Parity &&
           a.RS232_Buffer == b.RS232_Buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (folder.empty()) {
        char pattern[] = "/tmp/vnxfuzz.XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern));
        folder = pattern;
        vnxhost::SetHostFolder(folder);
        vnxhost::Reset();
        FUZZ_CHECK(HostLookup(vnxhost::MainWindow()) == 1);
        // The default Brand's settings file is XX02.ini, the file written below.
        Brand = BRAND_DEFAULT;
    }
    const std::string file = folder + "/XX02.ini";
    // Truncates and replaces the file with the raw input on each run.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), size);

    const Read first = ReadAll();
    FUZZ_CHECK(first.count >= 0 && first.count <= MAX_COM_PORTS);
    for (int i = 0; i < first.count; ++i) {
        const ComPortConfig& c = first.table[i];
        FUZZ_CHECK(c.Port_Number >= 1 && c.Port_Number <= 16);
        FUZZ_CHECK(c.Baud_Rate >= 0 && c.Baud_Rate <= 6);
        FUZZ_CHECK(c.Data_Bits >= 7 && c.Data_Bits <= 8);
        FUZZ_CHECK(c.Stop_Bits >= 1 && c.Stop_Bits <= 2);
        FUZZ_CHECK(c.Parity >= 0 && c.Parity <= 2);
        FUZZ_CHECK(c.RS232_Buffer >= 1 && c.RS232_Buffer <= 12);
    }
    FUZZ_CHECK(first.flow >= 0 && first.flow <= 5);
    FUZZ_CHECK(first.busy > 0);

    // Writes back as the port dialog and unload do, then rereads: every value must come back the
    // same.
    WritePortSettings();
    WriteBusyTimeOut();
    const Read again = ReadAll();
    FUZZ_CHECK(again.count == first.count && again.busy == first.busy &&
               again.reopen == first.reopen && again.monitor == first.monitor &&
               again.flow == first.flow);
    for (int i = 0; i < first.count; ++i)
        FUZZ_CHECK(Same(again.table[i], first.table[i]));
    // Leaves the monitor off for the next input.
    MonitorStop();
    return 0;
}
