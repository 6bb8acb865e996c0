#include "framework/watchdog.h"

#include "bus/monitor.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "host/hostapi.h"
#include "host/measure_params.h"

#include <algorithm>
#include <array>

namespace {

struct WatchdogSlot {
    bool armed = false;
    double interval = 0.0;     // seconds between two keep-alives
    double lastSend = 0.0;     // experiment time of the last one that left, or of arming
    bool held = false;         // due, and held back while the port waits for a reply
    bool lapseCounted = false; // the lapse of the keep-alive now due is counted
};

std::array<WatchdogSlot, 16> slots;
// Never reset: modules compare them with the counts they answered.
std::array<unsigned, 16> lapses{};

// Half the module's watchdog time keeps it fed; the dialog's lowest time
// stands in for a smaller one, so a broken block cannot flood the bus. A
// module holds no more than 255 units of its time (13.5 s in units of
// 53 ms): the keep-alive never waits longer than the dialog's highest time
// needs.
constexpr int32_t kShortestWatchdogTime = 2;
constexpr int32_t kLongestKeptTime = 13;

WatchdogSlot* slotOf(int com) {
    return com >= 1 && com <= 16 ? &slots[com - 1] : nullptr;
}

// The shortest watchdog of the port runs out two intervals after the last
// keep-alive. A keep-alive held back for a reply goes out anyway once three
// quarters of that time are over.
double watchdogTime(const WatchdogSlot& slot) {
    return 2.0 * slot.interval;
}
bool heldTooLong(const WatchdogSlot& slot, double now) {
    return now - slot.lastSend >= 0.75 * watchdogTime(slot);
}

// On a half-duplex line a keep-alive written while a reply is arriving would
// spoil it: it waits for that line's end (a reply's time at most).
bool portReadsReply(int com) {
    return ReplyArriving(com);
}

void countLapse(int com, WatchdogSlot& slot, const char* note) {
    if (slot.lapseCounted)
        return;
    slot.lapseCounted = true;
    ++lapses[com - 1];
    MonitorLogPortNote(com, note);
}

// A keep-alive that fails to leave is tried again at the next call.
void send(int com, WatchdogSlot& slot, double now) {
    if (!WriteCom(com, "~**", FALSE)) {
        countLapse(com, slot, "Keep-alive failed");
        return;
    }
    if (now - slot.lastSend >= watchdogTime(slot))
        countLapse(com, slot, "Keep-alive late");
    slot.lastSend = now;
    slot.held = false;
    slot.lapseCounted = false;
}

} // namespace

int32_t HeldWatchdogTime(int32_t seconds) {
    return std::max(seconds, kShortestWatchdogTime);
}

void WatchdogReset() {
    for (auto& s : slots)
        s = WatchdogSlot{};
}

void WatchdogInit(int com, const MeasureParams* params) {
    WatchdogSlot* slot = slotOf(com);
    if (!slot) {
        HOST_INTERNAL_ERROR("Watchdog:# of com ports");
        return;
    }
    if (!params)
        return;
    const double interval =
        std::min(HeldWatchdogTime(params->Watchdog_Time), kLongestKeptTime) / 2.0;
    // The module that trips first decides: the shortest watchdog of the port.
    if (!slot->armed || interval < slot->interval)
        slot->interval = interval;
    slot->armed = true;
    slot->lastSend = 0.0;
    slot->held = false;
    slot->lapseCounted = false;
}

void WatchdogTick(int com) {
    WatchdogSlot* slot = slotOf(com);
    if (!slot || !slot->armed)
        return;
    double now = Host.CurrentExperimentTime(1);
    if (now - slot->lastSend < slot->interval)
        return;
    // While the device is away, the keep-alive waits for the scheduler to
    // get the port back (its tries are the port's), and counts as failed.
    if (ScanPortAway(com)) {
        slot->held = true;
        countLapse(com, *slot, "Keep-alive failed");
        return;
    }
    if (portReadsReply(com) && !heldTooLong(*slot, now)) {
        slot->held = true;
        return;
    }
    send(com, *slot, now);
}

void WatchdogTickHeld(int com) {
    WatchdogSlot* slot = slotOf(com);
    if (!slot || !slot->armed || !slot->held || portReadsReply(com) || ScanPortAway(com))
        return;
    send(com, *slot, Host.CurrentExperimentTime(1));
}

double WatchdogInterval(int com) {
    const WatchdogSlot* slot = slotOf(com);
    return slot && slot->armed ? slot->interval : 0.0;
}

unsigned WatchdogLapses(int com) {
    return com >= 1 && com <= 16 ? lapses[com - 1] : 0;
}
