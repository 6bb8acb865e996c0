// kr2949o1: outputs 16 to 31 of the 32-channel output card in a controller's
// slot, written with outputs 0 to 15 as the card reports them.
#include "families/slot3k/digital_card.h"

namespace {

constexpr int kAcceptedCards[] = {3049, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5031_O_MODULE", "S5031-O-00", "S5949O1_IN", "XX03-5949-O", 1626},
    {BRAND_QARL, "I5949_O1_MODULE", "I3049-O1-00", "I5949O1_IN", "QARD-3049-O", 1192},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital_card::OutputHalf(TMPL_SLOT_STATE_REQUEST(ScanAddWriteSlotDo16Hi));
    f.restartNote = "Restart 2949";
    f.modelNumber = 3049;
    f.acceptedModels = kAcceptedCards;
    f.dialogName = "DLG_KR2949O1";
    f.helpId = 1135;
    f.menuCommand = 2953;
    f.nameId = 1191;
    f.iconBitmap = "KR2949O1_ICO";
    f.brands = kBrands;
    f.hooks = {.dialogInit = digital_card::LabelUpperHalf};
    return f;
}
constexpr tmpl::FamilyDesc kKr2949o1 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2949o1, kKr2949o1)
