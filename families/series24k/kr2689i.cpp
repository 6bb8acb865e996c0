// kr2689i: the eight input lines of the 24K module whose outputs kr2689o
// drives, with the module's own watchdog under QARL.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2089, 1089, 24089, 3089, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2689I_MODULE", nullptr, "KR2689I_IN", nullptr, 1135},
    {BRAND_XX01, "1689I_MODULE", "1089-Inp00", "A1689I_IN", "XX01-1089 Input", 1135},
    {BRAND_XX03, "5689I_MODULE", "5089-I-00", "S5689I_IN", "XX03-5089-I", 1135},
    {BRAND_XX06, "S2689I_MODULE", "S3089-Inp00", "HB3089_IN", "VA06-3089 Input", 1135},
    {BRAND_XX05, "O2689I_MODULE", "O2089-Inp00", "TVL2689I_IN", "TVL-2089 Input", 1135},
    {BRAND_QARL, "I24089I_MODULE", "I24089-I-00", "I24089I_IN", "QARD-24089-I", 1135},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::WithQarlWatchdog<24089>(digital::InputFamily());
    // The keep-alive ends with the run, as the port's other modules' does.
    f.resetWatchdogAtStop = true;
    // The set-up's safe value replaces the output half's: the user sets it.
    f.watchdogBits = 2;
    f.watchdogButtonBrands = {BRAND_QARL};
    f.restartNote = "Restart 2689";
    f.namedChannels = 8;
    f.modelNumber = 24089;
    f.scanTag = 2689;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.dialogName = "DLG_KR2689I";
    f.helpId = 1195;
    f.menuCommand = 2958;
    f.nameId = 1133;
    f.iconBitmap = "KR2689I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2689i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2689i, kKr2689i)
