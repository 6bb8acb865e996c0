// kr2028: eight relays; the QARL variant has three and takes them as one
// hexadecimal digit.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2028, 1028, 5028, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2028_MODULE", nullptr, "KR2028_IN", nullptr, 1148},
    // Three relays, taken as the low three bits of the digit: a new module
    // gets no more inputs (a stored one may have the eight the host was once
    // offered), three of the eight buttons, centred on the bar, and three
    // safe-value bits.
    {.brand = BRAND_QARL,
     .className = "5028_MODULE",
     .fixedName = "5028-00",
     .inputBitmap = "I5028_IN",
     .caption = "QAR-5028 Output",
     .descriptionId = 1148,
     .stateRequest = TMPL_STATE_REQUEST(ScanAddWriteDo4),
     .stateBits = 3,
     .shownButtons = {3, kCentreButtons},
     .watchdogBits = 3},
};

// The module's own watchdog: the QARL variant (model 5028) keeps the outputs
// it is given as the safe value; elsewhere models 2028 and 5028 tell their
// time unit.
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet{BRAND_QARL}, 5028, &tmpl::kWatchdogSetupB},
    {tmpl::BrandSet{BRAND_DEFAULT}, 2028, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet{BRAND_DEFAULT}, 5028, &tmpl::kWatchdogSetupA},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::OutputFamily(8, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2028";
    f.modelNumber = 2028;
    f.acceptedModels = kAcceptedModels;
    f.namedChannels = 8;
    f.dialogName = "DLG_KR2028";
    f.helpId = 1180;
    f.copyBox = tmpl::CopyBox::LeftAlone;
    f.menuCommand = 2971;
    f.nameId = 1118;
    f.iconBitmap = "KR2028_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2028 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2028, kKr2028)
