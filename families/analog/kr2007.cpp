// kr2007: 8-channel universal input with a type (voltage, current or
// thermocouple range) per channel. The settings keep a list index; the module
// speaks its own type codes.
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "platform/dialog.h"
#include "platform/resources.h"

#include <cstdio>
#include <cstring>

namespace {

#pragma pack(push, 1)
// Packed, so the type array lies exactly where the asserts below put it. Sixteen slots are stored,
// but the channel loops here visit only the first kModuleChannels.
struct Kr2007Fields {
    int32_t TC_Type[16]; // one type code per channel, 0..20
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<Kr2007Fields>;

constexpr auto kFieldTable =
    tmpl::StandardFieldTable<Settings>(std::array{TMPL_FAMILY_FIELD16(Settings, TC_Type, "int")});
// These asserts pin the stored layout: 1640 bytes, the type array at 392, and the standard fields
// after it at the listed offsets. Any change to Kr2007Fields that moves them fails the build.
static_assert(sizeof(Settings) == 1640);
static_assert(tmpl::FieldOffset(kFieldTable, "TC_Type[0..15]") == 392);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {456, 460, 496, 552, 1576}));

constexpr int kModuleChannels = 8;
constexpr int IDC_TYPE = 1053;
constexpr int kHardwareControls[] = {IDC_TYPE};
// The type names' string ids run up from here, one per row of kTypes and in the same order, so a
// list position equals a settings code.
constexpr int IDS_FIRST_TYPE = 1283;

struct TypeRow {
    const char* unit;
    int moduleCode;
};
constexpr const char* kDegrees = "\xB0"
                                 "C";
// Indexed by the settings code 0..20. Each row gives the unit a channel takes when that type is
// chosen and the code written to the module. Row 7 holds module code 0x08, so from there the index
// and the module code differ.
constexpr TypeRow kTypes[] = {
    {"mV", 0x00},     {"mV", 0x01},     {"mV", 0x02},     {"mV", 0x03},     {"V", 0x04},
    {"V", 0x05},      {"mA", 0x06},     {"V", 0x08},      {"V", 0x09},      {"mV", 0x0C},
    {kDegrees, 0x0E}, {kDegrees, 0x0F}, {kDegrees, 0x10}, {kDegrees, 0x11}, {kDegrees, 0x12},
    {kDegrees, 0x13}, {kDegrees, 0x14}, {kDegrees, 0x15}, {kDegrees, 0x16}, {kDegrees, 0x17},
    {kDegrees, 0x18},
};
constexpr int kTypeCount = std::size(kTypes);

// A settings code is known only when it indexes kTypes. The settings check, the list selection and
// the dialog command all rely on this bound.
bool KnownType(int code) {
    return code >= 0 && code < kTypeCount;
}

// The settings code of a type code the module reports.
int SettingsCodeOf(int moduleCode) {
    // Turns a reported module code back into a kTypes index. 0x08, 0x09 and 0x0C land on their own
    // rows. 0x0A, 0x0B and 0x0D land on rows 4, 3 and 6, whose codes are 0x04, 0x03 and 0x06.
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
        // Codes up to 0x06 equal their index. From 0x0E on, the index is four less: 0x0E gives 10
        // and 0x18 gives 20, matching the last row.
        return moduleCode <= 0x06 ? moduleCode : moduleCode - 4;
    }
}

// All sixteen slots start at settings code 0, the first row of kTypes.
void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    for (int32_t& type : tmpl::SettingsOf<Settings>(settings).Family.TC_Type)
        type = 0;
}

// Only channels set in Channel_Mask are checked, so unused channels may hold any value. A used
// channel with an unknown code refuses the settings by naming the TC_Type field.
const char* CheckSettings(const tmpl::FamilyDesc&, const void* settings) {
    const auto& s = *static_cast<const Settings*>(settings);
    for (int channel = 0; channel < kModuleChannels; ++channel)
        if ((s.Channel_Mask & (1u << channel)) && !KnownType(s.Family.TC_Type[channel]))
            return "TC_Type";
    return nullptr;
}

