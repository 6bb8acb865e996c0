#include "bus/transact.h"

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/owed_lines.h"
#include "bus/programming_notice.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "host/utility.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "platform/ui.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The gap keeps the modules of one line from commands too close together, so
// it is counted per port, from the release of the port's previous line: the
// ports work side by side, and one port's traffic does not slow another's.
struct GapState {
    bool started = false;
    DWORD lastRelease = 0;
};

// A module's reply starts with its mark and holds printable characters only;
// noise seldom looks like one.
bool opensReply(char c) {
    return c == '!' || c == '?' || c == '>';
}
bool printable(char c) {
    return c >= ' ' && c <= '~';
}
bool replyLike(const char* line, int length) {
    return length > 0 && opensReply(line[0]) && std::all_of(line, line + length, printable);
}

// Counts the reply lines among bytes that are dropped, so that an owed line
// that came is known to have come.
struct DroppedLines {
    int lines = 0;
    int length = 0;
    bool replyLike = false;

    void Feed(char c) {
        if (c == '\r') {
            lines += length > 0 && replyLike;
            length = 0;
            return;
        }
        if (length++ == 0)
            replyLike = opensReply(c);
        else if (!printable(c))
            replyLike = false;
    }
    void Feed(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            Feed(bytes[i]);
    }
};

enum class Phase {
    Collecting, // bytes of the awaited line
    Alone,      // a line that must stand alone while another module owes one
    Twin,       // a line of a command asked again, whose first reply may follow
    Spoilt,     // no single reply line: bytes are dropped until the line is quiet
};

// What a port's reader knows: the line being collected, the command it
// answers, and the lines the port may still owe for commands given up.
struct PortReply {
    char bytes[READCOM_ACCUMULATOR_SIZE + 1] = "";
    int count = 0;
    Phase phase = Phase::Collecting;
    DWORD lastTick = 0; // when the last byte came (spoilt) or the line ended (held)
    DroppedLines dropped;
    bool lineDropped = false; // a line owed for another command was dropped
    bool askedAgain = false;  // the command went again after a line dropped for an owed one
    DWORD droppedAt = 0;      // and the port was last heard then
    char command[MAX_COMMAND_TEXT + 1] = ""; // the last command written
    DWORD sentTick = 0;
    OwedLines owed;
    GapState gap;

    void Reset() {
        count = 0;
        phase = Phase::Collecting;
        dropped = {};
        lineDropped = false;
    }
};
std::array<PortReply, MAX_COM_PORTS> ports;

PortReply* portOf(int com) {
    return com >= 1 && com <= MAX_COM_PORTS ? &ports[static_cast<size_t>(com - 1)] : nullptr;
}

void note(const char* text) {
    if (MonitorIsOn())
        MonitorLogNote(text);
}

DWORD queuedBytes(SerialHandle handle) {
    COMSTAT status{};
    SerialGetStatus(handle, &status);
    return status.cbInQue;
}

void waitForGap(GapState& gap) {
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
        note(ThisBrand().gapNote);
        do {
            Sleep(ms - waited);
            waited = GetTickCount() - gap.lastRelease;
        } while (waited < ms);
    }
    gap.lastRelease = GetTickCount();
}

// Reads and drops what waits in the input; bounded, so a port that never
// stops talking cannot hold the command back. A reply line among it answered
// nothing now awaited: an owed line has come.
void discardInput(int com, SerialHandle handle, PortReply& port) {
    char sink[256];
    DWORD dropped = 0;
    DroppedLines lines;
    for (int reads = 0; reads < 64; ++reads) {
        DWORD queued = queuedBytes(handle);
        if (queued == 0)
            break;
        DWORD n = SerialRead(handle, sink, std::min<DWORD>(queued, sizeof sink));
        if (n == 0)
            break;
        lines.Feed(sink, n);
        dropped += n;
    }
    if (lines.lines > 0) {
        const DWORD now = GetTickCount();
        port.owed.LinesCame(lines.lines, {}, now);
        port.owed.Heard(now, ReplySettleMs(com));
    }
    if (dropped > 0 && MonitorIsOn()) {
        char text[32];
        std::snprintf(text, sizeof text, "Discarded %lu bytes",
                      static_cast<unsigned long>(dropped));
        MonitorLogNote(text);
    }
}

