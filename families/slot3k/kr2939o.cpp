// kr2939o: the 8-channel output card of card number 3039 in a controller's slot.
#include "families/slot3k/digital_card.h"

namespace {

// Only card number 3039 is accepted.
constexpr int kAcceptedCards[] = {3039, 0};

// Just two brands; the description text is 1629 under XX03 and 1199 under QARL.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5939_O_MODULE", "S5939-O-00", "S5939O_IN", "XX03-5939-O", 1629},
    {BRAND_QARL, "I3039_O_MODULE", "I3039-O-00", "I5939O_IN", "QARD-3039-O", 1199},
};

constexpr tmpl::FamilyDesc Describe() {
    // The same write request and 8 channels as kr2943o and kr2981o. Unlike the input cards, no
    // scanTag is set here, so OutputCard's value stands.
    tmpl::FamilyDesc f = digital_card::OutputCard(TMPL_SLOT_STATE_REQUEST(ScanAddWriteSlotDo), 8);
    f.restartNote = "Restart 2939";
    f.modelNumber = 3039;
    f.acceptedModels = kAcceptedCards;
    f.dialogName = "DLG_KR2939O";
    f.helpId = 1137;
    f.menuCommand = 2955;
    f.nameId = 1197;
    f.iconBitmap = "KR2939O_ICO";
    f.brands = kBrands;
    return f;
}
// Built at compile time from Describe.
constexpr tmpl::FamilyDesc kKr2939o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2939o, kKr2939o)
