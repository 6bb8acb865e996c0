// kr2667: eight isolated input lines of a 24K module, the byte at reply
// position 1.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// 24067 is the modelNumber. Unlike the 16-line families, this list does not contain the scan tag
// 2667.
constexpr int kAcceptedModels[] = {24067, 1667, 5667, 3667, 0};

// Adds an XX04 row. XX03 carries 1623 where every other row carries 1169, and the QARL row alone
// adds "DI %d".
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2667_MODULE", nullptr, "KR2667_IN", nullptr, 1169},
    {BRAND_XX01, "1667_MODULE", "1667-00", "A1667_IN", "XX01-1667", 1169},
    {BRAND_XX04, "ZELDI8_MODULE", "ZEL-DI8-00", "ZDI8_IN", "DE04 ZEL-DI8", 1169},
    {BRAND_XX03, "S5667I_MODULE", "S5667I-00", "S5667I_IN", "XX03-5667", 1623},
    {BRAND_XX06, "S3667_MODULE", "S3667-00", "HB3667_IN", "VA06-3667", 1169},
    {BRAND_XX05, "O2667_MODULE", "O2667-00", "TVL2667_IN", "TVL-2667", 1169},
    {BRAND_QARL, "I24067I_MODULE", "I24067I-00", "I5667I_IN", "QARD-24067", 1169, "DI %d"},
};

// Sets namedChannels to 16 but leaves channels and stateBits as InputFamily() gives them.
// ScanAddReadDiAt1 takes the byte at reply position 1 rather than a 16-bit word.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2667";
    f.namedChannels = 16;
    f.modelNumber = 24067;
    f.scanTag = 2667;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt1);
    f.defaultChannelName = "Vin %d";
    f.dialogName = "DLG_KR2667";
    f.helpId = 1200;
    f.menuCommand = 2952;
    f.nameId = 1164;
    f.iconBitmap = "KR2667_ICO";
    f.brands = kBrands;
    return f;
}
// Evaluated at compile time.
constexpr tmpl::FamilyDesc kKr2667 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2667, kKr2667)
