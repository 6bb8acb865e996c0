// kr2061: four analog outputs behind one address. A channel is written when
// its input brought a value that differs from the last one sent and the
// module is due; the module's own watchdog keeps a safe value per channel.
#include "families/analog/analog_output.h"
#include "families/analog/input_type.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "platform/dialog.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

#pragma pack(push, 1)
// Packed stored layout of 504 bytes. Module_Address ends at 104, where the two-byte Channel_Mask
// starts; the two unused bytes then bring Output_Watchdog_On to 108. Bit n of Channel_Mask marks
// channel n as in use.
struct Settings {
    int32_t Version;
    char Channel_Name[4][24];
    int32_t Module_Address;
    WORD Channel_Mask;
    unsigned char unusedAfterMask[2];
    BOOL Output_Watchdog_On;      // the module's own watchdog
    int32_t Output_Watchdog_Time; // seconds, 2..13
    float Output_Watchdog_Value[4];
    ComPortConfig Port;
    unsigned char unusedAfterPort[4];
    MeasureParams Measure;
    char Unit[4][64];
    BOOL Copy_Channel_Name[4];
    int32_t Range;
    int32_t Slew_Rate;
};
#pragma pack(pop)

// Channel_Mask and the unused bytes get no row, so only the offsetof assert guards the mask. The
// watchdog fields are listed under names without the Output_ prefix, and the table holds 28 rows.
constexpr auto kFieldTable = tmpl::JoinRows(
    std::array{TMPL_FIELD(Settings, Version, "int"),
               TMPL_FIELD_ALL(Settings, Channel_Name, "string[24]"),
               TMPL_FIELD(Settings, Module_Address, "int"),
               TMPL_FIELD_AS(Settings, "Watchdog_On", Output_Watchdog_On, "BOOL", 1),
               TMPL_FIELD_AS(Settings, "Watchdog_Time", Output_Watchdog_Time, "int", 1),
               TMPL_FIELD_AS(Settings, "Watchdog_Value[0..3]", Output_Watchdog_Value, "float", 4)},
    tmpl::PortRows<Settings>(), tmpl::MeasureRows<Settings>(),
    std::array{TMPL_FIELD_ALL(Settings, Unit, "string[64]"),
               TMPL_FIELD_ALL(Settings, Copy_Channel_Name, "BOOL"),
               TMPL_FIELD(Settings, Range, "int"), TMPL_FIELD(Settings, Slew_Rate, "int")});
// Any layout change that moves a field stops the build. For example, Port_Number starts at 132
// because four watchdog floats fill offsets 116 to 131.
static_assert(sizeof(Settings) == 504);
static_assert(offsetof(Settings, Channel_Mask) == 104);
static_assert(tmpl::FieldOffset(kFieldTable, "Module_Address") == 100);
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_On") == 108);
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_Value[0..3]") == 116);
static_assert(tmpl::FieldOffset(kFieldTable, "Port_Number") == 132);
static_assert(tmpl::FieldOffset(kFieldTable, "Use_Global_Settings") == 168);
static_assert(tmpl::FieldOffset(kFieldTable, "Unit[0..3]") == 224);
static_assert(tmpl::FieldOffset(kFieldTable, "Copy_Channel_Name[0..3]") == 480);
static_assert(tmpl::FieldOffset(kFieldTable, "Range") == 496);
static_assert(tmpl::FieldOffset(kFieldTable, "Slew_Rate") == 500);
static_assert(tmpl::RowCount(kFieldTable) == 28);

constexpr int kChannels = 4;
// This wait is passed to each watchdog programming command; the per-connection commands under XX01
// wait 0 instead.
constexpr int kProgrammingWaitMs = 10;
constexpr int IDC_RANGE = 1054;
constexpr int IDC_SLEW_RATE = 1055;
constexpr int kHardwareControls[] = {IDC_RANGE, IDC_SLEW_RATE};
// The watchdog group, hidden under the Brands without its commands.
constexpr int kWatchdogGroup[] = {1060, 1151, 1062, 1170, 1171, 1172, 1174};

// Two views of one block: the writable one goes through SettingsOf, and the read-only one casts
// directly.
Settings& Of(void* settings) {
    return tmpl::SettingsOf<Settings>(settings);
}
const Settings& Of(const void* settings) {
    return *static_cast<const Settings*>(settings);
}

// Codes 0 and 1 are current ranges in mA, and codes 2 to 5 are voltage ranges in V. The labels
// come from the string ids.
constexpr tmpl::ListChoice kRanges[] = {
    {0, nullptr, "mA", 1241}, {1, nullptr, "mA", 1242}, {2, nullptr, "V", 1243},
    {3, nullptr, "V", 1244},  {4, nullptr, "V", 1245},  {5, nullptr, "V", 1246},
};
constexpr auto kVoltageSlewRates = analog::SlewRates<16, 1251>();
constexpr auto kCurrentSlewRates = analog::SlewRates<16, 1267>();

