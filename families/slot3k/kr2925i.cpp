// kr2925i: inputs 16 to 31 of the 32-channel input card in a controller's
// slot. Its type carries the texts of the 16-channel input module.
#include "families/slot3k/digital_card.h"

namespace {

// Same card number as kr2925, since both families address one physical card.
constexpr int kAcceptedCards[] = {3025, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2925i_MODULE", nullptr, "KR2925i_IN", nullptr, 1196},
    {BRAND_XX01, "1925i_MODULE", "1925i-00", "A1925i_IN", "XX01-1925i", 1196},
    {BRAND_XX03, "5925i_I_MODULE", "S-5925i-I-00", "S5925iI_IN", "XX03-5925i-I", 1628},
    {BRAND_XX06, "3925i_MODULE", "S3925i-00", "HB3925i_IN", "VA06-3925i", 1196},
    {BRAND_XX05, "O2925i_MODULE", "O2925i-00", "TVL2925i_IN", "TVL-2925i", 1196},
    {BRAND_QARL, "I3025_I1_MODULE", "I-3025-I1-00", "I5925iI_IN", "QARD-3025i-I", 1196, "DI %d"},
};

constexpr tmpl::FamilyDesc Describe() {
    // Differs from kr2925 only in the request: the Hi variant reads inputs 16 to 31.
    tmpl::FamilyDesc f =
        digital_card::InputCard(TMPL_SLOT_STATE_REQUEST(ScanAddReadSlotDi16Hi), 16);
    f.restartNote = "Restart 2925i";
    f.modelNumber = 3025;
    // Keeps the lower half's scan tag, while menuCommand, nameId and dialog differ.
    f.scanTag = 2925;
    f.acceptedModels = kAcceptedCards;
    f.dialogName = "DLG_KR2925i";
    f.helpId = 1134;
    f.menuCommand = 2954;
    f.nameId = 1195;
    f.iconBitmap = "KR2925i_ICO";
    f.brands = kBrands;
    // Assigning the whole hooks aggregate sets every other hook to its default, so any hook
    // InputCard filled in is replaced, not kept.
    f.hooks = {.dialogInit = digital_card::LabelUpperHalf};
    return f;
}
constexpr tmpl::FamilyDesc kKr2925i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2925i, kKr2925i)
