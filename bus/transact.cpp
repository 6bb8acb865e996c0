#include "bus/transact.h"

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/programming_notice.h"
#include "bus/reply_reader.h"
#include "host/library.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "platform/ui.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

void note(int com, const char* text) {
    if (MonitorIsOn())
        MonitorLogPortNote(com, text);
}

// The gap keeps the modules of one line from commands too close together, so
// it is counted per port, from the release of the port's previous line: the
// ports work side by side, and one port's traffic does not slow another's.
struct GapState {
    bool started = false;
    DWORD lastRelease = 0;
};

struct Port {
    ReplyReader reader;
    GapState gap;
    DWORD discarded = 0;     // bytes that came before the next command with none expected
    bool deviceLost = false; // the device failed or went away while it was read
};
// Made in place: a reader is large (its modules and forms), too large to be
// built on a stack and copied.
std::array<Port, MAX_COM_PORTS> ports;

// Each port's reader notes with its COM number.
Port* portOf(int com) {
    if (com < 1 || com > MAX_COM_PORTS)
        return nullptr;
    Port& port = ports[static_cast<size_t>(com - 1)];
    port.reader.SetNotes(note, com);
    return &port;
}

// Hands what the port brought to its reader, reading until nothing is left;
// bounded, so that a port that never stops talking cannot hold the caller. A
// device gone shows in the read's own result. What comes while no line is
// expected, or right before a command leaves, is no reply to anything now
// awaited: it is discarded, and counted for the monitor.
void listen(int com, Port& port, SerialHandle handle, DWORD now, bool beforeCommand = false) {
    port.reader.SetSettleMs(ReplySettleMs(com));
    port.reader.SetCharUs(CharTimeUs(com));
    char chunk[256];
    for (int reads = 0; reads < 16; ++reads) {
        const DWORD n = SerialRead(handle, chunk, sizeof chunk);
        if (n > 0 && (beforeCommand || !port.reader.Expecting())) {
            port.reader.Discard({chunk, n}, now);
            port.discarded += n;
        } else if (n > 0) {
            port.reader.Feed({chunk, n}, now);
        }
        if (n < sizeof chunk)
            break;
    }
    // What the last read found: a port opened again starts with a device there.
    port.deviceLost = plat::SerialFailed(handle);
}

// Waits out the Brand's gap since the port's last line; the tick the line
// is released at.
DWORD waitForGap(int com, GapState& gap) {
    const DWORD ms = CommandGapMs();
    DWORD now = GetTickCount();
    if (ms == 0)
        return now;
    if (!gap.started) {
        gap.started = true;
        gap.lastRelease = now - ms;
    }
    // Unsigned differences: the wait ends correctly across the tick-count wrap.
    if (now - gap.lastRelease < ms) {
        note(com, ThisBrand().gapNote);
        do {
            Sleep(ms - (now - gap.lastRelease));
            now = GetTickCount();
        } while (now - gap.lastRelease < ms);
    }
    gap.lastRelease = now;
    return now;
}

// The host keep-alive: every module on the line hears it, none answers it.
bool answered(std::string_view text) {
    return text.substr(0, 3) != "~**";
}

} // namespace

DWORD CommandGapMs() {
    return ThisBrand().commandGapMs;
}

namespace {

// A character of the port's frame: a start bit, the data bits, a parity bit
// where there is one, the stop bits; and the port's rate.
struct Frame {
    DWORD bits = 10;
    DWORD baud = 9600;
};
Frame frameOf(int com) {
    Frame frame;
    const ComPortConfig* config = FindPortConfig(com);
    if (const DWORD baud = config ? BaudRateOf(config->Baud_Rate) : 0; baud != 0)
        frame.baud = baud;
    if (config && DataBitsAccepted(config->Data_Bits))
        frame.bits = 1 + static_cast<DWORD>(config->Data_Bits) + (config->Parity != 0 ? 1 : 0) +
                     (config->Stop_Bits == 2 ? 2 : 1);
    return frame;
}

} // namespace

DWORD CharTimeUs(int com) {
    const Frame frame = frameOf(com);
    return frame.bits * 1000000 / frame.baud;
}

// 30 characters of the port's frame at its rate, and 20 ms of turnaround.
DWORD ReplySettleMs(int com) {
    const Frame frame = frameOf(com);
    return 30 * frame.bits * 1000 / frame.baud + 20;
}

DWORD LongestWaitMs(int com) {
    return ReplyReader::LongestWaitMs(ReplySettleMs(com));
}

void ForgetOwedLines() {
    for (int com = 1; com <= MAX_COM_PORTS; ++com) {
        Port& port = *portOf(com);
        port.reader.Forget();
        port.discarded = 0;
        port.deviceLost = false;
    }
}

void BeginExperimentOnPorts() {
    const DWORD now = GetTickCount();
    for (int com = 1; com <= MAX_COM_PORTS; ++com) {
        Port& port = *portOf(com);
        port.reader.NewExperiment(now);
        port.discarded = 0;
        port.deviceLost = false;
    }
}

void SetPortBusyTimeOut(int com, DWORD ms) {
    if (Port* port = portOf(com))
        port->reader.SetBusyTimeOut(ms);
}

