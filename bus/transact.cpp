#include "bus/transact.h"

#include "bus/busy_time_out.h"
#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/programming_notice.h"
#include "bus/reply_reader.h"
#include "bus/reply_text.h"
#include "host/library.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "platform/ui.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

using replytext::after;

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
    bool deviceLost = false; // a read or a write found the device gone, not yet told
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
// awaited: it is discarded, and counted for the monitor. The reader takes
// the port's timing here, at every read: its rate, and the busy time-out.
void listen(int com, Port& port, SerialHandle handle, DWORD now, bool beforeCommand = false) {
    port.reader.SetSettleMs(ReplySettleMs(com));
    port.reader.SetCharUs(CharTimeUs(com));
    port.reader.SetBusyTimeOut(static_cast<DWORD>(EffectiveBusyTimeOut()));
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
    if (plat::SerialFailed(handle))
        port.deviceLost = true;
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

CommandSent SendCom(int com, const char* text, BOOL checksum) {
    char line[COMMAND_LINE_SIZE];
    int length = FormatCommandLine(text, checksum, line);
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (length == 0 || handle == -1 || !port)
        return {};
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
    CommandSent sent{.whole = written == static_cast<DWORD>(length),
                     .wireMs = (static_cast<DWORD>(length) * CharTimeUs(com) + 999) / 1000};
    // A line that did not leave owes no reply; one that left in part may
    // still bring one.
    if (replyComes && written > 0)
        sent.request = port->reader.Sent(text, checksum != FALSE, now);
    if (!sent.whole)
        port->deviceLost = true;
    return sent;
}

int WriteCom(int com, const char* text, BOOL checksum) {
    return SendCom(com, text, checksum).whole ? 1 : 0;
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

ReplyReader::Blocked PortReadyFor(int com, const char* command, int again, DWORD now, char mark) {
    SerialHandle handle = ComHandle(com);
    Port* port = portOf(com);
    if (handle == -1 || !port || !command)
        return ReplyReader::Blocked::No; // the write tells what is wrong
    listen(com, *port, handle, now);
    const ReplyReader::Blocked why = port->reader.AskToLeave(command, now, again, mark);
    if (why == ReplyReader::Blocked::FenceDue) {
        // Its reply proves that no older line of its module is still to come.
        const ReplyReader::Fence& fence = port->reader.FenceCommand();
        WriteCom(com, fence.command.data(), fence.checksum ? TRUE : FALSE);
        return ReplyReader::Blocked::Settling;
    }
    return why;
}

void NoteHeldUp(HeldUp& held, ReplyReader::Blocked why, DWORD now) {
    const bool bytes = why == ReplyReader::Blocked::LineComing;
    if (bytes && held.why != why)
        held.bytesSince = now;
    held.why = why;
}

bool HeldUpTooLong(int com, const HeldUp& held, DWORD timeOut, DWORD now) {
    if (after(held.since, now) > LongestSettleMs(com))
        return true;
    return held.why == ReplyReader::Blocked::LineComing &&
           AttemptOver(com, after(held.bytesSince, now), timeOut + ReplySettleMs(com), now);
}

bool PortLost(int com) {
    Port* port = portOf(com);
    if (!port || !port->deviceLost)
        return false;
    port->deviceLost = false;
    port->reader.DeviceGone();
    return true;
}

DWORD AwayWaitMs(int com, DWORD timeOut) {
    return timeOut + ReplySettleMs(com);
}

bool AwaitPortBack(int com, DWORD mostMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (TryReopenCom(com)) {
            PortLost(com); // what the last read or write found is over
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
    if (!port || address < 0 || address > 0xFF)
        return false;
    // A module resting alone on its port: nothing else reads its line.
    if (const SerialHandle handle = ComHandle(com); handle != -1)
        listen(com, *port, handle, GetTickCount());
    return port->reader.HeardSince(static_cast<unsigned char>(address), tick);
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

DWORD AttemptTimeOutMs(int com) {
    Port* port = portOf(com);
    return port ? port->reader.AttemptTimeOut() : static_cast<DWORD>(EffectiveBusyTimeOut());
}

DWORD ReplyWaitMs(int com, DWORD asked) {
    return asked >= ReplyReader::kLongestReplyMs ? std::max(asked, LongestWaitMs(com)) : asked;
}

bool AttemptOver(int com, DWORD waited, DWORD timeOut, DWORD now) {
    return waited > timeOut && !LineArriving(com, now);
}

DWORD LongestSettleMs(int com) {
    Port* port = portOf(com);
    return port ? port->reader.LongestSettleMs() : LongestWaitMs(com);
}

namespace {

// A blocking command, and the request the port's reader booked its sends
// under (0 until one of them left).
struct Blocking {
    const char* command = nullptr;
    BOOL checksum = FALSE;
    DWORD replyWaitMs = 0;
    int request = 0;
    int writes = 0;
    DWORD wireMs = 0; // the last write's line on the wire
};
// A write that fails, or a device lost while the reply is read, costs one
// more write once the device is back; no more.
constexpr int kMostBlockingWrites = 2;

// Waits, reading the port, until the command may leave it: COMRES_OK, or
// COMRES_TIMEOUT when it was held up too long, COMRES_FAILED when its device
// went away and did not come back.
ComResult waitUntilReady(int com, const Blocking& b) {
    HeldUp held{.since = GetTickCount()};
    for (;;) {
        const DWORD now = GetTickCount();
        const ReplyReader::Blocked why = PortReadyFor(com, b.command, b.request, now);
        if (why == ReplyReader::Blocked::No)
            return COMRES_OK;
        // A fence's write can find the device gone.
        if (PortLost(com) && !AwaitPortBack(com, AwayWaitMs(com, b.replyWaitMs)))
            return COMRES_FAILED;
        NoteHeldUp(held, why, now);
        if (HeldUpTooLong(com, held, b.replyWaitMs, now))
            return COMRES_TIMEOUT;
        SerialWaitInput(ComHandle(com), 2);
    }
}

// Sends the command once the port is settled. A device gone for a moment
// (an adapter re-plugged) is waited for, and the command then leaves again:
// as the same request where a send of it reached the port, whose line may
// still come and answers it as well.
ComResult send(int com, Blocking& b) {
    for (;;) {
        const ComResult ready = waitUntilReady(com, b);
        if (ready == COMRES_TIMEOUT)
            MonitorLogPortNote(com, "Time Out");
        if (ready != COMRES_OK)
            return ready;
        const CommandSent sent = SendCom(com, b.command, b.checksum);
        ++b.writes;
        b.wireMs = sent.wireMs;
        if (sent.request != 0)
            b.request = sent.request;
        if (sent.whole)
            return COMRES_OK;
        PortLost(com);
        if (b.writes >= kMostBlockingWrites || !AwaitPortBack(com, AwayWaitMs(com, b.replyWaitMs)))
            return COMRES_FAILED;
    }
}

// The command in `command` sent and its reply awaited, at most
// `replyWaitMs` after it left (and the programming pause).
ComResult transact(int com, const char* command, char* buffer, int limit, BOOL checksum, int waitMs,
                   DWORD replyWaitMs) {
    buffer[0] = '\0';
    Blocking b{
        .command = command, .checksum = checksum, .replyWaitMs = ReplyWaitMs(com, replyWaitMs)};
    if (const ComResult sent = send(com, b); sent != COMRES_OK)
        return sent;
    if (!ThisBrand().programmingWait)
        waitMs = 0;
    if (waitMs > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "Waiting %d msec", waitMs);
        MonitorLogPortNote(com, text);
        ShowProgrammingNotice(waitMs);
    }
    // The reply is read by the scheduler's rules, its wait counted from the
    // command's end on the wire.
    DWORD start = GetTickCount() + b.wireMs;
    for (;;) {
        const DWORD now = GetTickCount();
        const ComResult result = ReadComAt(com, buffer, limit, checksum, now);
        if (PortLost(com)) {
            // The attempt ends with the device; the command is asked again
            // once it is back.
            if (b.writes >= kMostBlockingWrites ||
                !AwaitPortBack(com, AwayWaitMs(com, b.replyWaitMs)) || send(com, b) != COMRES_OK)
                return COMRES_FAILED;
            start = GetTickCount() + b.wireMs;
            continue;
        }
        if (result != COMRES_PENDING)
            return result == COMRES_WRONG_REPLY ? COMRES_FAILED : result;
        // Checked after every read.
        if (AttemptOver(com, after(start, now), b.replyWaitMs, now)) {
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
