// kr2681: the eight digital outputs of a 24K module.
#include "families/series24k/output_module.h"

namespace {

constexpr int kAcceptedModels[] = {2681, 1058, 24081, 0};

// Under XX03 this family uses the shared eight-line row, and only QARL has a row of its own.
constexpr tmpl::BrandRow kBrands[] = {
    series24k::kXX03EightLines,
    {BRAND_QARL, "I24081_O_MODULE", "I24081-O-00", "I24081O_IN", "QARD-24081-O", 1137},
};

constexpr tmpl::FamilyDesc Describe() {
    // EightLineModule supplies eight lines, scan tag 2194, the restart note, help id 1195 and
    // set-up B keyed to 24081.
    tmpl::FamilyDesc f = series24k::EightLineModule<24081>();
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2681";
    f.menuCommand = 2961;
    f.iconBitmap = "KR2681_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2681 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2681, kKr2681)
