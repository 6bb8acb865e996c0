// kr2058i: the four input lines of the module whose outputs kr2058o drives,
// read with one request per module.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// The module is accepted under model 2058 and its 1058 and 5058 variants, and the list ends with
// 0.
constexpr int kAcceptedModels[] = {2058, 1058, 5058, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "5058I_MODULE", "5058-I-00", "S5058I_IN", "XX03-5058-I", 1612},
    {BRAND_QARL, "I5058I_MODULE", "I5058-I-00", "I5058I_IN", "QARD-5058-I", 1153},
};

constexpr tmpl::FamilyDesc Describe() {
    // The watchdog setting for model 5058 is added onto the shared input family, and the
    // assignments below override whatever those builders chose.
    tmpl::FamilyDesc f = digital::WithQarlWatchdog<5058>(digital::InputFamily());
    f.restartNote = "Restart 2058";
    f.channels = 4;
    f.fieldRange = 4;
    f.namedChannels = 4;
    f.modelNumber = 2058;
    f.acceptedModels = kAcceptedModels;
    // The state is read with ScanAddReadDiAt3, the same request kr2069i uses for its four lines.
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.checksVersion = false;
    f.dialogName = "DLG_KR2058I";
    f.helpId = 1195;
    f.menuCommand = 2976;
    f.iconBitmap = "KR2058I_ICO";
    f.brands = kBrands;
    return f;
}
// Describe is constexpr, so the descriptor is built at compile time.
constexpr tmpl::FamilyDesc kKr2058i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2058i, kKr2058i)
