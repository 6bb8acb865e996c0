// kr2613: sixteen input lines of a 24K module, read as one word.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// Holds the scan tag 2613 and the model number 24013 set below, along with three other numbers and
// a 0.
constexpr int kAcceptedModels[] = {2613, 1613, 5613, 24013, 0};

// One row per brand. Only the DEFAULT row leaves two text fields null, and only the QARL row adds
// a channel-name format, "DI %d", beside the family's "Vin %d".
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2613_MODULE", nullptr, "KR2613_IN", nullptr, 2007},
    {BRAND_XX01, "1613_MODULE", "1613-00", "A1613_IN", "XX01-1613", 2007},
    {BRAND_XX03, "5613_I_MODULE", "S-5613-I-00", "S5613I_IN", "XX03-5613-I", 2006},
    {BRAND_XX06, "3613_MODULE", "S3613-00", "HB3613_IN", "VA06-3613", 2007},
    {BRAND_XX05, "O2613_MODULE", "O2613-00", "TVL2613_IN", "TVL-2613", 2007},
    {BRAND_QARL, "I24013_I_MODULE", "I-24013-I-00", "I24013I_IN", "QARD-24013-I", 2007, "DI %d"},
};

// Starts from the shared digital input family and overrides it. channels and stateBits stay at 16
// to match the 16-bit read of ScanAddReadDi16.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2613";
    f.channels = 16;
    f.modelNumber = 24013;
    f.scanTag = 2613;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDi16);
    f.stateBits = 16;
    f.defaultChannelName = "Vin %d";
    f.dialogName = "DLG_KR2613";
    f.helpId = 1132;
    f.menuCommand = 2951;
    f.nameId = 2005;
    f.iconBitmap = "KR2613_ICO";
    f.brands = kBrands;
    return f;
}
// Evaluated at compile time, because Describe and every table it points to are constexpr.
constexpr tmpl::FamilyDesc kKr2613 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2613, kKr2613)
