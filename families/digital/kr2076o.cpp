// kr2076o: thirteen digital outputs, written as one 16-bit value.
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2076, 1076, 5076, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5076_O_MODULE", "S5076-O-00", "S5076O_IN", "XX03-5076-O", 1616},
    // The class name is the default name's text, as worksheets store it.
    {BRAND_QARL, "I5076-O-00", "I5076-O-00", "I5076O_IN", "QARD-5076-O", 1156},
};

// The module's own watchdog: model 2076 tells its time unit; model 5076 keeps
// the outputs it is given as the safe value, which the QARL variant takes as
// all thirteen lines.
namespace steps = tmpl::watchdog_steps;
using enum tmpl::WatchdogArg;
constexpr tmpl::WatchdogStep kThirteenLinesOn[] = {
    tmpl::WatchdogCommand("~%02X1"),
    tmpl::kArmPort,
    tmpl::WatchdogCommand("@%02X%04X", {Safe}, '>', 0, 0x1FFF),
    tmpl::WatchdogCommand("~%02X5S"),
    tmpl::WatchdogCommand("~%02X31%02X", {Time}),
};
constexpr tmpl::WatchdogSetup kThirteenLines{kThirteenLinesOn, steps::kBCOff};
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet::All(), 2076, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet{BRAND_QARL}, 5076, &kThirteenLines},
    {tmpl::BrandSet::All(), 5076, &tmpl::kWatchdogSetupB},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::OutputFamily(13, TMPL_STATE_REQUEST(ScanAddWriteDoAt16Kr2076o));
    f.restartNote = "Restart 2076";
    f.modelNumber = 2076;
    f.scanTag = 2194;
    f.acceptedModels = kAcceptedModels;
    f.numbering = tmpl::Numbering::AtOkOnly;
    f.namedChannels = 13;
    f.dialogName = "DLG_KR2076O";
    f.helpId = 1205;
    f.menuCommand = 2979;
    f.iconBitmap = "KR2076O_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2076o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2076o, kKr2076o)
