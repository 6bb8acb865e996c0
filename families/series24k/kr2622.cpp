// kr2622: sixteen input lines of a 24K module, read as one word.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// Lists 2622 and 24022, which are the scanTag and modelNumber below, with two other numbers and a
// 0.
constexpr int kAcceptedModels[] = {2622, 1022, 24022, 3022, 0};

// Every row except XX03 ends in 1131, while XX03 has 1609. The QARL row alone adds the "DI %d"
// format.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2622_MODULE", nullptr, "KR2622_IN", nullptr, 1131},
    {BRAND_XX01, "1022_MODULE", "1022-00", "A1022_IN", "XX01-1022", 1131},
    {BRAND_XX03, "5022_I_MODULE", "S-5022-I-00", "S5022I_IN", "XX03-5022-I", 1609},
    {BRAND_XX06, "3022_MODULE", "S3022-00", "HB3022_IN", "VA06-3022", 1131},
    {BRAND_XX05, "O2622_MODULE", "O2622-00", "TVL2622_IN", "TVL-2622", 1131},
    {BRAND_QARL, "I24022_I_MODULE", "I-24022-I-00", "I24022_IN", "QARD-24022-I", 1131, "DI %d"},
};

// Same shape as kr2613, with 24022 and its own dialog, help, menu and name ids. The 16-line read
// needs channels and stateBits both at 16.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2622";
    f.channels = 16;
    f.modelNumber = 24022;
    f.scanTag = 2622;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDi16);
    f.stateBits = 16;
    f.defaultChannelName = "Vin %d";
    f.dialogName = "DLG_KR2622";
    f.helpId = 1195;
    f.menuCommand = 2957;
    f.nameId = 1105;
    f.iconBitmap = "KR2622_ICO";
    f.brands = kBrands;
    return f;
}
// Built at compile time from the constexpr Describe.
constexpr tmpl::FamilyDesc kKr2622 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2622, kKr2622)