// Each used channel: read its type, write it when it differs.
int Configure(const tmpl::StartContext& start) {
    const Settings& s = tmpl::SettingsOf<Settings>(start.settings);
    // Unused channels are neither read nor written.
    for (int channel = 0; channel < kModuleChannels; ++channel) {
        if (!(s.Channel_Mask & (1u << channel)))
            continue;
        char buffer[40];
        // The reply to this read comes back in the same buffer, which the length and code check
        // below parse.
        tmpl::FormatCommand(buffer, "$%02X8C%01X", s.Module_Address, channel);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
            return 0;
        // "!AACnRtt": the module's code follows the channel.
        const int type = s.Family.TC_Type[channel];
        // A reply shorter than 8 characters carries no code, so the type is written anyway.
        // Example: a reply with 0x0E gives index 10, so a channel set to 10 is left alone.
        if (std::strlen(buffer) >= 8 && SettingsCodeOf(ParseHexByte(buffer + 6)) == type)
            continue;
        // Writes the chosen row's module code with a 7000 ms reply wait. Any failing command
        // returns 0 at once, and channels after it are not configured.
        tmpl::FormatCommand(buffer, "$%02X7C%01XR%02X", s.Module_Address, channel,
                            kTypes[type].moduleCode);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 7000))
            return 0;
    }
    return 1;
}

// The list is only emptied here; ShowChannel fills it for each channel shown.
void DialogInit(const tmpl::FamilyDesc&, HWND dialog, void*) {
    SendDlgItemMessage(dialog, IDC_TYPE, CB_RESETCONTENT, 0, 0);
}

// The list shows the type of the channel being shown.
void ShowChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
    // The list is rebuilt each time a channel is shown. One string per settings code keeps the
    // item index equal to the code.
    SendDlgItemMessage(dialog, IDC_TYPE, CB_RESETCONTENT, 0, 0);
    for (int code = 0; code < kTypeCount; ++code) {
        char text[64] = "";
        LoadString(LibraryInstance, IDS_FIRST_TYPE + code, text, sizeof text);
        SendDlgItemMessage(dialog, IDC_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    const int type = tmpl::SettingsOf<Settings>(work).Family.TC_Type[channel];
    // A stored code outside kTypes leaves no item selected rather than selecting past the list.
    if (KnownType(type))
        SendDlgItemMessage(dialog, IDC_TYPE, CB_SETCURSEL, type, 0);
}

// Handles only the type list. Its other notifications return true, marking them handled without
// touching the settings.
bool DialogCommand(const tmpl::FamilyDesc&, HWND dialog, void* work, int id, int code) {
    if (id != IDC_TYPE)
        return false;
    const unsigned channel = tmpl::CurrentChannel();
    const LRESULT type = SendDlgItemMessage(dialog, IDC_TYPE, CB_GETCURSEL, 0, 0);
    // Only a selection change on a valid channel with a selection inside kTypes goes on. A CB_ERR
    // result (no selection) is negative and fails KnownType.
    if (code != CBN_SELCHANGE || channel >= tmpl::kMaxChannels ||
        !KnownType(static_cast<int>(type)))
        return true;
    tmpl::SaveChannelFields(dialog, channel); // keeps what was typed for the channel
    Settings& s = tmpl::SettingsOf<Settings>(work);
    // Choosing a type also overwrites the channel's unit with that row's unit. The fields are then
    // shown again so the new unit appears.
    s.Family.TC_Type[channel] = static_cast<int>(type);
    std::snprintf(s.Unit[channel], sizeof s.Unit[channel], "%s", kTypes[type].unit);
    tmpl::ShowChannelFields(dialog, channel);
    return true;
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
    .helpId = 1123,
    .menuCommand = 2992,
    .nameId = 1134,
    .iconBitmap = "KR2007_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults,
              .checkSettings = CheckSettings,
              .configure = Configure,
              .dialogInit = DialogInit,
              .dialogCommand = DialogCommand,
              .showChannel = ShowChannel},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2007, kKr2007)
