// kr2058o: the eight digital outputs of the module whose inputs kr2058i reads.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2058, 1058, 5058, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5058_O_MODULE", "S5058-O-00", "S5058O_IN", "XX03-5058-O", 1613},
    {BRAND_QARL, "I5058_O_MODULE", "I5058-O-00", "I5058O_IN", "QARD-5058-O", 1154},
};

// The module's own watchdog: model 2058 tells its time unit, model 5058 keeps
// the outputs it is given as the safe value.
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet::All(), 2058, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 5058, &tmpl::kWatchdogSetupB},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::OutputFamily(8, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2058";
    f.modelNumber = 2058;
    f.scanTag = 2194;
    f.acceptedModels = kAcceptedModels;
    f.numbering = tmpl::Numbering::AtOkOnly;
    f.namedChannels = 8;
    f.dialogName = "DLG_KR2058O";
    f.helpId = 1195;
    f.menuCommand = 2977;
    f.iconBitmap = "KR2058O_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2058o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2058o, kKr2058o)
