// kr2628o: kr2052o with the numbers of the 24K module of four inputs and
// four outputs.
#include "families/digital/kr2052.h"

namespace {

// 0 comes first here, ahead of 24028 and three other numbers. 2052, which kr2628i accepts, is
// absent.
constexpr int kAcceptedModels[] = {0, 24028, 1628, 5628, 3628};

// All six rows share 1140. The XX06 row reuses "HB3628_IN", the same name that kr2628i's XX06 row
// has.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2628O_MODULE", nullptr, "KR2628O_IN", nullptr, 1140},
    {BRAND_XX01, "1628O_MODULE", "1628-00", "A1628O_IN", "XX01-1628 Output", 1140},
    {BRAND_XX03, "S5628O_MODULE", "S5628O-00", "S5628O_IN", "XX03-5628 Output", 1140},
    {BRAND_XX06, "S3628O_MODULE", "S3628O-00", "HB3628_IN", "VA06-3628 Output", 1140},
    {BRAND_XX05, "O2628O_MODULE", "O2628-00", "TVL2628O_IN", "TVL-2628 Output", 1140},
    {BRAND_QARL, "I24028O_MODULE", "I24028O-00", "I24028O_IN", "QARD-24028 Output", 1140},
};

// Copies kr2052::kOutput and keeps its outputs and state request. modelNumber 24028 and scanTag
// 2628 equal kr2628i's, while the dialog, menu, name and icon are separate.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = kr2052::kOutput;
    f.restartNote = "Restart 2628";
    f.modelNumber = 24028;
    f.scanTag = 2628;
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2628O";
    f.menuCommand = 2966;
    f.nameId = 1110;
    f.iconBitmap = "KR2628O_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2628o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2628o, kKr2628o)
