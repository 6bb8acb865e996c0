// kr2689o: the eight digital outputs of the 24K module whose inputs kr2689i
// reads.
#include "families/series24k/output_module.h"

namespace {

constexpr int kAcceptedModels[] = {2089, 1089, 24089, 5089, 0};
// Under XX04 the module offers seven outputs in the dialog: the last button
// goes, and its label with it.
constexpr int kSevenButtons[] = {23009};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2689O_MODULE", nullptr, "KR2689O_IN", nullptr, 1149},
    {BRAND_XX01, "1089O_MODULE", "1089-Out00", "A1089O_IN", "XX01-1089 Output", 1149},
    {BRAND_XX04, "ZELDO7_MODULE", "ZEL-DO7-00", "ZDO7_IN", "DE04 ZEL-DO7", 1149, nullptr, nullptr,
     -1, kSevenButtons},
    {BRAND_XX03, "S5089_O_MODULE", "S5089-O-00", "S5089O_IN", "XX03-5089-O", 1622},
    {BRAND_XX06, "S3089_MODULE", "S3089-Out00", "HB3089_IN", "VA06-3089 Output", 1149},
    {BRAND_XX05, "O2089_MODULE", "O2089-Out00", "TVL2689O_IN", "TVL-2089 Output", 1149},
    {BRAND_QARL, "I24089_O_MODULE", "I24089-O-00", "I24089O_IN", "QARD-24089-O", 1149},
};

// Model 2089 tells its time unit; the 24K module keeps the outputs it is
// given as the safe value.
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet::All(), 2089, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 24089, &tmpl::kWatchdogSetupB},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = series24k::OutputModule<24089>(8, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2089";
    f.scanTag = 2689;
    f.acceptedModels = kAcceptedModels;
    f.moduleWatchdog = kModuleWatchdog;
    f.dialogName = "DLG_KR2689O";
    f.menuCommand = 2959;
    f.nameId = 1119;
    f.iconBitmap = "KR2689O_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2689o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2689o, kKr2689o)
