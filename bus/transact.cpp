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
// Each port's reader notes with its COM number.
std::array<Port, MAX_COM_PORTS> ports = [] {
    std::array<Port, MAX_COM_PORTS> made;
    for (int com = 1; com <= MAX_COM_PORTS; ++com)
        made[static_cast<size_t>(com - 1)].reader = ReplyReader(note, com);
    return made;
}();

Port* portOf(int com) {
    return com >= 1 && com <= MAX_COM_PORTS ? &ports[static_cast<size_t>(com - 1)] : nullptr;
}

DWORD queuedBytes(SerialHandle handle, Port* port = nullptr) {
    COMSTAT status{};
    const DWORD errors = SerialGetStatus(handle, &status);
    if (port && (errors & CE_IOE))
        port->deviceLost = true;
    return status.cbInQue;
}

// Hands what the port brought to its reader; bounded, so that a port that
// never stops talking cannot hold the caller. What comes while no line is
// expected, or right before a command leaves, is no reply to anything now
// awaited: it is discarded, and counted for the monitor.
void listen(int com, Port& port, SerialHandle handle, bool beforeCommand = false) {
    port.reader.SetSettleMs(ReplySettleMs(com));
    char chunk[256];
    for (int reads = 0; reads < 16; ++reads) {
        const DWORD queued = queuedBytes(handle, &port);
        if (queued == 0)
            break;
        const DWORD n = SerialRead(handle, chunk, std::min<DWORD>(queued, sizeof chunk));
        if (n == 0)
            break;
        if (beforeCommand || !port.reader.Expecting()) {
            port.reader.Discard({chunk, n}, GetTickCount());
            port.discarded += n;
        } else {
            port.reader.Feed({chunk, n}, GetTickCount());
        }
    }
}

void waitForGap(int com, GapState& gap) {
    DWORD ms = CommandGapMs();
    if (ms == 0)
        return;
    if (!gap.started) {
        gap.started = true;
        gap.lastRelease = GetTickCount() - ms;
    }
    // Unsigned differences: the wait ends correctly across the tick-count wrap.
    DWORD waited = GetTickCount() - gap.lastRelease;
    if (waited < ms) {
        note(com, ThisBrand().gapNote);
        do {
            Sleep(ms - waited);
            waited = GetTickCount() - gap.lastRelease;
        } while (waited < ms);
    }
    gap.lastRelease = GetTickCount();
}

// The host keep-alive: every module on the line hears it, none answers it.
bool answered(std::string_view text) {
    return text.substr(0, 3) != "~**";
}

} // namespace

DWORD CommandGapMs() {
    return ThisBrand().commandGapMs;
}

DWORD ReplySettleMs(int com) {
    const ComPortConfig* config = FindPortConfig(com);
    DWORD baud = config ? BaudRateOf(config->Baud_Rate) : 0;
    if (baud == 0)
        baud = 9600;
    return 30 * 10000 / baud + 20;
}

DWORD LongestWaitMs(int com) {
    return ReplyReader::LongestWaitMs(ReplySettleMs(com));
}

void ForgetOwedLines() {
    for (Port& port : ports) {
        port.reader.Forget();
        port.discarded = 0;
    }
}

