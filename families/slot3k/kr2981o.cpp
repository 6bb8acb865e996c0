// kr2981o: the 8-channel output card in a controller's slot.
#include "families/slot3k/digital_card.h"

namespace {

// Card number 3081 is the only one accepted.
constexpr int kAcceptedCards[] = {3081, 0};
// Seven outputs under XX04: the last button goes, and its label with it.
constexpr int kSeventhIsLast[] = {IDC_CHBAR_FIRST + 7};

// As in kr2943o, the XX04 row trims the bar with kSeventhIsLast. The description text is 1184
// under XX03 and 1188 for every other brand.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2981O_MODULE", nullptr, "KR2981O_IN", nullptr, 1188},
    {BRAND_XX01, "1981O_MODULE", "1981-Out00", "A1981O_IN", "XX01-1981 Output", 1188},
    {BRAND_XX04, "ZELDO7_MODULE", "ZEL-DO7-00", "ZDO7_IN", "DE04 ZEL-DO7", 1188, nullptr, nullptr,
     -1, kSeventhIsLast},
    {BRAND_XX03, "S5981_O_MODULE", "S5981-O-00", "S5981O_IN", "XX03-5981-O", 1184},
    {BRAND_XX06, "S3981_MODULE", "S3981-Out00", "HB3981_IN", "VA06-3981 Output", 1188},
    {BRAND_XX05, "O2981_MODULE", "O2981-Out00", "TVL2981O_IN", "TVL-2981 Output", 1188},
    {BRAND_QARL, "I5981_O_MODULE", "I3081-O-00", "I5981O_IN", "QARD-3081-O", 1188},
};

constexpr tmpl::FamilyDesc Describe() {
    // The same write request and channel count as kr2939o and kr2943o. No scanTag is set, so
    // OutputCard's value stands.
    tmpl::FamilyDesc f = digital_card::OutputCard(TMPL_SLOT_STATE_REQUEST(ScanAddWriteSlotDo), 8);
    f.restartNote = "Restart 2981";
    f.modelNumber = 3081;
    f.acceptedModels = kAcceptedCards;
    f.dialogName = "DLG_KR2981O";
    f.helpId = 1133;
    f.menuCommand = 2950;
    f.nameId = 1183;
    f.iconBitmap = "KR2981O_ICO";
    f.brands = kBrands;
    return f;
}
// A constexpr copy built from Describe.
constexpr tmpl::FamilyDesc kKr2981o = Describe();

} // namespace

// Exports the family's entry points under the name Kr2981o, bound to kKr2981o.
TMPL_ENTRY_POINTS(Kr2981o, kKr2981o)
