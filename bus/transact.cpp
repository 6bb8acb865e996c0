#include "bus/transact.h"

#include "bus/com_port.h"
#include "bus/monitor.h"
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

namespace {

// The gap is counted over all ports, from the release of the previous line.
struct GapState {
    bool started = false;
    DWORD lastRelease = 0;
};
GapState gap;

struct ReplyAccumulator {
    char bytes[READCOM_ACCUMULATOR_SIZE + 1];
    int count = 0;
    bool spoilt = false; // no single reply line: bytes are dropped until the line is quiet
    bool held = false;   // a complete line that must yet stand alone
    DWORD lastTick = 0;  // when the last byte came (spoilt) or the line ended (held)
};
ReplyAccumulator accumulator;

// A port with a command given up before its reply came owes a line that may
// still come. The first line taken after the give-up may itself be that one
// (a request sent again takes whichever of its two replies comes first), so
// the port is clear only at the second line taken without a give-up between,
// and not before the longest wait for any reply has passed since the give-up:
// a busy module's late line can follow several quick replies of others.
struct Doubt {
    bool on = false;
    int linesTaken = 0;
    DWORD since = 0;
};
std::array<Doubt, MAX_COM_PORTS> doubts{};

bool isUnanswered(int com) {
    return com >= 1 && com <= MAX_COM_PORTS && doubts[com - 1].on;
}

void setUnanswered(int com) {
    if (com >= 1 && com <= MAX_COM_PORTS)
        doubts[com - 1] = {true, 0, GetTickCount()};
}

void lineTaken(int com) {
    if (com < 1 || com > MAX_COM_PORTS || !doubts[com - 1].on)
        return;
    Doubt& doubt = doubts[com - 1];
    if (++doubt.linesTaken >= 2 && GetTickCount() - doubt.since >= TRANSACT_TIMEOUT_MS)
        doubt = {};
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

void waitForGap() {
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
// stops talking cannot hold the command back.
void discardInput(SerialHandle handle) {
    char sink[256];
    DWORD dropped = 0;
    for (int reads = 0; reads < 64; ++reads) {
        DWORD queued = queuedBytes(handle);
        if (queued == 0)
            break;
        DWORD n = SerialRead(handle, sink, std::min<DWORD>(queued, sizeof sink));
        if (n == 0)
            break;
        dropped += n;
    }
    if (dropped > 0 && MonitorIsOn()) {
        char text[32];
        std::snprintf(text, sizeof text, "Discarded %lu bytes",
                      static_cast<unsigned long>(dropped));
        MonitorLogNote(text);
    }
}

ComResult finishReply(int com, char* line, BOOL checksum) {
    lineTaken(com);
    if (MonitorIsOn())
        MonitorLogLine(com, FALSE, line);
    return checksum ? CutReplyChecksum(line) : COMRES_OK;
}

// Takes the collected line into the caller's buffer (which holds `limit`
// characters; the line is shorter).
ComResult takeLine(int com, char* buffer, BOOL checksum) {
    std::memcpy(buffer, accumulator.bytes, static_cast<size_t>(accumulator.count) + 1);
    ResetReplyAccumulator();
    return finishReply(com, buffer, checksum);
}

// Answering at once would send the next command into the rest of what is
// coming, and its reply would be spoilt in turn: first the line must be quiet.
ComResult spoil(const char* why) {
    note(why);
    accumulator.spoilt = true;
    accumulator.held = false;
    accumulator.lastTick = GetTickCount();
    return COMRES_PENDING;
}

constexpr const char* kSeveralLines = "More than one reply";
constexpr const char* kTooLong = "Reply too long";

} // namespace

DWORD CommandGapMs() {
    return ThisBrand().commandGapMs;
}

void ResetReplyAccumulator() {
    accumulator.count = 0;
    accumulator.spoilt = false;
    accumulator.held = false;
}

bool ReplyLineHeld() {
    return accumulator.held;
}

void NoteUnansweredCommand(int com) {
    setUnanswered(com);
}

DWORD ReplySettleMs(int com) {
    const ComPortConfig* config = FindPortConfig(com);
    DWORD baud = config ? BaudRateOf(config->Baud_Rate) : 0;
    if (baud == 0)
        baud = 9600;
    // A command and a long reply on the wire, and the module's turnaround.
    return 30 * 10000 / baud + 20;
}

int WriteCom(int com, const char* text, BOOL checksum) {
    char line[COMMAND_LINE_SIZE];
    int length = FormatCommandLine(text, checksum, line);
    SerialHandle handle = ComHandle(com);
    if (length == 0 || handle == -1)
        return 0;
    waitForGap();
    discardInput(handle);
    if (MonitorIsOn()) {
        MonitorLogLine(com, TRUE, line);
        OutputDebugString(line);
        OutputDebugString("\n");
    }
    // A fragment of an earlier reply must not become the start of this one's.
    ResetReplyAccumulator();
    return SerialWrite(handle, line, static_cast<DWORD>(length)) == static_cast<DWORD>(length) ? 1
                                                                                               : 0;
}

ComResult ReadCom(int com, char* buffer, int limit, BOOL checksum) {
    SerialHandle handle = ComHandle(com);
    if (handle == -1 || !buffer || limit < 1)
        return COMRES_FAILED;
    limit = std::min(limit, READCOM_ACCUMULATOR_SIZE);
    DWORD queued = queuedBytes(handle);
    if (accumulator.held) {
        if (queued > 0)
            return spoil(kSeveralLines);
        if (GetTickCount() - accumulator.lastTick < ReplySettleMs(com))
            return COMRES_PENDING;
        return takeLine(com, buffer, checksum);
    }
    char chunk[256];
    if (accumulator.spoilt) {
        if (queued > 0 && SerialRead(handle, chunk, std::min<DWORD>(queued, sizeof chunk)) > 0)
            accumulator.lastTick = GetTickCount();
        else if (GetTickCount() - accumulator.lastTick >= ReplySettleMs(com)) {
            ResetReplyAccumulator();
            return COMRES_WRONG_REPLY;
        }
        return COMRES_PENDING;
    }
    if (queued == 0)
        return COMRES_PENDING;
    DWORD n = SerialRead(handle, chunk, std::min<DWORD>(queued, sizeof chunk));
    for (DWORD i = 0; i < n; ++i) {
        if (chunk[i] != '\r') {
            accumulator.bytes[accumulator.count++] = chunk[i];
            if (accumulator.count >= limit)
                return spoil(kTooLong);
            continue;
        }
        accumulator.bytes[accumulator.count] = '\0';
        // A second line means one of them answers an earlier command.
        if (i + 1 < n || queuedBytes(handle) > 0)
            return spoil(kSeveralLines);
        if (isUnanswered(com)) {
            accumulator.held = true;
            accumulator.lastTick = GetTickCount();
            return COMRES_PENDING;
        }
        return takeLine(com, buffer, checksum);
    }
    return COMRES_PENDING;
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
    // long, and after a command given up only once it has stood alone.
    SerialHandle handle = ComHandle(com);
    const DWORD start = GetTickCount();
    for (;;) {
        const ComResult result = ReadCom(com, buffer, limit, checksum);
        if (result != COMRES_PENDING) {
            if (result != COMRES_OK)
                NoteUnansweredCommand(com);
            return result == COMRES_WRONG_REPLY ? COMRES_FAILED : result;
        }
        // Checked after every read: a reply still coming in when the time is up
        // is no reply.
        if (GetTickCount() - start >= TRANSACT_TIMEOUT_MS) {
            const bool spoilt = accumulator.spoilt;
            ResetReplyAccumulator();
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