// Takes the collected line into the caller's buffer (which holds `limit`
// characters; the line is shorter).
ComResult takeLine(int com, PortReply& port, char* buffer, BOOL checksum) {
    std::memcpy(buffer, port.bytes, static_cast<size_t>(port.count) + 1);
    port.Reset();
    if (MonitorIsOn())
        MonitorLogLine(com, FALSE, buffer);
    return checksum ? CutReplyChecksum(buffer) : COMRES_OK;
}

// Answering at once would send the next command into the rest of what is
// coming, and its reply would be spoilt in turn: first the line must be quiet.
// What was collected so far is dropped, with the CR that ended it if any, and
// the rest of the bytes read with it.
ComResult spoil(PortReply& port, const char* why, bool lineEnded, std::string_view rest = {}) {
    note(why);
    port.dropped.Feed(port.bytes, static_cast<size_t>(port.count));
    if (lineEnded)
        port.dropped.Feed('\r');
    port.dropped.Feed(rest.data(), rest.size());
    port.count = 0;
    port.phase = Phase::Spoilt;
    port.lastTick = GetTickCount();
    return COMRES_PENDING;
}

// The spoilt bytes are quiet. Of their reply lines one may have answered the
// command; any other was owed.
ComResult endSpoilt(int com, PortReply& port) {
    const DWORD now = GetTickCount();
    port.owed.LinesCame(port.dropped.lines - 1, port.command, now);
    // What spoilt the line may have been the rest of an earlier one: this
    // command's own line may still be on its way.
    port.owed.Add(port.command, port.sentTick, now, ReplySettleMs(com));
    port.Reset();
    return COMRES_WRONG_REPLY;
}

constexpr const char* kSeveralLines = "More than one reply";
constexpr const char* kNoReply = "Not a reply";
constexpr const char* kTooLong = "Reply too long";
constexpr const char* kLateLine = "Late line dropped";

} // namespace

DWORD CommandGapMs() {
    return ThisBrand().commandGapMs;
}

bool ReplyLineHeld(int com) {
    const PortReply* port = portOf(com);
    return port && (port->phase == Phase::Alone || port->phase == Phase::Twin);
}

bool LinesOwed(int com) {
    PortReply* port = portOf(com);
    return port && port->owed.Any(GetTickCount());
}

void ForgetOwedLines() {
    for (PortReply& port : ports) {
        port.owed.Clear();
        port.Reset();
        port.askedAgain = false;
    }
}

void NoteUnansweredCommand(int com) {
    if (PortReply* port = portOf(com))
        port->owed.Add(port->command, port->sentTick, GetTickCount(), ReplySettleMs(com));
}

DWORD ReplySettleMs(int com) {
    const ComPortConfig* config = FindPortConfig(com);
    DWORD baud = config ? BaudRateOf(config->Baud_Rate) : 0;
    if (baud == 0)
        baud = 9600;
    return 30 * 10000 / baud + 20;
}

int WriteCom(int com, const char* text, BOOL checksum) {
    char line[COMMAND_LINE_SIZE];
    int length = FormatCommandLine(text, checksum, line);
    SerialHandle handle = ComHandle(com);
    PortReply* port = portOf(com);
    if (length == 0 || handle == -1 || !port)
        return 0;
    waitForGap(port->gap);
    discardInput(com, handle, *port);
    if (MonitorIsOn()) {
        MonitorLogLine(com, TRUE, line);
        OutputDebugString(line);
        OutputDebugString("\n");
    }
    // A fragment of an earlier reply must not become the start of this one's.
    port->Reset();
    if (std::strcmp(port->command, text) != 0)
        port->askedAgain = false;
    std::snprintf(port->command, sizeof port->command, "%s", text);
    port->sentTick = GetTickCount();
    return SerialWrite(handle, line, static_cast<DWORD>(length)) == static_cast<DWORD>(length) ? 1
                                                                                               : 0;
}

