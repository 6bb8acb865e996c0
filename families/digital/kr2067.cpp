// kr2067: eight isolated input lines, read as the byte at reply position 1.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// The accepted models are the family's 2067 and its 1067, 5067 and 3067 variants, followed by 0.
constexpr int kAcceptedModels[] = {2067, 1067, 5067, 3067, 0};

// There is one row per brand, and only the XX03 row uses 1618 rather than 1141 in the sixth
// column. The QARL row alone carries a seventh value, the format string "DI %d".
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2067_MODULE", nullptr, "KR2067_IN", nullptr, 1141},
    {BRAND_XX01, "1067_MODULE", "1067-00", "A1067_IN", "XX01-1067", 1141},
    {BRAND_XX04, "ZELDI8_MODULE", "ZEL-DI8-00", "ZDI8_IN", "DE04 ZEL-DI8", 1141},
    {BRAND_XX03, "S5067I_MODULE", "S5067I-00", "S5067I_IN", "XX03-5067", 1618},
    {BRAND_XX06, "S3067_MODULE", "S3067-00", "HB3067_IN", "VA06-3067", 1141},
    {BRAND_XX05, "O2067_MODULE", "O2067-00", "TVL2067_IN", "TVL-2067", 1141},
    {BRAND_QARL, "I5067I_MODULE", "I5067I-00", "I5067I_IN", "QARD-5067", 1141, "DI %d"},
};

constexpr tmpl::FamilyDesc Describe() {
    // WordReadFamily takes the ScanAddReadDiAt1 request and 8; the header says the eight lines
    // come as the byte at reply position 1.
    tmpl::FamilyDesc f = digital::WordReadFamily(TMPL_STATE_REQUEST(ScanAddReadDiAt1), 8);
    f.restartNote = "Restart 2067";
    // Sixteen channel names are kept, although the family is built with 8.
    f.namedChannels = 16;
    f.modelNumber = 2067;
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2067";
    f.helpId = 1135;
    f.menuCommand = 2960;
    f.nameId = 1111;
    f.iconBitmap = "KR2067_ICO";
    f.brands = kBrands;
    return f;
}
// The descriptor is evaluated at compile time and handed to TMPL_ENTRY_POINTS below.
constexpr tmpl::FamilyDesc kKr2067 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2067, kKr2067)
