// kr2028i: the eight inputs of the relay module whose relays kr2028 drives.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

// Only model 5028 is accepted, which goes with the single QARL Brand row below.
constexpr int kAcceptedModels[] = {5028};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_QARL, "I5028I_MODULE", "I5028 Inp00", "I5028I_IN", "QARD-5028 Input", 2004},
};

constexpr tmpl::FamilyDesc Describe() {
    // A plain input family rather than a word read, so a silent module stops and the lines keep
    // the name "DI %d".
    tmpl::FamilyDesc f = digital::InputFamily();
    // The restart note and model number are those of kr2028, as both families address the one
    // relay module.
    f.restartNote = "Restart 2028";
    f.namedChannels = 8;
    f.modelNumber = 2028;
    f.acceptedModels = kAcceptedModels;
    f.modelTexts = tmpl::kTextsWithChecksumHint;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.dialogName = "DLG_KR2028I";
    f.helpId = 1180;
    f.menuCommand = 2990;
    f.iconBitmap = "KR2028I_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2028i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2028i, kKr2028i)
