// kr2967: the 8-channel input card in a controller's slot.
#include "families/slot3k/digital_card.h"

namespace {

// Card number 3067 is the only one accepted.
constexpr int kAcceptedCards[] = {3067, 0};

// All brands share description text 1217 except XX03, which uses 1630. Only QARL gives the seventh
// value "DI %d".
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2967_MODULE", nullptr, "KR2967_IN", nullptr, 1217},
    {BRAND_XX01, "1967_MODULE", "1967-00", "A1967_IN", "XX01-1967", 1217},
    {BRAND_XX04, "ZELDI8_MODULE", "ZEL-DI8-00", "ZDI8_IN", "DE04 ZEL-DI8", 1217},
    {BRAND_XX03, "S5967I_MODULE", "S5967I-00", "S5967I_IN", "XX03-5967", 1630},
    {BRAND_XX06, "S3967_MODULE", "S3967-00", "HB3967_IN", "VA06-3967", 1217},
    {BRAND_XX05, "O2967_MODULE", "O2967-00", "TVL2967_IN", "TVL-2967", 1217},
    {BRAND_QARL, "I3067I_MODULE", "I3067I-00", "I5967I_IN", "QARD-3067", 1217, "DI %d"},
};

// Its dialog holds sixteen buttons, of which the bar's eight are available.
constexpr tmpl::FamilyDesc Describe() {
    // The 8-input read request and 8 channels; this differs from kr2925, which reads 16.
    tmpl::FamilyDesc f = digital_card::InputCard(TMPL_SLOT_STATE_REQUEST(ScanAddReadSlotDi8), 8);
    f.restartNote = "Restart 2967";
    f.modelNumber = 3067;
    // Sets a scan tag like the other input cards, while the output-card files leave it to the
    // template.
    f.scanTag = 2967;
    f.acceptedModels = kAcceptedCards;
    f.dialogName = "DLG_KR2967";
    f.helpId = 1138;
    f.menuCommand = 2956;
    f.nameId = 1216;
    f.iconBitmap = "KR2967_ICO";
    f.brands = kBrands;
    return f;
}
// Built at compile time from Describe.
constexpr tmpl::FamilyDesc kKr2967 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2967, kKr2967)
