#include "framework/watchdog.h"

#include "bus/transact.h"
#include "host/hostapi.h"
#include "host/measure_params.h"

#include <array>

namespace {

struct WatchdogSlot {
    bool armed = false;
    double interval = 0.0; // seconds between two keep-alives
    double lastSend = 0.0; // experiment time of the last one
};

std::array<WatchdogSlot, 16> slots;

// Half the module's watchdog time keeps it fed; the dialog's lowest time
// stands in for a smaller one, so a broken block cannot flood the bus.
constexpr int kShortestWatchdogTime = 2;

WatchdogSlot* slotOf(int com) {
    return com >= 1 && com <= 16 ? &slots[com - 1] : nullptr;
}

} // namespace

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
    int time = params->Watchdog_Time < kShortestWatchdogTime ? kShortestWatchdogTime
                                                             : params->Watchdog_Time;
    double interval = time / 2.0;
    // The module that trips first decides: the shortest watchdog of the port.
    if (!slot->armed || interval < slot->interval)
        slot->interval = interval;
    slot->armed = true;
    slot->lastSend = 0.0;
}

void WatchdogTick(int com) {
    WatchdogSlot* slot = slotOf(com);
    if (!slot || !slot->armed)
        return;
    double now = Host.CurrentExperimentTime(1);
    if (now - slot->lastSend >= slot->interval) {
        slot->lastSend = now;
        WriteCom(com, "~**", FALSE);
    }
}

double WatchdogInterval(int com) {
    const WatchdogSlot* slot = slotOf(com);
    return slot && slot->armed ? slot->interval : 0.0;
}
