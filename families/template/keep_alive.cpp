// The port's keep-alive from the modules' process calls.
#include "families/template/family.h"
#include "families/template/services.h"

namespace tmpl {

namespace {

bool ServesKeepAlive(const FamilyDesc& family, const ModuleRecord* module) {
    return family.watchdog != HostWatchdog::None && family.watchdogBrands.Has(Brand) &&
           BusView(family, module).Measure.Watchdog_On;
}

} // namespace

void KeepAlive(const FamilyDesc& family, ModuleRecord* module) {
    const int com = BusView(family, module).Port.Port_Number;
    if (ServesKeepAlive(family, module))
        WatchdogTick(com);
    WatchdogTickHeld(com);
}

} // namespace tmpl
