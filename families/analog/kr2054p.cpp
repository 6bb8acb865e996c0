// kr2054p: kr2054 with the thermocouple types L and M, offered under the
// QARL Brand only.
#include "families/analog/kr2054.h"

namespace {

constexpr auto kTypes = kr2054::TypeChoices("JKTERSBNCLM");
constexpr tmpl::BoundList kLists[] = {
    {.control = kr2054::IDC_TYPE,
     .field = TMPL_LIST_FIELD(kr2054::Settings, Family.TC_Type),
     .choices = kTypes},
};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_QARL, "I5054P_I_MODULE", "I5054P-I-00", "I5054P_IN", "QARD I5054P-I", 1137},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc family = kr2054::kFamily;
    family.restartNote = "Restart 2054P";
    family.menuCommand = 2956;
    family.brands = kBrands;
    family.lists = kLists;
    return family;
}
constexpr tmpl::FamilyDesc kKr2054p = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2054p, kKr2054p)
