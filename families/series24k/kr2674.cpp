// kr2674: the eight digital outputs of a 24K module.
#include "families/series24k/output_module.h"

namespace {

constexpr int kAcceptedModels[] = {2674, 1058, 24074, 0};

// Under XX03 this family uses the shared eight-line row, and only QARL has a row of its own.
constexpr tmpl::BrandRow kBrands[] = {
    series24k::kXX03EightLines,
    {BRAND_QARL, "I24074_O_MODULE", "I24074-O-00", "I24074O_IN", "QARD-24074-O", 1182},
};

constexpr tmpl::FamilyDesc Describe() {
    // EightLineModule supplies eight lines, scan tag 2194, the restart note, help id 1195 and
    // set-up B keyed to 24074.
    tmpl::FamilyDesc f = series24k::EightLineModule<24074>();
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2674";
    f.menuCommand = 2954;
    f.iconBitmap = "KR2674_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2674 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2674, kKr2674)
