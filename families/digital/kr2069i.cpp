// kr2069i: the four inputs of the relay module whose relays kr2069o drives.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// Only model 5069 is accepted, with no 2069 or other variant.
constexpr int kAcceptedModels[] = {5069};

// The module is registered under the QARL brand alone.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_QARL, "I5069I_MODULE", "I5069 Inp00", "I5069I_IN", "QARD-5069 Input", 2003},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2069";
    f.channels = 4;
    // Four channels are read, but the bar is given eight buttons.
    f.barButtons = 8;
    f.namedChannels = 4;
    f.modelNumber = 2069;
    f.acceptedModels = kAcceptedModels;
    // These model texts carry the checksum hint in place of the family default.
    f.modelTexts = tmpl::kTextsWithChecksumHint;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.dialogName = "DLG_KR2069I";
    f.helpId = 1230;
    f.menuCommand = 2963;
    f.iconBitmap = "KR2069I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2069i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2069i, kKr2069i)
