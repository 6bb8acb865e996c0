#include "platform/serial.h"
#include "platform/serial_open_failure.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Device {
    DWORD keptErrors = 0;
    SerialState state;         // what was last set; lines a terminal cannot report come from here
    int waitingAtLastWait = 0; // input bytes queued at the last SerialWaitAnyInput
    std::string name;          // the COM name it was opened by
    plat::MemoryLine* memory = nullptr; // a device a test plays in-process
};

std::atomic<unsigned long long> traffic = 0;
std::atomic<unsigned long long> written = 0;

// Ports are used from more than one thread (each its own): the table is
// guarded, a device's own entry is its user's, and stays put while others
// come and go.
std::mutex tableLock;
std::map<int, Device>& devices() {
    static std::map<int, Device> table;
    return table;
}

// Memory lines by COM name, and the handles they are opened with (above any
// descriptor the system gives).
std::map<std::string, plat::MemoryLine*>& memoryLines() {
    static std::map<std::string, plat::MemoryLine*> lines;
    return lines;
}
SerialHandle nextMemoryHandle = 1 << 24;

std::string comName(const char* name) {
    std::string n = name ? name : "";
    if (auto colon = n.rfind(':'); colon != std::string::npos)
        n.resize(colon);
    return n;
}

plat::MemoryLine* memoryLineOf(const char* name) {
    std::lock_guard lock(tableLock);
    auto it = memoryLines().find(comName(name));
    return it == memoryLines().end() ? nullptr : it->second;
}

Device* find(SerialHandle handle) {
    std::lock_guard lock(tableLock);
    auto it = devices().find(handle);
    return it == devices().end() ? nullptr : &it->second;
}

struct BaudEntry {
    DWORD rate;
    speed_t code;
};
constexpr BaudEntry kBauds[] = {{300, B300},     {600, B600},      {1200, B1200},   {2400, B2400},
                                {4800, B4800},   {9600, B9600},    {19200, B19200}, {38400, B38400},
                                {57600, B57600}, {115200, B115200}};

bool speedCode(DWORD rate, speed_t* code) {
    for (const auto& b : kBauds)
        if (b.rate == rate) {
            *code = b.code;
            return true;
        }
    return false;
}

