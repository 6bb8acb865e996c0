/*
 * Records sent and received lines and notes in a fixed ring from host memory, which a monitor
 * reads back oldest first. MonitorStart allocates the ring and MonitorStop frees it; while it is
 * off, every log call does nothing. Times are seconds from a base that MonitorClear and each
 * experiment start reset.
 */
#include "bus/monitor.h"

#include "host/hostapi.h"
#include "platform/ticks.h"

#include <cstring>

namespace {

struct MonitorRing {
    MonitorEntry* entries = nullptr; // MONITOR_RING_SIZE of them, from the host
    int writeIndex = 0;
    // count stops at MONITOR_RING_SIZE while writeIndex wraps, so once the ring is full each new
    // entry overwrites the oldest.
    int count = 0;
    DWORD timeBase = 0;
};

MonitorRing ring;
bool experimentNoted = false;

void record(int com, char direction, const char* text, size_t maxLength) {
    if (!ring.entries)
        return;
    MonitorEntry& e = ring.entries[ring.writeIndex];
    e.com = com;
    e.tick = GetTickCount();
    e.direction = direction;
    size_t n = 0;
    // Text ends at CR, NUL or maxLength characters; a null text gives an empty entry.
    while (text && n < maxLength && text[n] && text[n] != '\r')
        ++n;
    std::memcpy(e.text, text, n);
    e.text[n] = '\0';
    if (ring.count < MONITOR_RING_SIZE)
        ++ring.count;
    ring.writeIndex = (ring.writeIndex + 1) % MONITOR_RING_SIZE;
}

} // namespace

void MonitorStart() {
    // A second start keeps the buffer and only clears it.
    if (!ring.entries)
        ring.entries =
            static_cast<MonitorEntry*>(HOST_ALLOC(sizeof(MonitorEntry) * MONITOR_RING_SIZE));
    MonitorClear();
}

void MonitorStop() {
    if (ring.entries)
        HOST_FREE(ring.entries);
    ring.entries = nullptr;
    ring.count = ring.writeIndex = 0;
}

bool MonitorIsOn() {
    return ring.entries != nullptr;
}

void MonitorClear() {
    ring.writeIndex = 0;
    ring.count = 0;
    ring.timeBase = GetTickCount();
}

void MonitorLogLine(int com, BOOL sent, const char* line) {
    record(com, sent ? '+' : '-', line, 23);
}

void MonitorLogNote(const char* note) {
    MonitorLogPortNote(0, note);
}

void MonitorLogPortNote(int com, const char* note) {
    size_t length = note ? std::strlen(note) : 0;
    // A note of up to 24 characters is kept whole; a longer one is cut to 23.
    record(com, ' ', note, length > 24 ? 23 : 24);
}

void MonitorExperimentStarted() {
    if (experimentNoted)
        return;
    ring.timeBase = GetTickCount();
    experimentNoted = true;
    MonitorLogNote("Experiment started");
}

void MonitorExperimentStopped() {
    if (!experimentNoted)
        return;
    experimentNoted = false;
    MonitorLogNote("Experiment stopped");
}

int MonitorCount() {
    return ring.entries ? ring.count : 0;
}

const MonitorEntry* MonitorEntryAt(int index) {
    if (!ring.entries || index < 0 || index >= ring.count)
        return nullptr;
    // With count 3 and writeIndex 1, oldest is 1 - 3 + MONITOR_RING_SIZE, and index 0 maps there.
    int oldest = ring.writeIndex - ring.count;
    if (oldest < 0)
        oldest += MONITOR_RING_SIZE;
    return &ring.entries[(oldest + index) % MONITOR_RING_SIZE];
}

DWORD MonitorTimeBase() {
    return ring.timeBase;
}

double MonitorSeconds(const MonitorEntry& entry) {
    // Unsigned ticks: an entry from before the time base counts backwards.
    DWORD after = entry.tick - ring.timeBase;
    // A tick 500 ms before a base of 1000 wraps past 0x7FFFFFFF and gives -0.5 seconds.
    if (after <= 0x7FFFFFFFu)
        return after / 1000.0;
    return -static_cast<double>(ring.timeBase - entry.tick) / 1000.0;
}
