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
};
ReplyAccumulator accumulator;

void waitForGap() {
    DWORD ms = CommandGapMs();
    if (ms == 0)
        return;
    if (!gap.started) {
        gap.started = true;
        gap.lastRelease = GetTickCount() - ms;
    }
    // Unsigned differences: the wait ends correctly across the tick-count wrap.
    if (GetTickCount() - gap.lastRelease < ms) {
        if (MonitorIsOn())
            MonitorLogNote(ThisBrand().gapNote);
        while (GetTickCount() - gap.lastRelease < ms) {
        }
    }
    gap.lastRelease = GetTickCount();
}

void finishReply(int com, char* line) {
    if (MonitorIsOn())
        MonitorLogLine(com, FALSE, line);
}

} // namespace

DWORD CommandGapMs() {
    return ThisBrand().commandGapMs;
}

void ResetReplyAccumulator() {
    accumulator.count = 0;
}

int WriteCom(int com, const char* text, BOOL checksum) {
    char line[COMMAND_LINE_SIZE];
    int length = FormatCommandLine(text, checksum, line);
    SerialHandle handle = ComHandle(com);
    if (length == 0 || handle == -1)
        return 0;
    waitForGap();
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
    COMSTAT status{};
    SerialGetStatus(handle, &status);
    if (status.cbInQue == 0)
        return COMRES_PENDING;
    if (static_cast<DWORD>(accumulator.count) + status.cbInQue > static_cast<DWORD>(limit)) {
        HOST_INTERNAL_ERROR("ReadCom: > maxlen");
        ResetReplyAccumulator();
        return COMRES_FAILED;
    }
    int before = accumulator.count;
    accumulator.count +=
        static_cast<int>(SerialRead(handle, accumulator.bytes + before, status.cbInQue));
    char* end = static_cast<char*>(std::memchr(accumulator.bytes + before, '\r',
                                               static_cast<size_t>(accumulator.count - before)));
    if (!end)
        return COMRES_PENDING;
    // What followed the CR in the same read is dropped with the accumulator.
    size_t length = static_cast<size_t>(end - accumulator.bytes);
    std::memcpy(buffer, accumulator.bytes, length);
    buffer[length] = '\0';
    ResetReplyAccumulator();
    finishReply(com, buffer);
    return checksum ? CutReplyChecksum(buffer) : COMRES_OK;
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
        char note[32];
        std::snprintf(note, sizeof note, "Waiting %d msec", waitMs);
        MonitorLogNote(note);
        ShowProgrammingNotice(waitMs);
    }
    SerialHandle handle = ComHandle(com);
    DWORD start = GetTickCount();
    int length = 0;
    for (;;) {
        COMSTAT status{};
        SerialGetStatus(handle, &status);
        const bool queued = status.cbInQue > 0;
        if (queued) {
            char chunk[24];
            DWORD n = SerialRead(handle, chunk, std::min<DWORD>(status.cbInQue, sizeof chunk));
            for (DWORD i = 0; i < n; ++i) {
                if (chunk[i] == '\r') {
                    buffer[length] = '\0';
                    finishReply(com, buffer);
                    return checksum ? CutReplyChecksum(buffer) : COMRES_OK;
                }
                buffer[length++] = chunk[i];
                if (length >= limit) {
                    buffer[0] = '\0';
                    return COMRES_FAILED;
                }
            }
        }
        // Checked after every read: a reply still coming in when the time is up
        // is no reply.
        if (GetTickCount() - start >= TRANSACT_TIMEOUT_MS) {
            MonitorLogNote("Time Out");
            buffer[0] = '\0';
            return COMRES_TIMEOUT;
        }
        if (!queued)
            SerialWaitInput(handle, 2); // returns as soon as a byte arrives
    }
}
