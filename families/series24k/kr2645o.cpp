// kr2645o: the eight digital outputs of the 24K module whose inputs kr2645i
// reads.
#include "families/series24k/output_module.h"

namespace {

constexpr int kAcceptedModels[] = {2045, 1045, 24045, 5045, 0};
// Under XX04 the module offers seven outputs in the dialog: the last button
// goes, and its label with it.
constexpr int kSevenButtons[] = {23009};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2645O_MODULE", nullptr, "KR2645O_IN", nullptr, 1184},
    {BRAND_XX01, "1045O_MODULE", "1045-Out00", "A1045O_IN", "XX01-1045 Output", 1184},
    {BRAND_XX04, "ZELDO7_MODULE", "ZEL-DO7-00", "ZDO7_IN", "DE04 ZEL-DO7", 1184, nullptr, nullptr,
     -1, kSevenButtons},
    {BRAND_XX03, "S5045_O_MODULE", "S5045-O-00", "S5045O_IN", "XX03-5045-O", 1622},
    {BRAND_XX06, "S3045_MODULE", "S3045-Out00", "HB3045_IN", "VA06-3045 Output", 1184},
    {BRAND_XX05, "O2045_MODULE", "O2045-Out00", "TVL2645O_IN", "TVL-2045 Output", 1184},
    {BRAND_QARL, "I24045_O_MODULE", "I24045-O-00", "I24045O_IN", "QARD-24045-O", 1184},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = series24k::OutputModule<24045>(8, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2045";
    f.scanTag = 2645;
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2645O";
    f.menuCommand = 2955;
    f.nameId = 1183;
    f.iconBitmap = "KR2645O_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2645o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2645o, kKr2645o)
