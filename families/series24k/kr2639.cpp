// kr2639: the eight digital outputs of a 24K module.
#include "families/series24k/output_module.h"

namespace {

constexpr int kAcceptedModels[] = {2639, 1058, 24039, 0};

// Under XX03 this family uses the row shared by all five eight-line families, and only QARL gets
// its own row.
constexpr tmpl::BrandRow kBrands[] = {
    series24k::kXX03EightLines,
    {BRAND_QARL, "I24039_O_MODULE", "I24039-O-00", "I24039O_IN", "QARD-24039-O", 1138},
};

constexpr tmpl::FamilyDesc Describe() {
    // EightLineModule gives eight lines, scan tag 2194, the restart note, help id 1195 and set-up
    // B for 24039.
    tmpl::FamilyDesc f = series24k::EightLineModule<24039>();
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2639";
    f.menuCommand = 2964;
    f.iconBitmap = "KR2639_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2639 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2639, kKr2639)
