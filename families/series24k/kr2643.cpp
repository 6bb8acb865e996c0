// kr2643: the eight digital outputs of a 24K module.
#include "families/series24k/output_module.h"

namespace {

constexpr int kAcceptedModels[] = {2643, 1058, 24043, 0};

// The XX03 row is the shared kXX03EightLines, so only the QARL row is specific to this family.
constexpr tmpl::BrandRow kBrands[] = {
    series24k::kXX03EightLines,
    {BRAND_QARL, "I24043_O_MODULE", "I24043-O-00", "I24043O_IN", "QARD-24043-O", 1159},
};

constexpr tmpl::FamilyDesc Describe() {
    // EightLineModule supplies eight lines, scan tag 2194, the restart note, help id 1195 and
    // set-up B keyed to 24043.
    tmpl::FamilyDesc f = series24k::EightLineModule<24043>();
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2643";
    f.menuCommand = 2963;
    f.iconBitmap = "KR2643_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2643 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2643, kKr2643)
