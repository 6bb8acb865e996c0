// kr2094o: the eight digital outputs of the module whose inputs kr2094i reads.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2094, 1094, 5094, 3094, 0};
// Under XX04 the module offers seven outputs in the dialog: the last button
// goes, and its label with it.
constexpr int kSevenButtons[] = {23009};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2094O_MODULE", nullptr, "KR2094O_IN", nullptr, 1140},
    {BRAND_XX01, "1094O_MODULE", "1094-Out00", "A1094O_IN", "XX01-1094 Output", 1140},
    {BRAND_XX04, "ZELDO7_MODULE", "ZEL-DO7-00", "ZDO7_IN", "DE04 ZEL-DO7", 1140, nullptr, nullptr,
     -1, kSevenButtons},
    {BRAND_XX03, "S5094_O_MODULE", "S5094-O-00", "S5094O_IN", "XX03-5094-O", 1611},
    {BRAND_QARL, "I5094_O_MODULE", "I5094-O-00", "I5094O_IN", "QARD-5094-O", 1140},
    {BRAND_XX05, "O2094_MODULE", "O2094-Out00", "TVL2094O_IN", "TVL-2094 Output", 1140},
    {BRAND_XX06, "S3094_MODULE", "S3094-Out00", "HB3094_IN", "VA06-3094 Output", 1140},
};

// The module's own watchdog: model 2094 tells its time unit, model 5094 keeps
// the outputs it is given as the safe value.
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet::All(), 2094, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 5094, &tmpl::kWatchdogSetupB},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::OutputFamily(8, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2094";
    f.modelNumber = 2094;
    f.scanTag = 2194;
    f.acceptedModels = kAcceptedModels;
    f.numbering = tmpl::Numbering::AtOkOnly;
    f.namedChannels = 8;
    f.dialogName = "DLG_KR2094O";
    f.helpId = 1130;
    f.menuCommand = 2959;
    f.nameId = 1110;
    f.iconBitmap = "KR2094O_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2094o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2094o, kKr2094o)
