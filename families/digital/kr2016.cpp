// kr2016: seven digital outputs.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

// Models a module may answer with when its kind is checked; the family's own number, 2016, comes
// first.
constexpr int kAcceptedModels[] = {2016, 1016, 5016, 3016, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5016O_MODULE", "S5016O-00", "S5016O_IN", "XX03-5016-O", 1619},
    {BRAND_XX06, "S3016_MODULE", "S3016-00", "HB3016_IN", "VA06-3016 Output", 1158},
    {BRAND_QARL, "I5016O_MODULE", "I5016O-00", "I5016O_IN", "QARD-5016-O", 1158},
};

// The module's own watchdog: model 2016 tells its time unit, models 5016 and
// 3016 keep the outputs they are given as the safe value.
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet::All(), 2016, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 5016, &tmpl::kWatchdogSetupB},
    {tmpl::BrandSet::All(), 3016, &tmpl::kWatchdogSetupB},
};

// Starts from the shared output variant and changes only this family's own values; copyBox goes
// back to LeftAlone from the ShowsOwnName that OutputFamily sets.
constexpr tmpl::FamilyDesc Describe() {
    // Seven lines: OutputFamily sets the channel count, the state bits and the watchdog bits all
    // to 7 from this one argument.
    tmpl::FamilyDesc f = digital::OutputFamily(7, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2016";
    f.modelNumber = 2016;
    f.acceptedModels = kAcceptedModels;
    // The names and both ranges cover the same seven lines as the channel count.
    f.namedChannels = 7;
    f.nameRange = 7;
    f.fieldRange = 7;
    f.dialogName = "DLG_KR2016O";
    f.helpId = 1215;
    f.copyBox = tmpl::CopyBox::LeftAlone;
    f.menuCommand = 2981;
    f.iconBitmap = "KR2016O_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2016 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2016, kKr2016)
