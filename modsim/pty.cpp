/*
 * Creates a pseudo-terminal pair, puts its slave side in raw mode and links the slave's path under
 * the terminal's name, then moves bytes through the master side. The slave descriptor opened here
 * stays held until Close, and Settings, WaitingThere and AwaitThere look at the line through it.
 * Open must come before Read, Write or the waits. Close sets both descriptors back to -1, so a
 * second Close does nothing.
 */
#include "modsim/pty.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace modsim {

bool Terminal::Open() {
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0)
        return false;
    // Each failure after posix_openpt closes the descriptors opened so far before returning false,
    // so a failed Open leaves master_ and slaveKeep_ as they were.
    if (grantpt(m) != 0 || unlockpt(m) != 0) {
        close(m);
        return false;
    }
    const char* name = ptsname(m);
    if (!name) {
        close(m);
        return false;
    }
    std::string slavePath = name;
    int s = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (s < 0) {
        close(m);
        return false;
    }
    termios t{};
    if (tcgetattr(s, &t) == 0) {
        cfmakeraw(&t);
        // CLOCAL has the line ignore modem status and CREAD enables receiving; a failing tcgetattr
        // leaves the line's settings as they are rather than failing Open.
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(s, TCSANOW, &t);
    }
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    // Any earlier link of the same name goes first, since symlink fails where the name already
    // exists.
    unlink(link_.c_str());
    if (symlink(slavePath.c_str(), link_.c_str()) != 0) {
        close(s);
        close(m);
        return false;
    }
    master_ = m;
    slaveKeep_ = s;
    return true;
}

bool Terminal::Settings(LineSettings& out) const {
    termios t{};
    if (slaveKeep_ < 0 || tcgetattr(slaveKeep_, &t) != 0)
        return false;
    // Only these seven rates are known; any other output speed leaves baud at 0.
    constexpr std::pair<speed_t, unsigned> kRates[] = {
        {B1200, 1200},   {B2400, 2400},   {B4800, 4800},    {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B115200, 115200}};
    out.baud = 0;
    for (const auto& [speed, rate] : kRates)
        if (cfgetospeed(&t) == speed)
            out.baud = rate;
    const tcflag_t size = t.c_cflag & CSIZE;
    // Any CSIZE value other than CS5, CS6 or CS7 counts as 8 data bits.
    out.dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    out.stopBits = t.c_cflag & CSTOPB ? 2 : 1;
    out.parity = !(t.c_cflag & PARENB) ? 'N' : t.c_cflag & PARODD ? 'O' : 'E';
    return true;
}

void Terminal::Close() {
    if (master_ >= 0)
        close(master_);
    if (slaveKeep_ >= 0)
        close(slaveKeep_);
    master_ = slaveKeep_ = -1;
}

void Terminal::Unlink() const {
    unlink(link_.c_str());
}

ssize_t Terminal::Read(char* buffer, size_t size) const {
    return read(master_, buffer, size);
}

size_t Terminal::Write(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        // A full or failing master ends the loop, so the count returned can fall short of
        // bytes.size().
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

int Terminal::WaitingThere() const {
    int waiting = 0;
    return slaveKeep_ >= 0 && ioctl(slaveKeep_, FIONREAD, &waiting) == 0 ? waiting : 0;
}

bool Terminal::AwaitThere(int count, int boundMs) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        const int waiting = WaitingThere();
        if (waiting >= count)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // While nothing is there, poll waits up to 1 ms for the first byte; once some bytes are
        // there, 50 µs sleeps follow the count up to `count`.
        if (waiting == 0) {
            // Wakes as the first byte gets there.
            pollfd p{slaveKeep_, POLLIN, 0};
            poll(&p, 1, 1);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

} // namespace modsim
