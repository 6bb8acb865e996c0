// kr2052i: the four inputs of the relay module whose relays kr2052o drives.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2052, 5052};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2052I_MODULE", nullptr, "KR2052I_IN", nullptr, 1142},
    {BRAND_XX03, "5052I_MODULE", "5052-Inp00", "S5052I_IN", "XX03-5052 Input", 1602},
    {BRAND_XX06, "S3052I_MODULE", "S3052Inp00", "HB3052_IN", "VA06-3052 Input", 1142},
    {BRAND_XX05, "O2052I_MODULE", "O2052Inp00", "TVL2052I_IN", "TVL-2052 Input", 1142},
    {BRAND_QARL, "I5052I_MODULE", "I5052-Inp00", "I5052I_IN", "QARD-5052 Input", 1142},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2052";
    f.channels = 4;
    f.barButtons = 8;
    f.namedChannels = 4;
    f.modelNumber = 2052;
    f.acceptedModels = kAcceptedModels;
    f.modelTexts = tmpl::kTextsWithChecksumHint;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.dialogName = "DLG_KR2052I";
    f.helpId = 1140;
    f.menuCommand = 2961;
    f.nameId = 1112;
    f.iconBitmap = "KR2052I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2052i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2052i, kKr2052i)