// The choice follows the range in the settings at hand. Codes below 2, the mA ranges, get the
// current slew rates, and all others get the voltage ones. The channel argument is ignored because
// one range serves all four channels.
tmpl::ListEntries SlewRatesFor(const tmpl::FamilyDesc&, const void* settings, int) {
    return {Of(settings).Range < 2 ? std::span(kCurrentSlewRates) : std::span(kVoltageSlewRates)};
}

// The slew list has no fixed choices. SlewRatesFor supplies them each time, so they follow the
// chosen range.
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RANGE,
     .field = TMPL_LIST_FIELD(Settings, Range),
     .choices = kRanges,
     .unitChannels = kChannels},
    {.control = IDC_SLEW_RATE,
     .field = TMPL_LIST_FIELD(Settings, Slew_Rate),
     .choicesFor = SlewRatesFor},
};

// A safe value as the module takes it: within the range, and within the
// +/-10 its watchdog codes span.
analog::OutputLimits SafeLimits(const Settings& s) {
    // Narrows the range limits to -10..10. A range of -15 to 15 would give -10 to 10, and a range
    // already inside that span stays as it is.
    const analog::OutputLimits range = analog::LimitsOfWideRange(s.Range);
    return {std::max(range.low, -10.0f), std::min(range.high, 10.0f)};
}
float SafeValue(const Settings& s, int channel) {
    return analog::Limited(s.Output_Watchdog_Value[channel], SafeLimits(s));
}

// New modules start with range 3 and the watchdog off with a 6 second time. Safe values are 0 and
// no channel name is copied.
void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    Settings& s = Of(settings);
    s.Output_Watchdog_On = 0;
    s.Output_Watchdog_Time = 6;
    for (int i = 0; i < kChannels; ++i) {
        s.Output_Watchdog_Value[i] = 0.0f;
        s.Copy_Channel_Name[i] = 0;
    }
    s.Range = 3;
    s.Slew_Rate = 0;
}

int Configure(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    // The slew rate is shifted left two bits and 0x40 is added when checksums are on, so slew 5
    // with checksum gives 20 | 64 = 0x54. The range code goes out offset by 0x30, so range 3 is
    // sent as 0x33.
    const int format = (s.Slew_Rate * 4 | (start.checksum ? 0x40 : 0)) & 0xFF;
    return analog::ConfigureOutput(start, s.Module_Address, 0x30 + s.Range, format);
}

// The watchdog codes: 2048 plus or minus 2047 per 10, 2048 for a channel not in use.
int SafeCode(const Settings& s, int channel) {
    // A channel whose mask bit is clear gets the midpoint code 2048.
    if (!(s.Channel_Mask & (1u << channel)))
        return 2048;
    const float value = SafeValue(s, channel);
    // SafeLimits caps the value at 10, so v is at most 2047 and the code stays in 1..4095, three
    // hex digits. For example, 5 gives v = 1023 and code 3071, while -10 gives code 1.
    const int v = static_cast<int>(std::fabs(value) / 10 * 2047) & 0x7FF;
    return value >= 0 ? 2048 + v : 2048 - v;
}

// With the watchdog off, a fixed command with only the address filled in is sent. When it is on,
// the keep-alive is armed first and then the module's time unit is read. A zero unit fails without
// sending anything; otherwise one command carries the time code and all four channel codes.
int WatchdogWithCodes(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    const int a = s.Module_Address;
    if (!s.Output_Watchdog_On)
        return analog::Command(start, '!', kProgrammingWaitMs, "~%02X2080800800800800", a);
    analog::ArmKeepAlive(start, s.Port.Port_Number, s.Output_Watchdog_Time);
    const int unitMs = analog::WatchdogTimeUnit(start, a);
    return unitMs &&
           analog::Command(start, '!', kProgrammingWaitMs, "~%02X21%02X%03X%03X%03X%03X", a,
                           tmpl::WatchdogTimeCode(s.Output_Watchdog_Time, unitMs), SafeCode(s, 0),
                           SafeCode(s, 1), SafeCode(s, 2), SafeCode(s, 3));
}

// What a channel keeps: its safe value while in use, else 0 within the limits.
float KeptValue(const void* settings, int channel) {
    // A channel not in use gets 0 pulled into the safe limits, so a range whose low limit is above
    // 0 yields that low limit instead.
    const Settings& s = Of(settings);
    return s.Channel_Mask & (1u << channel) ? SafeValue(s, channel)
                                            : analog::Limited(0.0f, SafeLimits(s));
}

int WatchdogKeptOutputs(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    // The module-wide watchdog switch and time apply to all four channels, and KeptValue is called
    // back for each channel's value.
    return analog::KeepSafeValues(start,
                                  {s.Module_Address, s.Port.Port_Number, s.Output_Watchdog_On,
                                   s.Output_Watchdog_Time, kChannels, "%+07.3f", KeptValue});
}

