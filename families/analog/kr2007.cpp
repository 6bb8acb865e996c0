// kr2007: 8-channel universal input with a type (voltage, current or
// thermocouple range) per channel. The settings keep a list index; the module
// speaks its own type codes.
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "platform/dialog.h"

#include <cstdio>
#include <cstring>

namespace {

#pragma pack(push, 1)
struct Kr2007Fields {
    int32_t TC_Type[16]; // one type code per channel, 0..20
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<Kr2007Fields>;

constexpr auto kFieldTable =
    tmpl::StandardFieldTable<Settings>(std::array{TMPL_FAMILY_FIELD16(Settings, TC_Type, "int")});
static_assert(sizeof(Settings) == 1640);
static_assert(tmpl::FieldOffset(kFieldTable, "TC_Type[0..15]") == 392);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {456, 460, 496, 552, 1576}));

constexpr int kModuleChannels = 8;
constexpr int IDC_TYPE = 1053;
constexpr int kHardwareControls[] = {IDC_TYPE};
constexpr int IDS_FIRST_TYPE = 1283;

// The settings keep the list index; the module speaks its own type codes.
constexpr int kModuleCodes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0C, 0x0E,
                                0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
constexpr int kTypeCount = std::size(kModuleCodes);

// One list entry per type: its text from the string table, its unit.
constexpr std::array<tmpl::ListChoice, kTypeCount> TypeChoices() {
    constexpr const char* kDegrees = "\xB0"
                                     "C";
    constexpr const char* kUnits[] = {"mV", "mV", "mV", "mV", "V", "V", "mA", "V", "V", "mV"};
    std::array<tmpl::ListChoice, kTypeCount> choices{};
    for (int code = 0; code < kTypeCount; ++code)
        choices[code] = tmpl::ListChoice{code, nullptr, code < 10 ? kUnits[code] : kDegrees,
                                         IDS_FIRST_TYPE + code};
    return choices;
}
constexpr auto kTypes = TypeChoices();
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_TYPE,
     .field = TMPL_LIST_FIELD16(Settings, Family.TC_Type),
     .perChannel = true,
     .choices = kTypes},
};

// The settings code of a type code the module reports.
int SettingsCodeOf(int moduleCode) {
    switch (moduleCode) {
    case 0x08:
        return 7;
    case 0x09:
        return 8;
    case 0x0A:
        return 4;
    case 0x0B:
        return 3;
    case 0x0C:
        return 9;
    case 0x0D:
        return 6;
    default:
        return moduleCode <= 0x06 ? moduleCode : moduleCode - 4;
    }
}

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    for (int32_t& type : tmpl::SettingsOf<Settings>(settings).Family.TC_Type)
        type = 0;
}

// Each used channel: read its type, write it when it differs.
int Configure(const tmpl::StartContext& start) {
    const Settings& s = tmpl::SettingsOf<Settings>(start.settings);
    for (int channel = 0; channel < kModuleChannels; ++channel) {
        if (!(s.Channel_Mask & (1u << channel)))
            continue;
        char buffer[40];
        tmpl::FormatCommand(buffer, "$%02X8C%01X", s.Module_Address, channel);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
            return 0;
        // "!AACnRtt": the module's code follows the channel.
        const int type = s.Family.TC_Type[channel];
        const int reported = tmpl::ReplyByteAt(buffer, 6);
        if (reported >= 0 && SettingsCodeOf(reported) == type)
            continue;
        tmpl::FormatCommand(buffer, "$%02X7C%01XR%02X", s.Module_Address, channel,
                            kModuleCodes[type]);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 7000))
            return 0;
    }
    return 1;
}

constexpr int kAcceptedModels[] = {2007, 1007, 5007, 3007, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2007_MODULE", nullptr, "KR2007_IN", nullptr, 1152},
    {BRAND_XX01, "1007_MODULE", "1007-00", "B9007_IN", "XX01-1007", 1152},
    {BRAND_XX04, "ZVTH8_MODULE", "ZELVTH8-00", "ZVTH9_IN", "DE04 ZEL-VTH8", 1152},
    {BRAND_XX03, "S5007_I_MODULE", "S5007-I-00", "S5007I_IN", "XX03 S5007-I", 1621},
    {BRAND_QARL, "I5007_I_MODULE", "I5007-I-00", "I5007I_IN", "QARD I5007-I", 1152},
    {BRAND_XX05, "O2007_MODULE", "O2007-00", "TVL2007_IN", "TVL-2007", 1152},
    {BRAND_XX06, "S3007_MODULE", "S3007-00", "HB3007_IN", "VA06-3007", 1152},
};

const tmpl::FamilyDesc kKr2007{
    .restartNote = "Restart 2007",
    .kind = tmpl::FamilyKind::Input,
    .channels = kModuleChannels,
    .modelNumber = 2007,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::Stop,
    .modelTexts = tmpl::kTextsWithChecksumHint,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .defaultChannelName = "Vin %d",
    .defaultUnit = "mV",
    .dialogName = "DLG_KR2007",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = 1123,
    .menuCommand = 2992,
    .nameId = 1134,
    .iconBitmap = "KR2007_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults, .configure = Configure},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2007, kKr2007)
