// kr2019: 8-channel voltage and current input with one input range for the
// whole module.
#include "families/analog/input_type.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "platform/dialog.h"

#include <cstdio>

namespace {

#pragma pack(push, 1)
// Unlike kr2007, Range stores the module's own type code, so Configure sends it unchanged.
struct Kr2019Fields {
    int32_t Range; // the module's own input type code, 8..13
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<Kr2019Fields>;

constexpr auto kFieldTable =
    tmpl::StandardFieldTable<Settings>(std::array{TMPL_FAMILY_FIELD(Settings, Range, "int")});
// These asserts pin the layout: 1576 bytes, Range at 392, and the standard fields after it.
// Changing the family field fails the build.
static_assert(sizeof(Settings) == 1576);
static_assert(tmpl::FieldOffset(kFieldTable, "Range") == 392);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {396, 400, 432, 488, 1512}));

constexpr int kModuleChannels = 8;
constexpr int IDC_RANGE = 1054;
constexpr int kHardwareControls[] = {IDC_RANGE};

// The module's input type codes 8..13; a range sets the unit of all channels.
constexpr tmpl::ListChoice kRanges[] = {
    {8, "+/- 10 V", "V"},     {9, "+/- 5 V", "V"},      {10, "+/- 1 V", "V"},
    {11, "+/- 500 mV", "mV"}, {12, "+/- 150 mV", "mV"}, {13, "+/- 20 mA", "mA"},
};
// Binds the list to Range by code. A choice sets the unit of all eight channels through
// unitChannels; for example, "+/- 20 mA" makes every unit mA.
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RANGE,
     .field = TMPL_LIST_FIELD(Settings, Family.Range),
     .choices = kRanges,
     .unitChannels = kModuleChannels},
};

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    // The default is code 8, the first row of kRanges.
    tmpl::SettingsOf<Settings>(settings).Family.Range = kRanges[0].code;
}

// Reads a byte with "$AA6". When byte 3 of the reply is already 0xFF, nothing is written; any
// other value, such as 0x0F, leads to "$AA5FF". Both commands wait 7000 ms, and a failure returns
// 0.
int EnableAllChannels(const tmpl::StartContext& start) {
    const int address = tmpl::View(start.family, start.module).Module_Address();
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02X6", address);
    if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 7000))
        return 0;
    if (tmpl::ReplyByteAt(buffer, 3) == 0xFF)
        return 1;
    tmpl::FormatCommand(buffer, "$%02X5FF", address);
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 7000);
}

int Configure(const tmpl::StartContext& start) {
    // The input type is set first. Because && stops at the first failure, channels are not enabled
    // after a failed type write, and the 0 stops the start.
    return analog::ConfigureInputType(start,
                                      tmpl::SettingsOf<Settings>(start.settings).Family.Range) &&
           EnableAllChannels(start);
}

constexpr int kAcceptedModels[] = {2019, 1019, 5019, 3019, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2019_MODULE", nullptr, "KR2019_IN", nullptr, 1136},
    {BRAND_XX01, "1019_MODULE", "1019-00", "B9019_IN", "XX01-1019", 1136},
    {BRAND_XX04, "ZELV8_MODULE", "ZEL-V8-00", "ZELV8_IN", "DE04 ZEL-V8", 1136},
    {BRAND_XX03, "S5019-I_MODULE", "S5019-I-00", "S5019I_IN", "XX03 5019-I", 1603},
    {BRAND_QARL, "I5019-I_MODULE", "I5019-I-00", "I5019I_IN", "QARD 5019-I", 1136},
    {BRAND_XX05, "O2019_MODULE", "O2019-00", "TVL2019_IN", "TVL 2019", 1136},
    {BRAND_XX06, "S3019_MODULE", "S3019-00", "HB3019_IN", "VA06-3019", 1136},
};

// Unlike kr2007, a module that does not answer leads to asking whether to start, and the model
// texts are chosen by sign.
const tmpl::FamilyDesc kKr2019{
    .restartNote = "Restart 2019",
    .kind = tmpl::FamilyKind::Input,
    .channels = kModuleChannels,
    .modelNumber = 2019,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::AskToStart,
    .modelTexts = tmpl::kTextsBySign,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .defaultChannelName = "Vin %d",
    .defaultUnit = "V",
    .dialogName = "DLG_KR2019",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = 1115,
    .menuCommand = 2954,
    .nameId = 1106,
    .iconBitmap = "KR2019_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults, .configure = Configure},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2019, kKr2019)
