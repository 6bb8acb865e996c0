// kr2696: eight input lines of a 24K module, the byte at reply position 1.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// 24096 is the modelNumber. As in kr2667, the scan tag 2696 is not in this list.
constexpr int kAcceptedModels[] = {24096, 1696, 5696, 3696, 0};

// Every row carries 1136, including XX03, unlike kr2667. Only QARL adds "DI %d".
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2696_MODULE", nullptr, "KR2696_IN", nullptr, 1136},
    {BRAND_XX01, "1696_MODULE", "1696-00", "A1696_IN", "XX01-1696", 1136},
    {BRAND_XX04, "ZELDI8_MODULE", "ZEL-DI8-00", "ZDI8_IN", "DE04 ZEL-DI8", 1136},
    {BRAND_XX03, "S5696I_MODULE", "S5696I-00", "S5696I_IN", "XX03-5696", 1136},
    {BRAND_XX06, "S3696_MODULE", "S3696-00", "HB3696_IN", "VA06-3696", 1136},
    {BRAND_XX05, "O2696_MODULE", "O2696-00", "TVL2696_IN", "TVL-2696", 1136},
    {BRAND_QARL, "I24096I_MODULE", "I24096I-00", "I24096I_IN", "QARD-24096", 1136, "DI %d"},
};

// Sets namedChannels to 16 but keeps InputFamily()'s channels and stateBits. ScanAddReadDiAt1
// reads one byte at reply position 1.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2696";
    f.namedChannels = 16;
    f.modelNumber = 24096;
    f.scanTag = 2696;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt1);
    f.defaultChannelName = "Vin %d";
    f.dialogName = "DLG_KR2696I";
    f.helpId = 1200;
    f.menuCommand = 2960;
    f.nameId = 1115;
    f.iconBitmap = "KR2696_ICO";
    f.brands = kBrands;
    return f;
}
// Evaluated at compile time.
constexpr tmpl::FamilyDesc kKr2696 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2696, kKr2696)
