// kr2094i: the seven input lines of the module whose eight outputs kr2094o
// drives, read with one request per module.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2094, 1094, 5094, 3094, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2094I_MODULE", nullptr, "KR2094I_IN", nullptr, 1139},
    {BRAND_XX01, "1094I_MODULE", "1094-Inp00", "A1094I_IN", "XX01-1094 Input", 1139},
    {BRAND_XX03, "5094I_MODULE", "5094-I-00", "S5094I_IN", "XX03-5094-I", 1610},
    {BRAND_XX06, "S2094I_MODULE", "S3094-Inp00", "HB3094_IN", "VA06-3094 Input", 1139},
    {BRAND_XX05, "O2094I_MODULE", "O2094-Inp00", "TVL2094I_IN", "TVL-2094 Input", 1139},
    {BRAND_QARL, "I5094I_MODULE", "I5094-I-00", "I5094I_IN", "QARD-5094-I", 1139},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::WithQarlWatchdog<5094>(digital::InputFamily());
    f.restartNote = "Restart 2094";
    f.channelLimit = 7; // the module has seven lines, the record names eight
    f.barButtons = 8;
    f.namedChannels = 8;
    f.modelNumber = 2094;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.dialogName = "DLG_KR2094I";
    f.helpId = 1130;
    f.menuCommand = 2958;
    f.nameId = 1109;
    f.iconBitmap = "KR2094I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2094i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2094i, kKr2094i)
