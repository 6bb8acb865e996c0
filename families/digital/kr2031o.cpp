// kr2031o: sixteen digital outputs, written as one 16-bit value.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2031, 1031, 5031, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5031_O_MODULE", "S5031-O-00", "S5031O_IN", "XX03-5031-O", 1617},
    {BRAND_QARL, "I5031_O_MODULE", "I5031-O-00", "I5031O_IN", "QARD-5031-O", 1157},
};

// A module takes 1 to 16 inputs: the record has no room for more.
// The module's own watchdog: model 2031 tells its time unit, model 5031 keeps
// the outputs it is given as the safe value.
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet::All(), 2031, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 5031, &tmpl::kWatchdogSetupB},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::OutputFamily(16, TMPL_STATE_REQUEST(ScanAddWriteDoAt16));
    f.restartNote = "Restart 2031";
    f.modelNumber = 2031;
    f.scanTag = 2194;
    f.acceptedModels = kAcceptedModels;
    f.numbering = tmpl::Numbering::AtOkOnly;
    f.namedChannels = 16;
    f.dialogName = "DLG_KR2031O";
    f.helpId = 1210;
    f.menuCommand = 2980;
    f.iconBitmap = "KR2031O_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2031o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2031o, kKr2031o)
