// kr2022: sixteen input lines, read as one word.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// Models a module may answer with; 2022, the family's own modelNumber, comes first.
constexpr int kAcceptedModels[] = {2022, 1022, 5022, 3022, 0};

// Only the QARL row gives a seventh value, "DI %d", the channel name InputFamily uses before
// WordReadFamily replaces it with "Vin %d".
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2022_MODULE", nullptr, "KR2022_IN", nullptr, 1149},
    {BRAND_XX01, "1022_MODULE", "1022-00", "A1022_IN", "XX01-1022", 1149},
    {BRAND_XX03, "5022_I_MODULE", "S-5022-I-00", "S5022I_IN", "XX03-5022-I", 1609},
    {BRAND_XX06, "3022_MODULE", "S3022-00", "HB3022_IN", "VA06-3022", 1149},
    {BRAND_XX05, "O2022_MODULE", "O2022-00", "TVL2022_IN", "TVL-2022", 1149},
    {BRAND_QARL, "I5022_I_MODULE", "I-5022-I-00", "I5022I_IN", "QARD-5022-I", 1149, "DI %d"},
};

constexpr tmpl::FamilyDesc Describe() {
    // The word read fills 16 state bits, but InputFamily leaves channels at 8, so the count is
    // raised to 16 just below to match.
    tmpl::FamilyDesc f = digital::WordReadFamily(TMPL_STATE_REQUEST(ScanAddReadDi16), 16);
    f.restartNote = "Restart 2022";
    f.channels = 16;
    f.modelNumber = 2022;
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2022";
    f.helpId = 1160;
    f.menuCommand = 2972;
    f.nameId = 1119;
    f.iconBitmap = "KR2022_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2022 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2022, kKr2022)
