// kr2071: fifteen digital outputs, written as one 16-bit value with "#AAT".
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace {

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2071_MODULE", nullptr, "KR2071_IN", nullptr, 1151},
    {BRAND_XX05, "O2071_MODULE", "O2071-00", "TVL2071_IN", "TVL-2071 Output", 1151},
};

// The module's own watchdog, under the default Brand only and whatever the
// model: it tells its time unit and takes all sixteen safe lines.
using enum tmpl::WatchdogArg;
constexpr tmpl::WatchdogStep kSixteenLinesOn[] = {
    tmpl::kArmPort,
    tmpl::kReadTimeUnit,
    tmpl::WatchdogCommand("~%02X21%02X%04X", {Time, Safe}, '!', 0, 0xFFFF),
};
constexpr tmpl::WatchdogStep kSixteenLinesOff[] = {tmpl::WatchdogCommand("~%02X20000000")};
constexpr tmpl::WatchdogSetup kSixteenLines{kSixteenLinesOn, kSixteenLinesOff};
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet{BRAND_DEFAULT}, tmpl::kAnyModel, &kSixteenLines},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::OutputFamily(15, TMPL_STATE_REQUEST(ScanAddWriteDoT16));
    f.restartNote = "Restart 2071";
    f.modelNumber = 2071;
    f.scanTag = 2152;
    // Any model of the series, and a module that names none.
    f.modelRule = {.modulus = 1000, .remainder = 71, .acceptsZero = true};
    f.modelTexts = tmpl::kTextsWithChecksumHint;
    f.stopOnWrongModel = false;
    f.requestRefusedText = 1179;
    f.numbering = tmpl::Numbering::AtOkOnly;
    f.namedChannels = 16;
    f.dialogName = "DLG_KR2071";
    f.helpId = 1170;
    f.registrationHelpId = 1140;
    f.watchdogButtonBrands = tmpl::BrandSet{BRAND_DEFAULT};
    f.menuCommand = 2974;
    f.nameId = 1121;
    f.iconBitmap = "KR2071_ICO";
    f.brands = kBrands;
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
constexpr tmpl::FamilyDesc kKr2071 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2071, kKr2071)
