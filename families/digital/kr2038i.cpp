// kr2038i: the alarm outputs of the thermistor module kr2038, read back as
// input lines with one request per module.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2038, 1038, 5038, 3038, 0};

// The name and description ids that go with this type's first registrations
// hold other types' texts; it has texts of its own (2025, 2026).
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2038R_MODULE", "KR2038R-00", "KR2038I_IN", nullptr, 2025},
    {BRAND_XX01, "1038R_MODULE", "1038-Inp00", "A1038I_IN", "XX01-1038 Input", 2025},
    {BRAND_XX03, "5038R_MODULE", "5038-I-00", "S5038I_IN", "XX03-5038-I", 2026},
    {BRAND_QARL, "I5038R_MODULE", "I5038-R-00", "I5038R_IN", "QARD-5038-I", 2025},
    {BRAND_XX05, "O2038R_MODULE", "O2038-Inp00", "TVL2038I_IN", "TVL-2038 Input", 2025},
    {BRAND_XX06, "S2038R_MODULE", "S3038-Inp00", "HB3038_IN", "VA06-3038 Input", 2025},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::WithQarlWatchdog<5038>(digital::InputFamily());
    f.restartNote = "Restart 2038";
    f.channelLimit = 7;
    f.namedChannels = 8;
    f.modelNumber = 2038;
    f.acceptedModels = kAcceptedModels;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDioAt3);
    f.defaultChannelName = "DO Read %d";
    f.dialogName = "DLG_KR2038I";
    f.helpId = 1090;
    f.menuCommand = 2995;
    f.iconBitmap = "KR2038I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2038i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2038i, kKr2038i)