int WriteCom(int com, const char* text, BOOL checksum) {
    char line[COMMAND_LINE_SIZE];
    int length = FormatCommandLine(text, checksum, line);
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (length == 0 || handle == -1 || !port)
        return 0;
    waitForGap(com, port->gap);
    const bool replyComes = answered(text);
    if (replyComes) {
        listen(com, *port, handle, true);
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
        port->reader.Sent(text, GetTickCount());
    return written == static_cast<DWORD>(length) ? 1 : 0;
}

ComResult ReadCom(int com, char* buffer, int limit, BOOL checksum) {
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (handle == -1 || !port || !buffer || limit < 1)
        return COMRES_FAILED;
    port->reader.SetLimit(limit);
    listen(com, *port, handle);
    switch (port->reader.Poll(GetTickCount(), buffer, limit)) {
    case ReplyReader::Outcome::Pending:
        return COMRES_PENDING;
    case ReplyReader::Outcome::WrongReply:
        return COMRES_WRONG_REPLY;
    case ReplyReader::Outcome::NoLine:
        return COMRES_TIMEOUT;
    case ReplyReader::Outcome::Reply:
        break;
    }
    if (MonitorIsOn())
        MonitorLogLine(com, FALSE, buffer);
    return checksum ? CutReplyChecksum(buffer) : COMRES_OK;
}

bool PortReadyFor(int com, const char* command, bool again) {
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (handle == -1 || !port || !command)
        return true; // the write tells what is wrong
    listen(com, *port, handle);
    return port->reader.MayLeave(command, GetTickCount(), again);
}

bool PortFree(int com) {
    return PortReadyFor(com, "");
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

void GiveUpReply(int com) {
    if (Port* port = portOf(com))
        port->reader.GiveUp(GetTickCount());
}

bool ReplyArriving(int com) {
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (handle == -1 || !port)
        return false;
    listen(com, *port, handle);
    return port->reader.Receiving(GetTickCount());
}

DWORD AttemptTimeOutMs(int com, DWORD busyTimeOut) {
    Port* port = portOf(com);
    if (!port)
        return busyTimeOut;
    port->reader.SetBusyTimeOut(busyTimeOut);
    return port->reader.AttemptTimeOut(GetTickCount());
}

ReplyReader::Blocked PortBlocked(int com, const char* command, bool again) {
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (handle == -1 || !port || !command)
        return ReplyReader::Blocked::No;
    listen(com, *port, handle);
    return port->reader.WhyBlocked(command, GetTickCount(), again);
}

namespace {

// Waits, reading the port, until `command` may leave it: at most as long as
// a line owed may take, so that a port that never falls quiet cannot hold
// the caller for ever.
void waitUntilReady(int com, const char* command, bool again) {
    const DWORD start = GetTickCount();
    const DWORD longest = LongestWaitMs(com) + ReplySettleMs(com);
    for (;;) {
        const ReplyReader::Blocked why = PortBlocked(com, command, again);
        const DWORD waited = GetTickCount() - start;
        // Owed lines come or run out, each within the longest reply time of
        // the line falling free; a line that never ends is bounded here.
        if (why == ReplyReader::Blocked::No ||
            waited >= (why == ReplyReader::Blocked::LinesOwed ? ReplyReader::kMostOwed * longest
                                                              : longest))
            break;
        SerialWaitInput(ComHandle(com), 2);
    }
    PortReadyFor(com, command, again);
}

} // namespace

namespace {

// One send of the command in `command` and the wait for its reply, at most
// `replyWaitMs` after it left (and the programming pause).
ComResult transact(int com, const char* command, char* buffer, int limit, BOOL checksum, int waitMs,
                   DWORD replyWaitMs, bool again) {
    buffer[0] = '\0';
    waitUntilReady(com, command, again);
    // A device gone for a moment (an adapter re-plugged) is waited for.
    if (!WriteCom(com, command, checksum) &&
        !(AwaitPortBack(com, kLongestAwayWaitMs) && WriteCom(com, command, checksum)))
        return COMRES_FAILED;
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
    const DWORD settle = ReplySettleMs(com);
    // A reply awaited as long as any takes is awaited until it is on the
    // wire, too: else its line could come after the wait, for the next command.
    if (replyWaitMs >= ReplyReader::kLongestReplyMs)
        replyWaitMs = LongestWaitMs(com);
    bool lostOnce = false;
    for (;;) {
        const SerialHandle handle = ComHandle(com);
        const ComResult result = ReadCom(com, buffer, limit, checksum);
        if (PortDeviceLost(com)) {
            // Its line is gone with the device: asked again once it is back.
            if (lostOnce || !AwaitPortBack(com, kLongestAwayWaitMs) ||
                !WriteCom(com, command, checksum))
                return COMRES_FAILED;
            lostOnce = true;
            start = GetTickCount();
            continue;
        }
        if (result != COMRES_PENDING && result != COMRES_TIMEOUT)
            return result == COMRES_WRONG_REPLY ? COMRES_FAILED : result;
        // Checked after every read; a line that has begun is read to its end.
        const DWORD waited = GetTickCount() - start;
        if (result == COMRES_TIMEOUT ||
            (waited >= replyWaitMs && !(ReplyArriving(com) && waited < replyWaitMs + settle))) {
            GiveUpReply(com);
            buffer[0] = '\0';
            MonitorLogPortNote(com, "Time Out");
            return COMRES_TIMEOUT;
        }
        if (queuedBytes(handle) == 0)
            SerialWaitInput(handle, 2); // returns as soon as a byte arrives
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
    return transact(com, command, buffer, limit, checksum, waitMs, TRANSACT_TIMEOUT_MS, false);
}

ComResult TransactComOnceMore(int com, char* buffer, int limit, BOOL checksum, DWORD replyWaitMs,
                              char expected) {
    char command[MAX_COMMAND_TEXT + 1];
    if (!takeCommand(buffer, limit, command))
        return COMRES_FAILED;
    ComResult result = COMRES_FAILED;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            MonitorLogPortNote(com, "Repeat");
        result = transact(com, command, buffer, limit, checksum, 0, replyWaitMs, attempt > 0);
        if (result == COMRES_OK && buffer[0] == expected)
            break;
    }
    return result;
}
