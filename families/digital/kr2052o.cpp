// kr2052o: the four relays of the module whose inputs kr2052i reads, written
// only when a relay changes.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2052, 1052, 5052, 3052, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2052O_MODULE", nullptr, "KR2052O_IN", nullptr, 1143},
    {BRAND_XX01, "1052O_MODULE", "1052-00", "A1052O_IN", "XX01-1052 Output", 1143},
    {BRAND_XX03, "S5052O_MODULE", "S5052O-00", "S5052O_IN", "XX03-5052 Output", 1601},
    {BRAND_XX06, "S3052O_MODULE", "S3052O-00", "HB3052_IN", "VA06-3052 Output", 1143},
    {BRAND_XX05, "O2052O_MODULE", "O2052-00", "TVL2052O_IN", "TVL-2052 Output", 1143},
    {BRAND_QARL, "I5052O_MODULE", "I5052O-00", "I5052O_IN", "QARD-5052 Output", 1143},
};

// The module's own watchdog by Brand, whatever model answered (or none).
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet{BRAND_DEFAULT}, tmpl::kAnyModel, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet{BRAND_XX03, BRAND_QARL}, tmpl::kAnyModel, &tmpl::kWatchdogSetupC},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::ChangeWritingFamily(4, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2052";
    f.modelNumber = 2052;
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2052O";
    f.helpId = 1140;
    f.menuCommand = 2962;
    f.nameId = 1113;
    f.iconBitmap = "KR2052O_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2052o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2052o, kKr2052o)
