// kr2628i: kr2052i with the numbers of the 24K module of four inputs and
// four outputs.
#include "families/digital/kr2052.h"

namespace {

// Only two entries: 2052 and 24028. There is no 0 entry, unlike kr2628o's list.
constexpr int kAcceptedModels[] = {2052, 24028};

// There is no XX01 row, unlike kr2628o, and all five rows share 1139.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2628I_MODULE", nullptr, "KR2628I_IN", nullptr, 1139},
    {BRAND_XX03, "5628I_MODULE", "5628-Inp00", "S5628I_IN", "XX03-5628 Input", 1139},
    {BRAND_XX06, "S3628I_MODULE", "S3628Inp00", "HB3628_IN", "VA06-3628 Input", 1139},
    {BRAND_XX05, "O2628I_MODULE", "O2628Inp00", "TVL2628I_IN", "TVL-2628 Input", 1139},
    {BRAND_QARL, "I24028I_MODULE", "I24028-Inp00", "I24028I_IN", "QARD-24028 Input", 1139},
};

// Copies kr2052::kInput whole, so its channel count, state request and watchdog stay as they are.
// Only numbers, texts and brands change, and restartNote and scanTag match kr2628o's.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = kr2052::kInput;
    f.restartNote = "Restart 2628";
    f.modelNumber = 24028;
    f.scanTag = 2628;
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2628I";
    f.menuCommand = 2965;
    f.nameId = 1109;
    f.iconBitmap = "KR2628I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2628i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2628i, kKr2628i)