namespace {

// A complete line stands alone in the input. A module answers in the order
// it was asked: while it owes a line of a command given up, the first line
// to come is that one, never this command's reply. Another module's owed line
// may come before or after this one's reply: a line is taken only once that
// one has come, or can come no more, with no second line beside it.
ComResult lineComplete(int com, PortReply& port, char* buffer, BOOL checksum, DWORD now) {
    const OwedLines::Owed owed = port.owed.OwedBesides(port.command, now);
    if (owed == OwedLines::Owed::SameModule) {
        port.owed.PayOne(port.command, now);
        note(kLateLine);
        port.count = 0;
        port.lineDropped = true;
        port.droppedAt = now;
        return COMRES_PENDING;
    }
    // A command sent again has its lines coming one behind the other, either
    // of them its reply: it waits for the second, so that none is left over
    // for the next command to take.
    const bool twin = port.askedAgain || port.owed.SameOwed(port.command, now);
    if (owed == OwedLines::Owed::OtherModule)
        port.phase = Phase::Alone;
    else if (twin)
        port.phase = Phase::Twin;
    else
        return takeLine(com, port, buffer, checksum);
    port.lastTick = now;
    return COMRES_PENDING;
}

// Drops what comes until the line has been quiet for a reply's time.
ComResult dropSpoilt(int com, PortReply& port, SerialHandle handle, DWORD queued) {
    char chunk[256];
    DWORD n = queued > 0 ? SerialRead(handle, chunk, std::min<DWORD>(queued, sizeof chunk)) : 0;
    if (n > 0) {
        port.dropped.Feed(chunk, n);
        port.lastTick = GetTickCount();
        port.owed.Heard(port.lastTick, ReplySettleMs(com));
    } else if (GetTickCount() - port.lastTick >= ReplySettleMs(com)) {
        return endSpoilt(com, port);
    }
    return COMRES_PENDING;
}

ComResult collect(int com, PortReply& port, SerialHandle handle, char* buffer, int limit,
                  BOOL checksum, DWORD queued) {
    if (queued == 0) {
        // The line taken for an owed one may have been this command's own
        // after all, where the owed line never came: it is asked again.
        if (port.lineDropped && port.count == 0 &&
            GetTickCount() - port.droppedAt >= ReplySettleMs(com)) {
            port.lineDropped = false;
            port.askedAgain = true;
            return COMRES_SEND_AGAIN;
        }
        return COMRES_PENDING;
    }
    char chunk[256];
    DWORD n = SerialRead(handle, chunk, std::min<DWORD>(queued, sizeof chunk));
    if (n > 0)
        port.droppedAt = GetTickCount();
    for (DWORD i = 0; i < n; ++i) {
        if (chunk[i] != '\r') {
            port.bytes[port.count++] = chunk[i];
            if (port.count >= limit)
                return spoil(port, kTooLong, false, {chunk + i + 1, n - i - 1});
            continue;
        }
        port.bytes[port.count] = '\0';
        const DWORD now = GetTickCount();
        port.owed.Heard(now, ReplySettleMs(com));
        // Noise is no answer: the module's reply may be on its way behind it.
        // A second line means one of them answers an earlier command.
        const char* spoiltBy = !replyLike(port.bytes, port.count)     ? kNoReply
                               : i + 1 < n || queuedBytes(handle) > 0 ? kSeveralLines
                                                                      : nullptr;
        if (!spoiltBy)
            return lineComplete(com, port, buffer, checksum, now);
        return spoil(port, spoiltBy, true, {chunk + i + 1, n - i - 1});
    }
    return COMRES_PENDING;
}

} // namespace