// The Brand decides the watchdog path. XX01 first sets each used channel's output form and stops
// at the first failed command. DEFAULT then writes codes, XX03 and QARL write kept values, and the
// remaining Brands, whose rows hide the watchdog group, finish with 1.
int AfterRequests(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    if (Brand == BRAND_XX01) {
        // Under XX01 each used channel is set to its output form first.
        const int inputs = std::min(tmpl::ChannelCount(start.family, start.module), kChannels);
        for (int k = 0; k < inputs; ++k)
            if (!analog::Command(start, '!', 0, "$%02X7C%1XR32", s.Module_Address,
                                 tmpl::ChannelOfConnection(s.Channel_Mask, k)))
                return 0;
    }
    // Cleared for every Brand before the branch, even for those that program no watchdog.
    tmpl::View(start.family, start.module).Measure.Watchdog_On = 0;
    if (Brand == BRAND_DEFAULT)
        return WatchdogWithCodes(start);
    if (Brand == BRAND_XX03 || Brand == BRAND_QARL)
        return WatchdogKeptOutputs(start);
    return 1;
}

// Clamps to the wide range limits, not to the -10..10 span used for safe values.
float OutputValue(const tmpl::FamilyDesc&, const void* settings, int, float sample) {
    return analog::Limited(sample, analog::LimitsOfWideRange(Of(settings).Range));
}

// ---- settings dialog ----

// The watchdog fields of `channel`; none without a channel.
analog::WatchdogEdit WatchdogOf(void* work, int channel) {
    // The switch and time are shared by all four channels. The limits come from SafeLimits, so
    // edited safe values stay within both the range and -10..10.
    Settings& s = Of(work);
    analog::WatchdogEdit edit{.on = &s.Output_Watchdog_On,
                              .seconds = &s.Output_Watchdog_Time,
                              .limits = SafeLimits(s),
                              .unit = "V",
                              .keepsValueOnlyWhileOn = true};
    if (channel >= 0 && channel < kChannels)
        edit.safeValue = &s.Output_Watchdog_Value[channel];
    return edit;
}

using Hooks = analog::WatchdogHooks<WatchdogOf>;

constexpr int kAcceptedModels[] = {2061, 1061, 5061, 3061, 0};

// XX01, XX05 and XX06 hide the watchdog group, matching AfterRequests, which programs no watchdog
// for them. XX03 and QARL use the dialog with the range list, and XX01 and QARL request channels
// with ScanAddWriteAoCh.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2061_MODULE", nullptr, "KR2061_IN", nullptr, 1146},
    {.brand = BRAND_XX01,
     .className = "1061_MODULE",
     .fixedName = "1061-00",
     .inputBitmap = "A1061_IN",
     .caption = "XX01-1061",
     .descriptionId = 1146,
     .channelLimit = 0,
     .hiddenControls = kWatchdogGroup,
     .channelRequest = ScanAddWriteAoCh},
    {.brand = BRAND_XX03,
     .className = "S2061O_MODULE",
     .fixedName = "S5061O-00",
     .inputBitmap = "S5061O_IN",
     .caption = "XX03-5061",
     .descriptionId = 1600,
     .dialogName = "DLG_KR2061_WITH_RANGE"},
    {.brand = BRAND_QARL,
     .className = "I2061O_MODULE",
     .fixedName = "I5061O-00",
     .inputBitmap = "I5061O_IN",
     .caption = "QARD-5061",
     .descriptionId = 1146,
     .channelName = "I5061 %02d",
     .dialogName = "DLG_KR2061_WITH_RANGE",
     .channelRequest = ScanAddWriteAoCh},
    {.brand = BRAND_XX05,
     .className = "O2061_MODULE",
     .fixedName = "O2061-00",
     .inputBitmap = "TVL2061_IN",
     .caption = "TVL-2061",
     .descriptionId = 1146,
     .hiddenControls = kWatchdogGroup},
    {.brand = BRAND_XX06,
     .className = "3061_MODULE",
     .fixedName = "S3061-00",
     .inputBitmap = "HB3061_IN",
     .caption = "VA06-3061",
     .descriptionId = 1146,
     .hiddenControls = kWatchdogGroup},
};

constexpr tmpl::FamilyDesc Describe() {
    // Starts from the shared change-writing output family. ChangeWritingOutputHooks wraps this
    // family's own hooks below, and the runtime size is set to 64.
    tmpl::FamilyDesc family = analog::ChangeWritingOutputFamily();
    family.restartNote = "Restart 2061";
    family.channels = kChannels;
    family.modelNumber = 2061;
    family.acceptedModels = kAcceptedModels;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = 64;
    family.defaultChannelName = "KR2061 %02d";
    family.dialogName = "DLG_KR2061";
    family.hardwareControls = kHardwareControls;
    family.lists = kLists;
    family.helpId = 1155;
    family.menuCommand = 2968;
    family.nameId = 1116;
    family.iconBitmap = "KR2061_ICO";
    family.brands = kBrands;
    family.hooks = analog::ChangeWritingOutputHooks({.setDefaults = SetDefaults,
                                                     .configure = Configure,
                                                     .afterRequests = AfterRequests,
                                                     .outputValue = OutputValue,
                                                     .dialogInit = Hooks::DialogInit,
                                                     .dialogCommand = Hooks::DialogCommand,
                                                     .showChannel = Hooks::ShowChannel,
                                                     .saveChannel = Hooks::SaveChannel});
    return family;
}
constexpr tmpl::FamilyDesc kKr2061 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2061, kKr2061)
