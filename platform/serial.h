// Serial devices: the six primitives the bus layer is written against, over
// POSIX termios. COMn is the file "COMn" in the folder named by VNX_COM_DIR
// (a link to a real device or to a pseudo-terminal), else /dev/ttyS(n-1).
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>

using SerialHandle = int; // -1: no device

// Communication error bits, as kept by SerialRead and answered by SerialGetStatus.
enum : DWORD {
    CE_RXOVER = 0x0001,  // input queue overflow
    CE_OVERRUN = 0x0002, // character lost by the hardware
    CE_RXPARITY = 0x0004,
    CE_FRAME = 0x0008,
    CE_BREAK = 0x0010,
    CE_IOE = 0x0400, // the device failed or went away
};

struct COMSTAT {
    DWORD cbInQue; // bytes received and not yet read
};

// Line settings of an open device.
enum SerialParity : int { SERIAL_PARITY_NONE = 0, SERIAL_PARITY_ODD = 1, SERIAL_PARITY_EVEN = 2 };

// Flow control: which handshakes the driver does and how it holds the modem lines.
enum class SerialLine : int { Off, On, Handshake };
struct SerialFlow {
    bool ctsOutput = false; // wait for CTS before sending
    bool dsrOutput = false; // wait for DSR before sending (no POSIX equivalent)
    bool xonXoff = false;   // software flow control both ways
    char xonChar = 0x11;
    char xoffChar = 0x13;
    SerialLine rts = SerialLine::Off;
    SerialLine dtr = SerialLine::Off;
    // Queue fill levels for XON and XOFF. A terminal keeps its own; they are
    // kept with the device's state.
    DWORD xonLimit = 10;
    DWORD xoffLimit = 10;
};

struct SerialState {
    DWORD baudRate = 9600;
    int byteSize = 8; // 5..8
    int stopBits = 1; // 1 or 2
    SerialParity parity = SERIAL_PARITY_NONE;
    SerialFlow flow;
};

// Opens the device "name" (cut at its last ':'), exclusive, non-blocking and
// raw; -1 when it cannot be opened or set up as a serial line, said on
// standard error. The queue sizes are kept as hints: a POSIX terminal sizes
// its own queues.
SerialHandle SerialOpen(const char* name, DWORD inQueue, DWORD outQueue);
void SerialClose(SerialHandle handle);
// Reads what is queued, at most `count` bytes, without waiting; 0 when
// nothing is queued, on failure, or while communication errors are kept.
DWORD SerialRead(SerialHandle handle, void* buffer, DWORD count);
// Writes all bytes or fails within a bound; the count written (0 on failure).
DWORD SerialWrite(SerialHandle handle, const void* bytes, DWORD count);
// Discards the receive queue (flag set) or the transmit queue.
void SerialPurge(SerialHandle handle, BOOL receive);
// Fills `status`; answers the error bits found now and those kept by SerialRead,
// and clears the kept ones.
DWORD SerialGetStatus(SerialHandle handle, COMSTAT* status);

// Line state, the analogue of reading and writing the device's control block.
bool SerialGetState(SerialHandle handle, SerialState* state);
bool SerialSetState(SerialHandle handle, const SerialState& state);

// Waits up to `ms` for input to arrive, so pollers need not burn the CPU.
void SerialWaitInput(SerialHandle handle, DWORD ms);

namespace plat {
// The device path that a COM name stands for ("COM3" -> $VNX_COM_DIR/COM3 or /dev/ttyS2).
std::string SerialDevicePath(const char* name);
// The device of a COM name is there to be opened.
bool SerialDevicePresent(const char* name);
// Sees every byte that SerialWrite wrote and SerialRead read, on the caller's
// thread; the benchmark times requests with it. Null: none.
using SerialTap = void (*)(SerialHandle handle, bool written, const char* bytes, DWORD count);
void SetSerialTap(SerialTap tap);
// The device failed or went away, as its last read found: a poller that
// reads until nothing is left learns it without asking the device again.
bool SerialFailed(SerialHandle handle);
// Bytes written or read on any port so far.
unsigned long long SerialTraffic();
// Bytes written on any port so far.
unsigned long long SerialBytesWritten();
// Tests that play the modules on the caller's thread, in step with the test
// clock: called at every device operation (before a look at the status, a
// read or a wait for input; after a write), so that the simulator takes what
// was written and sends what is due. While a pump is set, waiting for input
// does not wait: nothing comes but what the pump brings. Empty: none.
using SerialPump = std::function<void()>;
void SetSerialPump(SerialPump pump);
// Waits up to `microseconds` for input on any open port, so that a host loop
// whose modules wait for replies wakes when one comes instead of spinning.
// Input that was already waiting at the last call, unread since, is no reason
// to wake: it may wait for a request that is not due.
void SerialWaitAnyInput(long microseconds);
// A device a test plays in-process, opened as its COM name while it is set:
// the driver reads and writes it through the same primitives as a terminal,
// without a pseudo-terminal's system calls (an exhaustive test runs many
// thousands of short schedules). Not for the library itself.
class MemoryLine {
  public:
    virtual ~MemoryLine() = default;
    // The device is there: it opens, and its reads and writes work. A device
    // gone makes reads report it gone and writes fail, as a terminal hung up.
    virtual bool Present() = 0;
    // False: the device went away as the bytes were written (the write fails).
    virtual bool Written(const char* bytes, DWORD count) = 0;
    // Moves at most `count` of the bytes that came to `buffer`.
    virtual DWORD Take(char* buffer, DWORD count) = 0;
    virtual DWORD Waiting() = 0;
};
// `line` answers for the COM name (as "COM1") until it is set to null.
void SetMemoryLine(const char* name, MemoryLine* line);
} // namespace plat