int WriteCom(int com, const char* text, BOOL checksum) {
    char line[COMMAND_LINE_SIZE];
    int length = FormatCommandLine(text, checksum, line);
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (length == 0 || handle == -1 || !port)
        return 0;
    const DWORD now = waitForGap(com, port->gap);
    const bool replyComes = answered(text);
    if (replyComes) {
        listen(com, *port, handle, now, true);
        if (port->discarded > 0 && MonitorIsOn()) {
            char note[32];
            std::snprintf(note, sizeof note, "Discarded %lu bytes",
                          static_cast<unsigned long>(port->discarded));
            MonitorLogPortNote(com, note);
        }
        port->discarded = 0;
    }
    if (MonitorIsOn()) {
        MonitorLogLine(com, TRUE, line);
        OutputDebugString(line);
        OutputDebugString("\n");
    }
    const DWORD written = SerialWrite(handle, line, static_cast<DWORD>(length));
    // A line that did not leave owes no reply; one that left in part may
    // still bring one.
    if (replyComes && written > 0)
        port->reader.Sent(text, checksum != FALSE, now);
    return written == static_cast<DWORD>(length) ? 1 : 0;
}

ComResult ReadComAt(int com, char* buffer, int limit, BOOL checksum, DWORD now) {
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (handle == -1 || !port || !buffer || limit < 1)
        return COMRES_FAILED;
    port->reader.SetLimit(limit);
    listen(com, *port, handle, now);
    switch (port->reader.Poll(now, buffer, limit)) {
    case ReplyReader::Outcome::Pending:
        return COMRES_PENDING;
    case ReplyReader::Outcome::WrongReply:
        return COMRES_WRONG_REPLY;
    case ReplyReader::Outcome::Reply:
        break;
    }
    if (MonitorIsOn())
        MonitorLogLine(com, FALSE, buffer);
    return checksum ? CutReplyChecksum(buffer) : COMRES_OK;
}

ComResult ReadCom(int com, char* buffer, int limit, BOOL checksum) {
    return ReadComAt(com, buffer, limit, checksum, GetTickCount());
}

ReplyReader::Blocked PortReadyFor(int com, const char* command, bool again, DWORD now, char mark) {
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (handle == -1 || !port || !command)
        return ReplyReader::Blocked::No; // the write tells what is wrong
    listen(com, *port, handle, now);
    const ReplyReader::Blocked why = port->reader.AskToLeave(command, now, again, mark);
    if (why == ReplyReader::Blocked::FenceDue) {
        // Its reply proves that no older line of its module is still to come.
        const ReplyReader::Fence& fence = port->reader.FenceCommand();
        if (!WriteCom(com, fence.command.data(), fence.checksum ? TRUE : FALSE))
            port->deviceLost = true; // a write that fails finds the device gone
        return ReplyReader::Blocked::Settling;
    }
    return why;
}

void PortDeviceGone(int com) {
    if (Port* port = portOf(com)) {
        port->reader.DeviceGone();
        port->deviceLost = false;
    }
}

bool PortDeviceLost(int com) {
    Port* port = portOf(com);
    return port && port->deviceLost;
}

bool AwaitPortBack(int com, DWORD mostMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (TryReopenCom(com)) {
            PortDeviceGone(com);
            return true;
        }
        if (GetTickCount() - start >= mostMs)
            return false;
        Sleep(kPortRetryMs);
    }
}

void GiveUpReply(int com, DWORD now) {
    if (Port* port = portOf(com))
        port->reader.GiveUp(now);
}

int PortHeldUpBy(int com) {
    Port* port = portOf(com);
    return port ? port->reader.HeldUpBy() : 0;
}

bool ModuleHeardSince(int com, int address, DWORD tick) {
    Port* port = portOf(com);
    return port && address >= 0 && address <= 0xFF &&
           port->reader.HeardSince(static_cast<unsigned char>(address), tick);
}

bool KeptQueryOf(int com, int address, char (&command)[8], BOOL& checksum) {
    Port* port = portOf(com);
    ReplyReader::Fence query;
    if (!port || address < 0 || address > 0xFF ||
        !port->reader.KeptQuery(static_cast<unsigned char>(address), query))
        return false;
    std::memcpy(command, query.command.data(), sizeof command);
    command[sizeof command - 1] = '\0';
    checksum = query.checksum ? TRUE : FALSE;
    return true;
}

bool LineArriving(int com, DWORD now) {
    Port* port = portOf(com);
    return port && port->reader.Receiving(now);
}

bool ReplyArriving(int com) {
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (handle == -1 || !port)
        return false;
    const DWORD now = GetTickCount();
    listen(com, *port, handle, now);
    return port->reader.Receiving(now);
}

DWORD AttemptTimeOutMs(int com, DWORD busyTimeOut) {
    Port* port = portOf(com);
    if (!port)
        return busyTimeOut;
    port->reader.SetBusyTimeOut(busyTimeOut);
    return port->reader.AttemptTimeOut();
}

