// kr2645i: the eight input lines of the 24K module whose outputs kr2645o
// drives, with the module's own watchdog under QARL.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2045, 1045, 24045, 3045, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2645I_MODULE", nullptr, "KR2645I_IN", nullptr, 1189},
    {BRAND_XX01, "1645I_MODULE", "1045-Inp00", "A1645I_IN", "XX01-1045 Input", 1189},
    {BRAND_XX03, "5645I_MODULE", "5045-I-00", "S5645I_IN", "XX03-5045-I", 1189},
    {BRAND_XX06, "S2645I_MODULE", "S3045-Inp00", "HB3045_IN", "VA06-3045 Input", 1189},
    {BRAND_XX05, "O2645I_MODULE", "O2045-Inp00", "TVL2645I_IN", "TVL-2045 Input", 1189},
    {BRAND_QARL, "I24045I_MODULE", "I24045-I-00", "I24045I_IN", "QARD-24045-I", 1189},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::WithQarlWatchdog<24045>(digital::InputFamily());
    // The keep-alive ends with the run, as the port's other modules' does.
    f.resetWatchdogAtStop = true;
    // The set-up's safe value replaces the output half's: the user sets it.
    f.watchdogBits = 2;
    f.watchdogButtonBrands = {BRAND_QARL};
    f.restartNote = "Restart 2645";
    f.namedChannels = 8;
    f.modelNumber = 24045;
    f.scanTag = 2645;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.dialogName = "DLG_KR2645I";
    f.helpId = 1195;
    f.menuCommand = 2956;
    f.nameId = 1188;
    f.iconBitmap = "KR2645I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2645i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2645i, kKr2645i)
