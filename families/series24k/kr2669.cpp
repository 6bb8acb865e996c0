// kr2669: the eight digital outputs of a 24K module.
#include "families/series24k/output_module.h"

namespace {

constexpr int kAcceptedModels[] = {2669, 1058, 24069, 0};

// Under XX03 this family uses the shared eight-line row, and only QARL has a row of its own.
constexpr tmpl::BrandRow kBrands[] = {
    series24k::kXX03EightLines,
    {BRAND_QARL, "I24069_O_MODULE", "I24069-O-00", "I24069O_IN", "QARD-24069-O", 1130},
};

constexpr tmpl::FamilyDesc Describe() {
    // EightLineModule supplies eight lines, scan tag 2194, the restart note, help id 1195 and
    // set-up B keyed to 24069.
    tmpl::FamilyDesc f = series24k::EightLineModule<24069>();
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2669";
    f.menuCommand = 2962;
    f.iconBitmap = "KR2669_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2669 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2669, kKr2669)
