// kr2949o: outputs 0 to 15 of the 32-channel output card in a controller's
// slot, written with outputs 16 to 31 as the card reports them.
#include "families/slot3k/digital_card.h"

namespace {

constexpr int kAcceptedCards[] = {3049, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5949_O_MODULE", "S5949-O-00", "S5949O_IN", "XX03-5949-O", 1625},
    {BRAND_QARL, "I5949_O_MODULE", "I3049-O-00", "I5949O_IN", "QARD-3049-O", 1190},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital_card::OutputHalf(TMPL_SLOT_STATE_REQUEST(ScanAddWriteSlotDo16));
    f.restartNote = "Restart 2949";
    f.modelNumber = 3049;
    f.acceptedModels = kAcceptedCards;
    f.dialogName = "DLG_KR2949O";
    f.helpId = 1135;
    f.menuCommand = 2952;
    f.nameId = 1189;
    f.iconBitmap = "KR2949O_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2949o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2949o, kKr2949o)