ComResult ReadCom(int com, char* buffer, int limit, BOOL checksum) {
    SerialHandle handle = ComHandle(com);
    PortReply* port = portOf(com);
    if (handle == -1 || !port || !buffer || limit < 1)
        return COMRES_FAILED;
    limit = std::min(limit, READCOM_ACCUMULATOR_SIZE);
    const DWORD queued = queuedBytes(handle);
    switch (port->phase) {
    case Phase::Twin:
        if (queued > 0) {
            // Both lines answer the command: the later is as good.
            port->count = 0;
            port->phase = Phase::Collecting;
            port->owed.PaySame(port->command);
            port->askedAgain = false;
            break;
        }
        if (GetTickCount() - port->lastTick < ReplySettleMs(com))
            return COMRES_PENDING;
        // No second line yet: it was lost, or comes later (a reply in pieces,
        // or late in turn), and stays owed until it comes or can come no more.
        port->askedAgain = false;
        return takeLine(com, *port, buffer, checksum);
    case Phase::Alone:
        if (queued > 0) {
            spoil(*port, kSeveralLines, true);
            return dropSpoilt(com, *port, handle, queued);
        }
        // Until the other module's line has come or can come no more, this
        // line may be that one, with the reply still on its way.
        if (GetTickCount() - port->lastTick < ReplySettleMs(com) ||
            port->owed.OwedBesides(port->command, GetTickCount()) == OwedLines::Owed::OtherModule)
            return COMRES_PENDING;
        return takeLine(com, *port, buffer, checksum);
    case Phase::Spoilt:
        return dropSpoilt(com, *port, handle, queued);
    case Phase::Collecting:
        break;
    }
    return collect(com, *port, handle, buffer, limit, checksum, queued);
}

ComResult TransactCom(int com, char* buffer, int limit, BOOL checksum, int waitMs) {
    if (!buffer || limit < 1)
        return COMRES_FAILED;
    // The command is taken out first: the reply replaces it in the buffer.
    char command[MAX_COMMAND_TEXT + 1];
    size_t commandLength = strnlen(buffer, static_cast<size_t>(limit));
    bool fits = commandLength <= MAX_COMMAND_TEXT;
    if (fits)
        std::memcpy(command, buffer, commandLength);
    command[fits ? commandLength : 0] = '\0';
    buffer[0] = '\0';
    if (!fits || !WriteCom(com, command, checksum))
        return COMRES_FAILED;
    if (!ThisBrand().programmingWait)
        waitMs = 0;
    if (waitMs > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "Waiting %d msec", waitMs);
        MonitorLogNote(text);
        ShowProgrammingNotice(waitMs);
    }
    // The reply is read by the scheduler's own rules: one line alone, not too
    // long, and not a line still owed for a command given up.
    SerialHandle handle = ComHandle(com);
    PortReply& port = *portOf(com);
    DWORD start = GetTickCount();
    for (;;) {
        const ComResult result = ReadCom(com, buffer, limit, checksum);
        if (result == COMRES_SEND_AGAIN) {
            if (!WriteCom(com, command, checksum))
                return COMRES_FAILED;
            start = GetTickCount();
            continue;
        }
        if (result != COMRES_PENDING)
            return result == COMRES_WRONG_REPLY ? COMRES_FAILED : result;
        // Checked after every read: a reply still coming in when the time is up
        // is no reply.
        if (GetTickCount() - start >= TRANSACT_TIMEOUT_MS) {
            const bool spoilt = port.phase == Phase::Spoilt;
            port.Reset();
            buffer[0] = '\0';
            NoteUnansweredCommand(com);
            if (spoilt)
                return COMRES_FAILED;
            MonitorLogNote("Time Out");
            return COMRES_TIMEOUT;
        }
        if (queuedBytes(handle) == 0)
            SerialWaitInput(handle, 2); // returns as soon as a byte arrives
    }
}
