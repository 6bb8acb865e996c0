// kr2089: fifteen input lines, read as one word; its module reports 1022.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// A module that answers with model 1022 is taken as well as one that answers 2089.
constexpr int kAcceptedModels[] = {2089, 1022, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2089_MODULE", nullptr, "KR2089_IN", nullptr, 1150},
    {BRAND_XX05, "O2089_MODULE", "O2089-00", "TVL2089_IN", "TVL-2089", 1150},
};

constexpr tmpl::FamilyDesc Describe() {
    // The family is built for a 16-line word read, and the settings below narrow what the dialog
    // offers.
    tmpl::FamilyDesc f = digital::WordReadFamily(TMPL_STATE_REQUEST(ScanAddReadDi16), 16);
    f.restartNote = "Restart 2089";
    f.channels = 15; // the dialog's sixteenth button stays unavailable
    // Sixteen channel names are kept even though only fifteen channels are in use.
    f.namedChannels = 16;
    f.modelNumber = 2089;
    f.acceptedModels = kAcceptedModels;
    f.dialogName = "DLG_KR2089";
    f.helpId = 1165;
    f.menuCommand = 2973;
    f.nameId = 1120;
    f.iconBitmap = "KR2089_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2089 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2089, kKr2089)