DWORD speedRate(speed_t code) {
    for (const auto& b : kBauds)
        if (b.code == code)
            return b.rate;
    return 0;
}

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Sets or clears modem lines; terminals without them (pseudo-terminals) refuse,
// which is harmless.
void setLine(int fd, int bit, bool on) {
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

plat::SerialTap& tapSlot() {
    static plat::SerialTap tap = nullptr;
    return tap;
}

plat::SerialPump& pumpSlot() {
    static plat::SerialPump pump;
    return pump;
}

// The name by which this process holds the device at `path` already; empty
// when it does not (another process may).
std::string heldHereAs(const std::string& path) {
    struct stat wanted {};
    if (stat(path.c_str(), &wanted) != 0)
        return "";
    std::lock_guard lock(tableLock);
    for (const auto& [fd, device] : devices()) {
        struct stat held {};
        if (fstat(fd, &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino)
            return device.name;
    }
    return "";
}

void reportOpenFailure(const char* name, const std::string& path, int error) {
    plat::ReportSerialOpenFailure(name ? name : "", path, error, heldHereAs(path));
}

// Lets a test's simulator work; true when one is set.
bool pump() {
    const plat::SerialPump& p = pumpSlot();
    if (p)
        p();
    return static_cast<bool>(p);
}

} // namespace

namespace plat {

void SetSerialTap(SerialTap tap) {
    tapSlot() = tap;
}

bool SerialDevicePresent(const char* name) {
    pump(); // a device coming back is a simulator's work too
    if (MemoryLine* line = memoryLineOf(name))
        return line->Present();
    return access(SerialDevicePath(name).c_str(), F_OK) == 0;
}

bool SerialFailed(SerialHandle handle) {
    const Device* d = find(handle);
    return !d || (d->keptErrors & CE_IOE) != 0;
}

unsigned long long SerialTraffic() {
    return traffic;
}

unsigned long long SerialBytesWritten() {
    return written;
}

void SetSerialPump(SerialPump p) {
    pumpSlot() = std::move(p);
}

void SerialWaitAnyInput(long microseconds) {
    if (pump())
        return;
    std::vector<pollfd> watched;
    bool fresh = false;
    {
        std::lock_guard lock(tableLock);
        for (auto& [fd, device] : devices()) {
            if (device.memory)
                continue;
            int waiting = 0;
            ioctl(fd, FIONREAD, &waiting);
            fresh |= waiting > 0 && waiting != device.waitingAtLastWait;
            if (waiting == 0)
                watched.push_back({fd, POLLIN, 0});
            device.waitingAtLastWait = waiting;
        }
    }
    if (fresh)
        return;
    const timespec limit{microseconds / 1000000, (microseconds % 1000000) * 1000};
    ppoll(watched.data(), watched.size(), &limit, nullptr);
}

void SetMemoryLine(const char* name, MemoryLine* line) {
    std::lock_guard lock(tableLock);
    if (line)
        memoryLines()[comName(name)] = line;
    else
        memoryLines().erase(comName(name));
}

std::string SerialDevicePath(const char* name) {
    std::string n = comName(name);
    const char* dir = std::getenv("VNX_COM_DIR");
    bool isCom = n.size() > 3 && std::toupper(static_cast<unsigned char>(n[0])) == 'C' &&
                 std::toupper(static_cast<unsigned char>(n[1])) == 'O' &&
                 std::toupper(static_cast<unsigned char>(n[2])) == 'M';
    if (dir && *dir)
        return std::string(dir) + "/" + n;
    if (isCom) {
        int number = std::atoi(n.c_str() + 3);
        return "/dev/ttyS" + std::to_string(number - 1);
    }
    return n.find('/') == std::string::npos ? "/dev/" + n : n;
}

} // namespace plat

SerialHandle SerialOpen(const char* name, DWORD, DWORD) {
    if (plat::MemoryLine* line = memoryLineOf(name)) {
        if (!line->Present())
            return -1;
        Device device;
        device.name = name;
        device.memory = line;
        std::lock_guard lock(tableLock);
        const SerialHandle handle = nextMemoryHandle++;
        devices()[handle] = std::move(device);
        return handle;
    }
    std::string path = plat::SerialDevicePath(name);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reportOpenFailure(name, path, errno);
        return -1;
    }
    // No sharing: one owner per device, also against other processes.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        reportOpenFailure(name, path, error);
        return -1;
    }
    // A device that opens but takes no line settings (/dev/null, a port
    // whose hardware is missing) is no serial line: refused here, with why.
    termios t{};
    const bool terminal = tcgetattr(fd, &t) == 0;
    if (terminal) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        // With O_NONBLOCK, an empty queue answers EAGAIN, and only a device
        // hung up or gone answers 0 or an error: a read tells which.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (!terminal || tcsetattr(fd, TCSANOW, &t) != 0) {
        const int error = errno;
        close(fd);
        plat::ReportSerialSetUpFailure(name ? name : "", path, error);
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    Device device;
    device.name = name ? name : "";
    std::lock_guard lock(tableLock);
    devices()[fd] = std::move(device);
    return fd;
}

void SerialClose(SerialHandle handle) {
    {
        // Out of the table before the descriptor is closed: a port opened
        // meanwhile may be given the same number.
        std::lock_guard lock(tableLock);
        auto it = devices().find(handle);
        if (it == devices().end())
            return;
        const bool memory = it->second.memory != nullptr;
        devices().erase(it);
        if (memory)
            return;
    }
    // Held output would make close wait for it to drain; drop it first.
    tcflush(handle, TCIOFLUSH);
    ioctl(handle, TIOCNXCL);
    close(handle);
}

DWORD SerialRead(SerialHandle handle, void* buffer, DWORD count) {
    Device* d = find(handle);
    if (!d || d->keptErrors || count == 0)
        return 0;
    pump();
    ssize_t n = 0;
    if (d->memory) {
        if (!d->memory->Present()) {
            d->keptErrors |= CE_IOE;
            return 0;
        }
        n = d->memory->Take(static_cast<char*>(buffer), count);
        if (n == 0)
            return 0;
    } else {
        n = read(handle, buffer, count);
    }
    if (n > 0) {
        traffic += static_cast<unsigned long long>(n);
        if (auto tap = tapSlot())
            tap(handle, false, static_cast<const char*>(buffer), static_cast<DWORD>(n));
        return static_cast<DWORD>(n);
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR))
        d->keptErrors |= CE_IOE; // end of file on a terminal: it was hung up
    return 0;
}

DWORD SerialWrite(SerialHandle handle, const void* bytes, DWORD count) {
    Device* d = find(handle);
    // A handle whose device went away stays dead, as a terminal hung up:
    // a device back is opened anew.
    if (!d || (d->keptErrors & CE_IOE) != 0)
        return 0;
    // A line that cannot leave (held by flow control, no reader) fails after
    // its own wire time plus a margin instead of blocking for ever.
    // The clock is read only when the line does not leave at once.
    long long wireMs =
        static_cast<long long>(count) * 10000 / (d->state.baudRate ? d->state.baudRate : 9600);
    long long deadline = 0;
    const char* p = static_cast<const char*>(bytes);
    DWORD done = 0;
    if (d->memory && d->memory->Present() && d->memory->Written(p, count))
        done = count;
    while (!d->memory && done < count) {
        ssize_t n = write(handle, p + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (deadline == 0)
            deadline = nowMs() + 250 + 2 * wireMs;
        long long left = deadline - nowMs();
        if (left <= 0)
            break;
        pollfd pfd{handle, POLLOUT, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))
            break;
    }
    traffic += done;
    written += done;
    if (auto tap = tapSlot(); tap && done > 0)
        tap(handle, true, static_cast<const char*>(bytes), done);
    pump();
    return done;
}

