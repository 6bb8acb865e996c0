// The module's own watchdog set-up at experiment start.
#include "families/template/module_watchdog.h"

#include "families/template/family.h"
#include "families/template/services.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tmpl {

namespace {

// The time unit a Time argument is counted in until a ReadTimeUnit step reads the module's own.
constexpr int kDefaultUnitMs = 100;
constexpr int kShortUnitMs = 53;

// A row applies when the current Brand is among its brands and its model is either kAnyModel or
// equal to the reported model.
bool Applies(const ModuleWatchdog& row, int model) {
    return row.brands.Has(Brand) && (row.model == kAnyModel || row.model == model);
}

// Time becomes the held watchdog time in the current unit; Safe keeps only the bits the step's
// mask allows, so a Watchdog_Value of 0x1234 under the default mask 0xFF gives 0x34; Zero gives 0.
int ArgValue(WatchdogArg arg, const WatchdogStep& step, const MeasureParams& m, int unitMs) {
    switch (arg) {
    case WatchdogArg::Time:
        return WatchdogTimeCode(m.Watchdog_Time, unitMs);
    case WatchdogArg::Safe:
        return m.Watchdog_Value & step.safeMask;
    case WatchdogArg::Zero:
        break;
    }
    return 0;
}

} // namespace

// With a held time of 10 s, 100 ms units give 100 and 53 ms units give 188 (10000 / 53); 30 s in
// 100 ms units gives 300, which is clamped to 255. A unit of 0 or less is divided as 1.
int WatchdogTimeCode(int32_t seconds, int unitMs) {
    // A worksheet may hold any number: no product may overflow on the way.
    const int64_t units = int64_t{HeldWatchdogTime(seconds)} * 1000 / std::max(unitMs, 1);
    return static_cast<int>(std::clamp<int64_t>(units, 1, 255));
}

int SetUpModuleWatchdog(const StartContext& start, std::span<const ModuleWatchdog> rows) {
    const auto row = std::ranges::find_if(
        rows, [&](const ModuleWatchdog& r) { return Applies(r, start.model); });
    // No matching row, or a row without a set-up, asks nothing of the module and counts as
    // success.
    if (row == rows.end() || !row->setup)
        return 1;
    const StandardView s = View(start.family, start.module);
    const MeasureParams& m = s.Measure;
    const int address = s.Module_Address();
    // Time arguments in a sequence use this unit unless a ReadTimeUnit step comes before them, as
    // it does in kAOn.
    int unitMs = kDefaultUnitMs;
    char buffer[40];
    // Watchdog_On picks which of the row's two sequences runs; its steps run in their listed
    // order.
    for (const WatchdogStep& step : m.Watchdog_On ? row->setup->on : row->setup->off) {
        switch (step.op) {
        case WatchdogStep::Op::ArmPort:
            WatchdogInit(s.Port.Port_Number, &m);
            continue;
        case WatchdogStep::Op::ReadTimeUnit:
            FormatCommand(buffer, step.format, address);
            // The first failed transaction ends the set-up with 0, and none of the later steps are
            // sent.
            if (!ProcessCommand(start.family, start.module, buffer, step.reply, start.checksum,
                                step.waitMs))
                return 0;
            // The reply is read back from the buffer. A reply of four characters or fewer keeps
            // 100 ms units.
            unitMs = std::strlen(buffer) > 4 && buffer[4] == '1' ? kShortUnitMs : kDefaultUnitMs;
            continue;
        case WatchdogStep::Op::Command:
            // Both arguments are computed with the time unit as the steps so far have left it.
            FormatCommand(buffer, step.format, address, ArgValue(step.args[0], step, m, unitMs),
                          ArgValue(step.args[1], step, m, unitMs));
            if (!ProcessCommand(start.family, start.module, buffer, step.reply, start.checksum,
                                step.waitMs))
                return 0;
            continue;
        }
    }
    return 1;
}

} // namespace tmpl
