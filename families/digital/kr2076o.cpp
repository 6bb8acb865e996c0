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
    return f;
}
constexpr tmpl::FamilyDesc kKr2076o = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2076o, kKr2076o)
