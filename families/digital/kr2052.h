// kr2052i and kr2052o: the four inputs and four relays of one relay module.
// kr2628i and kr2628o are the same families with the numbers of a 24K module,
// so they start from these descriptions.
#pragma once

#include "families/digital/digital_input.h"
#include "families/digital/digital_output.h"
#include "families/template/services.h"

namespace kr2052 {

// The inputs accept only 2052 and 5052, fewer models than the relays below.
inline constexpr int kInputModels[] = {2052, 5052};
inline constexpr int kOutputModels[] = {2052, 1052, 5052, 3052, 0};

// The input rows have no XX01 Brand, which the output rows have.
inline constexpr tmpl::BrandRow kInputBrands[] = {
    {BRAND_DEFAULT, "KR2052I_MODULE", nullptr, "KR2052I_IN", nullptr, 1142},
    {BRAND_XX03, "5052I_MODULE", "5052-Inp00", "S5052I_IN", "XX03-5052 Input", 1602},
    {BRAND_XX06, "S3052I_MODULE", "S3052Inp00", "HB3052_IN", "VA06-3052 Input", 1142},
    {BRAND_XX05, "O2052I_MODULE", "O2052Inp00", "TVL2052I_IN", "TVL-2052 Input", 1142},
    {BRAND_QARL, "I5052I_MODULE", "I5052-Inp00", "I5052I_IN", "QARD-5052 Input", 1142},
};

inline constexpr tmpl::BrandRow kOutputBrands[] = {
    {BRAND_DEFAULT, "KR2052O_MODULE", nullptr, "KR2052O_IN", nullptr, 1143},
    {BRAND_XX01, "1052O_MODULE", "1052-00", "A1052O_IN", "XX01-1052 Output", 1143},
    {BRAND_XX03, "S5052O_MODULE", "S5052O-00", "S5052O_IN", "XX03-5052 Output", 1601},
    {BRAND_XX06, "S3052O_MODULE", "S3052O-00", "HB3052_IN", "VA06-3052 Output", 1143},
    {BRAND_XX05, "O2052O_MODULE", "O2052-00", "TVL2052O_IN", "TVL-2052 Output", 1143},
    {BRAND_QARL, "I5052O_MODULE", "I5052O-00", "I5052O_IN", "QARD-5052 Output", 1143},
};

// The relays' own watchdog by Brand, whatever model answered (or none).
inline constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {tmpl::BrandSet{BRAND_DEFAULT}, tmpl::kAnyModel, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet{BRAND_XX03, BRAND_QARL}, tmpl::kAnyModel, &tmpl::kWatchdogSetupC},
};

// The input half: four lines read with one ScanAddReadDiAt3 request per module, while the dialog
// bar keeps eight buttons.
constexpr tmpl::FamilyDesc DescribeInput() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2052";
    f.channels = 4;
    f.barButtons = 8;
    f.namedChannels = 4;
    f.modelNumber = 2052;
    f.acceptedModels = kInputModels;
    // The same texts with the checksum hint that ChangeWritingFamily gives the relay half.
    f.modelTexts = tmpl::kTextsWithChecksumHint;
    f.stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3);
    f.dialogName = "DLG_KR2052I";
    f.helpId = 1140;
    f.menuCommand = 2961;
    f.nameId = 1112;
    f.iconBitmap = "KR2052I_ICO";
    f.brands = kInputBrands;
    return f;
}
// One inline definition, so kr2052i and any family that starts from it share the same description.
inline constexpr tmpl::FamilyDesc kInput = DescribeInput();

// Written only when a relay changes.
constexpr tmpl::FamilyDesc DescribeOutput() {
    // ChangeWritingFamily sets four channels, four state bits and four watchdog bits, asks about a
    // silent module, and writes only on change.
    tmpl::FamilyDesc f = digital::ChangeWritingFamily(4, TMPL_STATE_REQUEST(ScanAddWriteDo));
    f.restartNote = "Restart 2052";
    f.modelNumber = 2052;
    f.acceptedModels = kOutputModels;
    f.dialogName = "DLG_KR2052O";
    f.helpId = 1140;
    f.menuCommand = 2962;
    f.nameId = 1113;
    f.iconBitmap = "KR2052O_ICO";
    f.brands = kOutputBrands;
    // No row names XX01, XX05 or XX06, so under those Brands neither row of kModuleWatchdog
    // applies.
    f.moduleWatchdog = kModuleWatchdog;
    return f;
}
inline constexpr tmpl::FamilyDesc kOutput = DescribeOutput();

} // namespace kr2052
