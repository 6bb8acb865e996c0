// kr2045o: the eight digital outputs of the module whose inputs kr2045i reads.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2045, 1045, 5045, 3045, 0};
// Under XX04 the module offers seven outputs in the dialog: the last button
// goes, and its label with it.
constexpr int kSevenButtons[] = {23009};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2045O_MODULE", nullptr, "KR2045O_IN", nullptr, 1182},
    {BRAND_XX01, "1045O_MODULE", "1045-Out00", "A1045O_IN", "XX01-1045 Output", 1182},
    {BRAND_XX04, "ZELDO7_MODULE", "ZEL-DO7-00", "ZDO7_IN", "DE04 ZEL-DO7", 1182, nullptr, nullptr,
     -1, kSevenButtons},
    {BRAND_XX03, "S5045_O_MODULE", "S5045-O-00", "S5045O_IN", "XX03-5045-O", 1624},
    {BRAND_QARL, "I5045_O_MODULE", "I5045-O-00", "I5045O_IN", "QARD-5045-O", 1182},
    {BRAND_XX05, "O2045_MODULE", "O2045-Out00", "TVL2045O_IN", "TVL-2045 Output", 1182},
    {BRAND_XX06, "S3045_MODULE", "S3045-Out00", "HB3045_IN", "VA06-3045 Output", 1182},
};

// The module's own watchdog: model 2045 tells its time unit, model 5045 keeps
// the outputs it is given as the safe value.
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet::All(), 2045, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 5045, &tmpl::kWatchdogSetupB},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::OutputFamily(8, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2045";
    f.modelNumber = 2045;
    f.scanTag = 2145;
    f.acceptedModels = kAcceptedModels;
    f.numbering = tmpl::Numbering::AtOkOnly;
    f.namedChannels = 8;
    f.dialogName = "DLG_KR2045O";
    f.helpId = 1137;
    f.menuCommand = 2997;
    f.nameId = 1169;
    f.iconBitmap = "KR2045O_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2045o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2045o, kKr2045o)