bool AttemptOver(int com, DWORD waited, DWORD timeOut, DWORD now) {
    return waited > timeOut && !(LineArriving(com, now) && waited <= timeOut + ReplySettleMs(com));
}

DWORD LongestSettleMs(int com) {
    Port* port = portOf(com);
    return port ? port->reader.LongestSettleMs() : LongestWaitMs(com);
}

namespace {

// Waits, reading the port, until `command` may leave it: COMRES_OK, or
// COMRES_TIMEOUT when the port could not be settled in the longest time that
// takes (or never fell quiet), COMRES_FAILED when its device went away and
// did not come back.
ComResult waitUntilReady(int com, const char* command, bool again) {
    const DWORD start = GetTickCount();
    DWORD quietSince = start;
    for (;;) {
        const DWORD now = GetTickCount();
        const ReplyReader::Blocked why = PortReadyFor(com, command, again, now);
        if (why == ReplyReader::Blocked::No)
            return COMRES_OK;
        if (PortDeviceLost(com)) {
            PortDeviceGone(com); // a fence awaited ends with the device
            if (!AwaitPortBack(com, kLongestAwayWaitMs))
                return COMRES_FAILED;
        }
        if (why != ReplyReader::Blocked::LineComing)
            quietSince = now;
        if (now - start >= LongestSettleMs(com) || now - quietSince >= LongestWaitMs(com))
            return COMRES_TIMEOUT;
        SerialWaitInput(ComHandle(com), 2);
    }
}

// Sends the command once the port is settled. A device gone for a moment
// (an adapter re-plugged) is waited for, and the command then leaves as the
// same request again: what its first send may still bring answers it.
ComResult sendWhenReady(int com, const char* command, BOOL checksum, bool again) {
    for (int tries = 0;; ++tries) {
        const ComResult ready = waitUntilReady(com, command, again || tries > 0);
        if (ready == COMRES_TIMEOUT)
            MonitorLogPortNote(com, "Time Out");
        if (ready != COMRES_OK)
            return ready;
        if (WriteCom(com, command, checksum))
            return COMRES_OK;
        if (tries > 0 || !AwaitPortBack(com, kLongestAwayWaitMs))
            return COMRES_FAILED;
    }
}

// One send of the command in `command` and the wait for its reply, at most
// `replyWaitMs` after it left (and the programming pause).
ComResult transact(int com, const char* command, char* buffer, int limit, BOOL checksum, int waitMs,
                   DWORD replyWaitMs) {
    buffer[0] = '\0';
    if (const ComResult sent = sendWhenReady(com, command, checksum, false); sent != COMRES_OK)
        return sent;
    if (!ThisBrand().programmingWait)
        waitMs = 0;
    if (waitMs > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "Waiting %d msec", waitMs);
        MonitorLogPortNote(com, text);
        ShowProgrammingNotice(waitMs);
    }
    // The reply is read by the scheduler's rules.
    DWORD start = GetTickCount();
    // A reply awaited as long as any takes is awaited until it is on the
    // wire, too: else its line could come after the wait, for the next command.
    if (replyWaitMs >= ReplyReader::kLongestReplyMs)
        replyWaitMs = LongestWaitMs(com);
    bool lostOnce = false;
    for (;;) {
        const DWORD now = GetTickCount();
        const ComResult result = ReadComAt(com, buffer, limit, checksum, now);
        if (PortDeviceLost(com)) {
            // The attempt ends with the device, and its send is given up.
            // Asked again once it is back, as the same request: the first
            // send's line may still come, and answers it as well.
            PortDeviceGone(com);
            if (lostOnce || !AwaitPortBack(com, kLongestAwayWaitMs) ||
                sendWhenReady(com, command, checksum, true) != COMRES_OK)
                return COMRES_FAILED;
            lostOnce = true;
            start = GetTickCount();
            continue;
        }
        if (result != COMRES_PENDING)
            return result == COMRES_WRONG_REPLY ? COMRES_FAILED : result;
        // Checked after every read.
        if (AttemptOver(com, now - start, replyWaitMs, now)) {
            GiveUpReply(com, now);
            buffer[0] = '\0';
            MonitorLogPortNote(com, "Time Out");
            return COMRES_TIMEOUT;
        }
        SerialWaitInput(ComHandle(com), 2); // returns as soon as a byte arrives
    }
}

// The command is taken out first: the reply replaces it in the buffer.
bool takeCommand(char* buffer, int limit, char (&command)[MAX_COMMAND_TEXT + 1]) {
    if (!buffer || limit < 1)
        return false;
    const size_t length = strnlen(buffer, static_cast<size_t>(limit));
    const bool fits = length <= MAX_COMMAND_TEXT;
    if (fits)
        std::memcpy(command, buffer, length);
    command[fits ? length : 0] = '\0';
    buffer[0] = '\0';
    return fits;
}

} // namespace

ComResult TransactCom(int com, char* buffer, int limit, BOOL checksum, int waitMs) {
    char command[MAX_COMMAND_TEXT + 1];
    if (!takeCommand(buffer, limit, command))
        return COMRES_FAILED;
    return transact(com, command, buffer, limit, checksum, waitMs, TRANSACT_TIMEOUT_MS);
}
