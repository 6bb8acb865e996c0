// kr2943o: the 8-channel output card of card number 3043 in a controller's slot.
#include "families/slot3k/digital_card.h"

namespace {

// Card number 3043 is the only one accepted.
constexpr int kAcceptedCards[] = {3043, 0};
// Seven outputs under XX04: the last button goes, and its label with it.
constexpr int kSeventhIsLast[] = {IDC_CHBAR_FIRST + 7};

// The XX04 row adds three extra values, ending with kSeventhIsLast, which trims its bar to seven
// outputs. The description text is 1219 under XX03 and 1232 for every other brand.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2943O_MODULE", nullptr, "KR2943O_IN", nullptr, 1232},
    {BRAND_XX01, "1943O_MODULE", "1943-Out00", "A1943O_IN", "XX01-1943 Output", 1232},
    {BRAND_XX04, "ZELDO7_MODULE", "ZEL-DO7-00", "ZDO7_IN", "DE04 ZEL-DO7", 1232, nullptr, nullptr,
     -1, kSeventhIsLast},
    {BRAND_XX03, "S5943_O_MODULE", "S5943-O-00", "S5943O_IN", "XX03-5943-O", 1219},
    {BRAND_XX06, "S3943_MODULE", "S3943-Out00", "HB3943_IN", "VA06-3943 Output", 1232},
    {BRAND_XX05, "O2943_MODULE", "O2943-Out00", "TVL2943O_IN", "TVL-2943 Output", 1232},
    {BRAND_QARL, "I5943_O_MODULE", "I3043-O-00", "I5943O_IN", "QARD-3043-O", 1232},
};

constexpr tmpl::FamilyDesc Describe() {
    // Built from the shared 8-channel output-card descriptor with the plain write request. No
    // scanTag is set, so OutputCard's value stands.
    tmpl::FamilyDesc f = digital_card::OutputCard(TMPL_SLOT_STATE_REQUEST(ScanAddWriteSlotDo), 8);
    f.restartNote = "Restart 2943";
    f.modelNumber = 3043;
    f.acceptedModels = kAcceptedCards;
    f.dialogName = "DLG_KR2943O";
    f.helpId = 1139;
    f.menuCommand = 2957;
    f.nameId = 1218;
    f.iconBitmap = "KR2943O_ICO";
    f.brands = kBrands;
    return f;
}
// A constexpr copy built from Describe, exported below as Kr2943o.
constexpr tmpl::FamilyDesc kKr2943o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2943o, kKr2943o)
