// kr2634o: the sixteen digital outputs of a 24K module, written as one word.
#include "families/series24k/output_module.h"

namespace {

constexpr int kAcceptedModels[] = {2634, 1634, 24034, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5634_O_MODULE", "S2634-O-00", "S5634O_IN", "XX03-5634-O", 1622},
    {BRAND_QARL, "I24034_O_MODULE", "I24034-O-00", "I24034O_IN", "QARD-24034-O", 1168},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = series24k::OutputModule<24034>(16, TMPL_STATE_REQUEST(ScanAddWriteDoAt16));
    f.restartNote = "Restart 2634";
    f.scanTag = 2194;
    f.acceptedModels = kAcceptedModels;
    // The set-up sends the safe value as one byte: the dialog offers only
    // the lines that reach the module.
    f.watchdogBits = 8;
    f.dialogName = "DLG_KR2634O";
    f.helpId = 1231;
    f.menuCommand = 2953;
    f.iconBitmap = "KR2634O_ICO";
    f.brands = kBrands;
    return f;
}
constexpr tmpl::FamilyDesc kKr2634o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2634o, kKr2634o)
