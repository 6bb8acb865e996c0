// kr2049i: fourteen input lines, read as a word under BRAND_QARL and as a
// byte under the other Brands, whose lines 8 to 13 then stay clear.
#include "families/digital/digital_input.h"
#include "families/template/services.h"

namespace {

constexpr int kAcceptedModels[] = {2049, 1049, 5049, 3049, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "5049I_MODULE", "5049-I-00", "S5049I_IN", "XX03-5049-I", 1615},
    {BRAND_XX06, "3049I_MODULE", "S3049-Inp00", "HB3049_IN", "VA06-3049-I", 1155},
    {BRAND_QARL, "5049-I-00", "I5049-I-00", "I5049I_IN", "QARD-5049-I", 1155},
};

int AddRequest(const tmpl::StartContext& start) {
    const tmpl::StandardView s = tmpl::View(start.family, start.module);
    uint32_t& state = tmpl::IoState(start.module);
    state = 0; // a byte read leaves the upper lines as they are
    int& handle = tmpl::Runtime(start.module).scanHandle;
    handle = Brand == BRAND_QARL
                 ? ScanAddReadDi16Kr2049i(s.Port.Port_Number, s.Module_Address(),
                                          reinterpret_cast<WORD*>(&state), start.checksum)
                 : ScanAddReadDiAt3(s.Port.Port_Number, s.Module_Address(),
                                    reinterpret_cast<BYTE*>(&state), start.checksum);
    return handle >= 0;
}

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2049";
    f.channels = 14;
    f.namedChannels = 14;
    f.fieldRange = 14;
    f.modelNumber = 2049;
    f.acceptedModels = kAcceptedModels;
    f.stateBits = 16;
    f.checksVersion = false;
    f.dialogName = "DLG_KR2049I";
    f.helpId = 1200;
    f.menuCommand = 2978;
    f.iconBitmap = "KR2049I_ICO";
    f.brands = kBrands;
    f.hooks.addRequests = AddRequest;
    return f;
}
constexpr tmpl::FamilyDesc kKr2049i = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2049i, kKr2049i)