void SerialPurge(SerialHandle handle, BOOL receive) {
    Device* d = find(handle);
    if (d && d->memory) {
        char drop[256];
        while (receive && d->memory->Present() && d->memory->Take(drop, sizeof drop) > 0) {
        }
    } else if (d)
        tcflush(handle, receive ? TCIFLUSH : TCOFLUSH);
}

DWORD SerialGetStatus(SerialHandle handle, COMSTAT* status) {
    Device* d = find(handle);
    if (status)
        *status = COMSTAT{};
    if (!d)
        return CE_IOE;
    pump();
    DWORD errors = d->keptErrors;
    d->keptErrors = 0;
    if (d->memory) {
        const bool present = d->memory->Present();
        if (status && present)
            status->cbInQue = d->memory->Waiting();
        return present ? errors : errors | CE_IOE;
    }
    int in = 0;
    if (ioctl(handle, FIONREAD, &in) != 0)
        errors |= CE_IOE;
    pollfd pfd{handle, POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) && in == 0)
        errors |= CE_IOE;
    if (status)
        status->cbInQue = in > 0 ? static_cast<DWORD>(in) : 0;
    return errors;
}

bool SerialGetState(SerialHandle handle, SerialState* state) {
    Device* d = find(handle);
    if (d && d->memory) {
        *state = d->state;
        return true;
    }
    termios t{};
    if (!d || tcgetattr(handle, &t) != 0)
        return false;
    SerialState s = d->state;
    if (DWORD rate = speedRate(cfgetospeed(&t)))
        s.baudRate = rate;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        s.byteSize = 5;
        break;
    case CS6:
        s.byteSize = 6;
        break;
    case CS7:
        s.byteSize = 7;
        break;
    default:
        s.byteSize = 8;
        break;
    }
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    s.parity = !(t.c_cflag & PARENB)  ? SERIAL_PARITY_NONE
               : (t.c_cflag & PARODD) ? SERIAL_PARITY_ODD
                                      : SERIAL_PARITY_EVEN;
    s.flow.ctsOutput = (t.c_cflag & CRTSCTS) != 0;
    s.flow.xonXoff = (t.c_iflag & IXON) != 0;
    s.flow.xonChar = static_cast<char>(t.c_cc[VSTART]);
    s.flow.xoffChar = static_cast<char>(t.c_cc[VSTOP]);
    *state = s;
    return true;
}

bool SerialSetState(SerialHandle handle, const SerialState& s) {
    Device* d = find(handle);
    if (d && d->memory) {
        d->state = s;
        return true;
    }
    termios t{};
    if (!d || tcgetattr(handle, &t) != 0)
        return false;
    speed_t code;
    if (!speedCode(s.baudRate, &code))
        return false;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= (s.byteSize >= 5 && s.byteSize <= 8) ? kSizes[s.byteSize - 5] : CS8;
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;
    if (s.parity != SERIAL_PARITY_NONE)
        t.c_cflag |= PARENB | (s.parity == SERIAL_PARITY_ODD ? PARODD : 0);
    // Parity errors are not marked in the data; a bad character is dropped.
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK);
    if (s.parity != SERIAL_PARITY_NONE)
        t.c_iflag |= INPCK | IGNPAR;
    if (s.flow.ctsOutput)
        t.c_cflag |= CRTSCTS;
    if (s.flow.xonXoff) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = static_cast<cc_t>(s.flow.xonChar);
        t.c_cc[VSTOP] = static_cast<cc_t>(s.flow.xoffChar);
    }
    t.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(handle, TCSANOW, &t) != 0)
        return false;
    // Handshake lines are driven by the terminal driver (RTS with CRTSCTS);
    // they start raised. A DTR handshake has no POSIX form: DTR stays raised.
    setLine(handle, TIOCM_RTS, s.flow.rts != SerialLine::Off);
    setLine(handle, TIOCM_DTR, s.flow.dtr != SerialLine::Off);
    d->state = s;
    return true;
}

void SerialWaitInput(SerialHandle handle, DWORD ms) {
    if (pump())
        return;
    pollfd pfd{handle, POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(ms));
}
