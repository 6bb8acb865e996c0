// The port's keep-alive from the modules' process calls, and the outputs of a
// module whose watchdog may have tripped written again.
#include "families/template/family.h"
#include "families/template/services.h"
#include "host/hostapi.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tmpl {

namespace {

bool ServesKeepAlive(const FamilyDesc& family, const ModuleRecord* module) {
    return family.watchdog != HostWatchdog::None && family.watchdogBrands.Has(Brand) &&
           BusView(family, module).Measure.Watchdog_On;
}

// What may have tripped each started module's watchdog, by module: the port
// lapses it answered (a module answers each lapse of its port once), and
// its silence. The record lives here, not in the module's run-time record,
// whose registered sizes leave no room for it. An entry whose module left
// the scan list is free again.
struct TripWatch {
    const ModuleRecord* module = nullptr;
    unsigned lapses = 0;
    double lastReply = 0.0;  // experiment time of its last reply, or of its start
    bool unanswered = false; // a request of it went unanswered since
};
std::array<TripWatch, kScanListCapacity> watches;

TripWatch* EntryOf(const ModuleRecord* module) {
    const auto found = std::ranges::find(watches, module, &TripWatch::module);
    return found != watches.end() ? &*found : nullptr;
}

TripWatch* FreeEntry() {
    const auto free = std::ranges::find_if(
        watches, [](const TripWatch& w) { return !w.module || !ScanListContains(w.module); });
    return free != watches.end() ? &*free : nullptr;
}

// Every output goes out again at its next due turn, changed or not; a write
// still owed for the first values waits for them as before.
void OweAllWrites(const FamilyDesc& family, ModuleRecord* module) {
    if (family.writePolicy != WritePolicy::OnChange)
        return; // it writes every output at every due turn
    if (family.requests == Requests::OnePerModule) {
        int& force = RuntimeOf<ChangeRuntime>(module).forceWrite;
        if (!force)
            force = kRewrite;
        return;
    }
    const int channels = std::min(ChannelCount(family, module), kMaxChannels);
    for (int k = 0; k < channels; ++k)
        static_cast<ChangeChannelRuntime*>(module->channelRuntime[k])->lastSent = kNothingSent;
}

void WriteAllAgain(const FamilyDesc& family, ModuleRecord* module) {
    OweAllWrites(family, module);
    if (MonitorIsOn()) {
        char text[32];
        const StandardView s = BusView(family, module);
        std::snprintf(text, sizeof text, "Outputs %02X written again", s.Module_Address() & 0xFF);
        MonitorLogPortNote(s.Port.Port_Number, text);
    }
}

bool WatchesTrips(const FamilyDesc& family, const ModuleRecord* module) {
    return family.kind == FamilyKind::Output && ServesKeepAlive(family, module);
}

} // namespace

void KeepAlive(const FamilyDesc& family, ModuleRecord* module) {
    const int com = BusView(family, module).Port.Port_Number;
    if (ServesKeepAlive(family, module))
        WatchdogTick(com);
    WatchdogTickHeld(com);
}

void TripWatchAtStart(const FamilyDesc& family, const ModuleRecord* module) {
    TripWatch* entry = EntryOf(module);
    if (!entry)
        entry = FreeEntry();
    if (entry)
        *entry = {module, WatchdogLapses(BusView(family, module).Port.Port_Number),
                  Host.CurrentExperimentTime(1), false};
}

void AnswerLapses(const FamilyDesc& family, ModuleRecord* module) {
    if (!WatchesTrips(family, module))
        return;
    TripWatch* entry = EntryOf(module);
    const unsigned lapses = WatchdogLapses(BusView(family, module).Port.Port_Number);
    if (!entry || entry->lapses == lapses)
        return;
    entry->lapses = lapses;
    WriteAllAgain(family, module);
}

void RequestUnanswered(const ModuleRecord* module) {
    if (TripWatch* entry = EntryOf(module))
        entry->unanswered = true;
}

void AnswerSilence(const FamilyDesc& family, ModuleRecord* module) {
    TripWatch* entry = EntryOf(module);
    if (!entry)
        return;
    const double now = Host.CurrentExperimentTime(1);
    const double silence = now - entry->lastReply;
    const bool asked = entry->unanswered;
    entry->lastReply = now;
    entry->unanswered = false;
    if (!asked || !WatchesTrips(family, module))
        return;
    const int32_t watchdogTime = HeldWatchdogTime(BusView(family, module).Measure.Watchdog_Time);
    if (silence <= watchdogTime)
        return;
    WriteAllAgain(family, module);
    char text[96];
    std::snprintf(text, sizeof text,
                  "No reply for %.1f s, longer than its watchdog time of %d s: "
                  "outputs written again",
                  silence, static_cast<int>(watchdogTime));
    Host.ShowWarning(module->name, text);
}

} // namespace tmpl
