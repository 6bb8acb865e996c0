// kr2045i: the eight input lines of the module whose outputs kr2045o
// drives, read with one request per module.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2045, 1045, 5045, 3045, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2045I_MODULE", nullptr, "KR2045I_IN", nullptr, 1180},
    {BRAND_XX01, "1045I_MODULE", "1045-Inp00", "A1045I_IN", "XX01-1045 Input", 1180},
    {BRAND_XX03, "5045I_MODULE", "5045-I-00", "S5045I_IN", "XX03-5045-I", 1623},
    {BRAND_XX06, "S2045I_MODULE", "S3045-Inp00", "HB3045_IN", "VA06-3045 Input", 1180},
    {BRAND_XX05, "O2045I_MODULE", "O2045-Inp00", "TVL2045I_IN", "TVL-2045 Input", 1180},
    {BRAND_QARL, "I5045I_MODULE", "I5045-I-00", "I5045I_IN", "QARD-5045-I", 1180},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::WithQarlWatchdog<5045>(digital::InputFamily());
    f.restartNote = "Restart 2045";
    f.channelLimit = 7; // one line fewer than the dialog's channel buttons
    f.barButtons = 8;
    f.namedChannels = 8;
    f.modelNumber = 2045;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.dialogName = "DLG_KR2045I";
    f.helpId = 1137;
    f.menuCommand = 2996;
    f.nameId = 1164;
    f.iconBitmap = "KR2045I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2045i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2045i, kKr2045i)
