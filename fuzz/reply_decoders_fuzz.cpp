// Fuzz target: a module's replies as the scheduler reads and decodes them, on
// the 3K build's code, which has every request kind. The input's first bytes
// pick the kind, the Brand, the checksum flag and the data; the rest are the
// reply lines (split at CR) that a module on a pseudo-terminal sends, one for
// each command line it receives (the read-back of kinds 28 and 29 takes the
// first). Every line the library writes must be printable ASCII; the request
// must end; a request that failed leaves its data alone (but for the two
// kinds that keep only the low bits of their byte when they send it).
#include "bus/com_port.h"
#include "bus/scan.h"
#include "bus/scan_kinds.h"
#include "fuzz/fuzz_check.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "vnxhost/host.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr BrandCode kBrands[] = {BRAND_DEFAULT, BRAND_QARL, BRAND_XX01, BRAND_XX03, BRAND_XX04};

// The module's side of the pseudo-terminal: answers each received line with
// the next reply of the input, and checks every line the library sent.
struct Module {
    int master = -1;
    std::mutex mutex;
    std::vector<std::string> replies;
    size_t next = 0;
    std::string received;

    void Serve() {
        char buffer[256];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            std::lock_guard lock(mutex);
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (c != '\r') {
                    FUZZ_CHECK(c >= 0x20 && c < 0x7F); // a command is printable text
                    received += c;
                    FUZZ_CHECK(received.size() <= MAX_COMMAND_TEXT + 2);
                    continue;
                }
                received.clear();
                if (next < replies.size()) {
                    const std::string line = replies[next++] + "\r";
                    FUZZ_CHECK(write(master, line.data(), line.size()) ==
                               static_cast<ssize_t>(line.size()));
                }
            }
        }
    }
};
Module module;

void SetUp() {
    module.master = posix_openpt(O_RDWR | O_NOCTTY);
    FUZZ_CHECK(module.master >= 0 && grantpt(module.master) == 0 && unlockpt(module.master) == 0);
    char folder[] = "/tmp/vnxfuzz.XXXXXX";
    FUZZ_CHECK(mkdtemp(folder));
    FUZZ_CHECK(symlink(ptsname(module.master), (std::string(folder) + "/COM1").c_str()) == 0);
    setenv("VNX_COM_DIR", folder, 1);
    vnxhost::Reset();
    FUZZ_CHECK(HostLookup(vnxhost::MainWindow()));
    ComPortConfig port{1, 3, 8, 1, 0, 1, {}};
    FUZZ_CHECK(PutPortConfig(&port) == 1 && OpenCom(1, "fuzz") == 1);
    std::thread([] { module.Serve(); }).detach();
    // Time-outs on a clock that moves with every look at it.
    plat::clock::UseTestClock(1000, 5);
    BusyTimeOut = 300;
    ReOpenComOnError = FALSE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (SetUp(), true);
    (void)ready;
    if (size < 4)
        return 0;
    const int kind = 1 + data[0] % REQ_WRITE_SLOT_AO;
    Brand = kBrands[data[1] % std::size(kBrands)];
    const BOOL checksum = data[1] & 0x80 ? TRUE : FALSE;
    const int channel = data[2] % 17 - 1; // -1 to 15
    BYTE value[8];
    std::memset(value, data[3], sizeof value);
    BYTE before[8];
    std::memcpy(before, value, sizeof value);
    {
        std::lock_guard lock(module.mutex);
        module.replies.clear();
        module.next = 0;
        std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
        for (size_t from = 0; module.replies.size() < 4;) {
            const size_t cr = text.find('\r', from);
            module.replies.push_back(text.substr(from, cr - from));
            if (cr == std::string::npos)
                break;
            from = cr + 1;
        }
    }
    FUZZ_CHECK(ScanInit() == 1);
    const int handle = ScanAddSlotRequest(kind, 1, 0x12, channel & 7, channel, value, checksum);
    ModuleRecord record{};
    std::strcpy(record.name, "FUZZ");
    FUZZ_CHECK(ScanBegin(handle, &record) == 1);
    ScanState state = SS_BUSY;
    for (int step = 0; step < 2000 && (state == SS_BUSY || state == SS_IDLE); ++step) {
        state = ScanStep(1);
        if (state == SS_BUSY)
            SerialWaitInput(ComHandle(1), 1);
    }
    FUZZ_CHECK(state == SS_READY || state == SS_ERROR);
    if (state == SS_ERROR) {
        if (kind != REQ_WRITE_DO1X && kind != REQ_WRITE_DO0X)
            FUZZ_CHECK(std::memcmp(value, before, sizeof value) == 0);
        FUZZ_CHECK(ScanErrorText(1)[0] != '\0');
    }
    ScanRelease(1);
    ScanExit();
    return 0;
}
