// The port's keep-alive from the modules' process calls, and the outputs of a
// module whose watchdog may have tripped written again.
#include "families/template/family.h"
#include "families/template/services.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tmpl {

namespace {

bool ServesKeepAlive(const FamilyDesc& family, const ModuleRecord* module) {
    return family.watchdog != HostWatchdog::None && family.watchdogBrands.Has(Brand) &&
           BusView(family, module).Measure.Watchdog_On;
}

// The port lapses each started module has answered, by module: a module
// answers each lapse of its port once. An entry whose module left the scan
// list is free again.
struct Answered {
    const ModuleRecord* module = nullptr;
    unsigned lapses = 0;
};
std::array<Answered, kScanListCapacity> answered;

Answered* EntryOf(const ModuleRecord* module) {
    const auto found = std::ranges::find(answered, module, &Answered::module);
    return found != answered.end() ? &*found : nullptr;
}

Answered* FreeEntry() {
    const auto free = std::ranges::find_if(
        answered, [](const Answered& a) { return !a.module || !ScanListContains(a.module); });
    return free != answered.end() ? &*free : nullptr;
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

} // namespace

void KeepAlive(const FamilyDesc& family, ModuleRecord* module) {
    const int com = BusView(family, module).Port.Port_Number;
    if (ServesKeepAlive(family, module))
        WatchdogTick(com);
    WatchdogTickHeld(com);
}

void LapsesAnsweredAtStart(const FamilyDesc& family, const ModuleRecord* module) {
    Answered* entry = EntryOf(module);
    if (!entry)
        entry = FreeEntry();
    if (entry)
        *entry = {module, WatchdogLapses(BusView(family, module).Port.Port_Number)};
}

void AnswerLapses(const FamilyDesc& family, ModuleRecord* module) {
    if (family.kind != FamilyKind::Output || !ServesKeepAlive(family, module))
        return;
    Answered* entry = EntryOf(module);
    const StandardView s = BusView(family, module);
    const unsigned lapses = WatchdogLapses(s.Port.Port_Number);
    if (!entry || entry->lapses == lapses)
        return;
    entry->lapses = lapses;
    OweAllWrites(family, module);
    if (MonitorIsOn()) {
        char text[32];
        std::snprintf(text, sizeof text, "Outputs %02X written again", s.Module_Address() & 0xFF);
        MonitorLogNote(text);
    }
}

} // namespace tmpl
