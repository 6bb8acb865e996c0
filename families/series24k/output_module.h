// What the 24K output families share: the module watchdog chosen by the
// model a module reports, and the values of the eight-line output modules.
#pragma once

#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace series24k {

// Set-up B for the module's 24K number, nothing for the other numbers.
template <int Model>
inline constexpr tmpl::ModuleWatchdog kSetupBFor[] = {
    {tmpl::BrandSet::All(), Model, &tmpl::kWatchdogSetupB}};

// Under XX03 the five eight-line output families register as one type.
inline constexpr tmpl::BrandRow kXX03EightLines{BRAND_XX03,  "S5058_O_MODULE", "S5058-O-00",
                                                "S5058O_IN", "XX03-5058-O",    1613};

// An output family on `outputs` lines of one state request, with set-up B for
// `model` (its Test number), its channels numbered at create and load.
template <int Model>
constexpr tmpl::FamilyDesc OutputModule(int outputs, tmpl::StateRequestFn request) {
    tmpl::FamilyDesc f = digital::OutputFamily(outputs, request);
    f.modelNumber = Model;
    f.namedChannels = outputs;
    f.moduleWatchdog = kSetupBFor<Model>;
    f.helpId = 1195;
    return f;
}

// The eight-line output modules kr2681, kr2669, kr2643, kr2674 and kr2639:
// the dialog's fields over their eight lines, the ScanList tag of the series.
template <int Model> constexpr tmpl::FamilyDesc EightLineModule() {
    tmpl::FamilyDesc f = OutputModule<Model>(8, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2058";
    f.scanTag = 2194;
    f.fieldRange = 8;
    return f;
}

} // namespace series24k
