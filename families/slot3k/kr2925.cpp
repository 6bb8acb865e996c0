// kr2925: inputs 0 to 15 of the 32-channel input card in a controller's slot.
#include "families/slot3k/digital_card.h"

namespace {

// Card number 3025 is also accepted by kr2925i; the two families serve the two halves of one card.
constexpr int kAcceptedCards[] = {3025, 0};

// Only the QARL row gives a seventh value ("DI %d"); the other rows end at the description text
// 1194, except XX03 with 1627.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2925_MODULE", nullptr, "KR2925_IN", nullptr, 1194},
    {BRAND_XX01, "1925_MODULE", "1925-00", "A1925_IN", "XX01-1925", 1194},
    {BRAND_XX03, "5925_I_MODULE", "S-5925-I-00", "S5925I_IN", "XX03-5925-I", 1627},
    {BRAND_XX06, "3925_MODULE", "S3925-00", "HB3925_IN", "VA06-3925", 1194},
    {BRAND_XX05, "O2925_MODULE", "O2925-00", "TVL2925_IN", "TVL-2925", 1194},
    {BRAND_QARL, "I3025_I_MODULE", "I-3025-I-00", "I5925I_IN", "QARD-3025-I", 1194, "DI %d"},
};

// Starts from the shared digital input-card descriptor, built with the lower-half read request and
// 16 channels, then overrides only the per-model fields. Being constexpr, the whole descriptor is
// fixed at compile time.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital_card::InputCard(TMPL_SLOT_STATE_REQUEST(ScanAddReadSlotDi16), 16);
    f.restartNote = "Restart 2925";
    f.modelNumber = 3025;
    // Model number and scan tag are the same as in kr2925i; the read request and texts tell the
    // halves apart.
    f.scanTag = 2925;
    f.acceptedModels = kAcceptedCards;
    f.dialogName = "DLG_KR2925";
    f.helpId = 1134;
    f.menuCommand = 2951;
    f.nameId = 1193;
    f.iconBitmap = "KR2925_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2925 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2925, kKr2925)
