// kr2069o: the five relays of the module whose inputs kr2069i reads, written
// only when a relay changes.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {5069, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_QARL, "I5069O_MODULE", "I5069O-00", "I5069O_IN", "QARD-5069 Output", 2002},
};

// The module's own watchdog, whatever model answered (or none).
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet{BRAND_QARL}, tmpl::kAnyModel, &tmpl::kWatchdogSetupC},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::ChangeWritingFamily(5, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2069";
    f.modelNumber = 2069;
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2069O";
    f.helpId = 1230;
    f.menuCommand = 2964;
    f.iconBitmap = "KR2069O_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2069o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2069o, kKr2069o)
