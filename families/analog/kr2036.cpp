// kr2036: two analog outputs behind one address, each with its own range,
// slew rate and due time. A channel is written when its input brought a
// value that differs from the last one sent and the channel is due.
#include "families/analog/analog_output.h"
#include "families/analog/input_type.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "platform/dialog.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

#pragma pack(push, 1)
struct Settings {
    int32_t Version;
    // Sixteen names of 24 bytes each, although only two channels are used; the static_asserts
    // below fix this packed layout.
    char Channel_Name[16][24];
    int32_t Module_Address;
    // Bit i set means channel i is in use; Configure and KeptValue test it as Channel_Mask & (1u
    // << i). It has no field-table row, so its offset of 392 is asserted directly.
    WORD Channel_Mask;
    unsigned char unusedAfterMask[2];
    BOOL Output_Watchdog_On;      // the module's own watchdog
    int32_t Output_Watchdog_Time; // seconds, 2..13
    float Output_Watchdog_Value[16];
    ComPortConfig Port;
    unsigned char unusedAfterPort[4];
    MeasureParams Measure;
    char Unit[16][64];
    BOOL Copy_Channel_Name[16];
    // Per channel: 0 and 1 are the current ranges (mA) and 2 the voltage range (V). Configure
    // sends the value as the digit '0' + Range.
    int32_t Range[16];
    // Per channel, an index into the current or voltage slew-rate list. Configure sends it as one
    // hex digit, masked to 0..15.
    int32_t Slew_Rate[16];
};
#pragma pack(pop)

// Rows are in stored order: header fields, the port rows, the measure rows, then the per-channel
// tail. The watchdog fields are stored under the names Watchdog_On, Watchdog_Time and
// Watchdog_Value[0..3], not under their member names.
constexpr auto kFieldTable = tmpl::JoinRows(
    std::array{TMPL_FIELD(Settings, Version, "int"),
               TMPL_FIELD_RANGE(Settings, Channel_Name, "string[24]", 3),
               TMPL_FIELD(Settings, Module_Address, "int"),
               TMPL_FIELD_AS(Settings, "Watchdog_On", Output_Watchdog_On, "BOOL", 1),
               TMPL_FIELD_AS(Settings, "Watchdog_Time", Output_Watchdog_Time, "int", 1),
               TMPL_FIELD_AS(Settings, "Watchdog_Value[0..3]", Output_Watchdog_Value, "float", 4)},
    tmpl::PortRows<Settings>(), tmpl::MeasureRows<Settings>(),
    std::array{TMPL_FIELD16(Settings, Unit, "string[64]"),
               TMPL_FIELD_RANGE(Settings, Copy_Channel_Name, "BOOL", 3),
               TMPL_FIELD16(Settings, Range, "int"), TMPL_FIELD16(Settings, Slew_Rate, "int")});
// The offsets follow from the packing. Version (4) and the names (384) put Module_Address at 388.
// Channel_Mask follows at 392. Two mask bytes and two unused bytes bring Watchdog_On to 396.
// Unit's 16 × 64 = 1024 bytes run from 560 to 1584.
static_assert(sizeof(Settings) == 1776);
static_assert(offsetof(Settings, Channel_Mask) == 392);
static_assert(tmpl::FieldOffset(kFieldTable, "Module_Address") == 388);
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_On") == 396);
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_Value[0..3]") == 404);
static_assert(tmpl::FieldOffset(kFieldTable, "Port_Number") == 468);
static_assert(tmpl::FieldOffset(kFieldTable, "Use_Global_Settings") == 504);
static_assert(tmpl::FieldOffset(kFieldTable, "Unit[0..15]") == 560);
static_assert(tmpl::FieldOffset(kFieldTable, "Copy_Channel_Name[0..3]") == 1584);
static_assert(tmpl::FieldOffset(kFieldTable, "Range[0..15]") == 1648);
static_assert(tmpl::FieldOffset(kFieldTable, "Slew_Rate[0..15]") == 1712);
static_assert(tmpl::RowCount(kFieldTable) == 28);

// Only channels 0 and 1 are defaulted, configured and kept, while the per-channel arrays hold 16
// entries.
constexpr int kChannels = 2;
constexpr int IDC_RANGE = 1054;
constexpr int IDC_SLEW_RATE = 1055;
constexpr int kHardwareControls[] = {IDC_RANGE, IDC_SLEW_RATE, analog::IDC_WATCHDOG_ON,
                                     analog::IDC_WATCHDOG_TIME, analog::IDC_SAFE_VALUE};

Settings& Of(void* settings) {
    return tmpl::SettingsOf<Settings>(settings);
}
const Settings& Of(const void* settings) {
    return *static_cast<const Settings*>(settings);
}

constexpr tmpl::ListChoice kRanges[] = {
    {0, nullptr, "mA", 1801},
    {1, nullptr, "mA", 1802},
    {2, nullptr, "V", 1803},
};
constexpr auto kVoltageSlewRates = analog::SlewRates<15, 1820>();
constexpr auto kCurrentSlewRates = analog::SlewRates<15, 1840>();

tmpl::ListEntries SlewRatesFor(const tmpl::FamilyDesc&, const void* settings, int channel) {
    // Range 0 or 1 picks the current list and any other value picks the voltage list. For example,
    // Range 2 offers kVoltageSlewRates.
    return {Of(settings).Range[channel] < 2 ? std::span(kCurrentSlewRates)
                                            : std::span(kVoltageSlewRates)};
}

// Both lists keep one entry per channel. The slew-rate choices come from SlewRatesFor, so they
// follow the channel's present Range.
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RANGE,
     .field = TMPL_LIST_FIELD16(Settings, Range),
     .perChannel = true,
     .choices = kRanges},
    {.control = IDC_SLEW_RATE,
     .field = TMPL_LIST_FIELD16(Settings, Slew_Rate),
     .perChannel = true,
     .choicesFor = SlewRatesFor},
};

// The stored safe value is limited to the channel's present range, so a value kept from an earlier
// range is brought within the new one.
float SafeValue(const Settings& s, int channel) {
    return analog::Limited(s.Output_Watchdog_Value[channel],
                           analog::LimitsOfRange(s.Range[channel]));
}

// Sets only the watchdog fields and the first kChannels entries; every other field keeps what the
// record held. A time of 6 lies within the field's 2..13 seconds.
void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    Settings& s = Of(settings);
    s.Output_Watchdog_On = 0;
    s.Output_Watchdog_Time = 6;
    for (int i = 0; i < kChannels; ++i) {
        s.Output_Watchdog_Value[i] = 0.0f;
        s.Copy_Channel_Name[i] = 0;
        s.Range[i] = 2;
        s.Slew_Rate[i] = 0;
    }
}

// Range and slew rate of each used channel, read back and set where they differ.
int Configure(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    const int a = s.Module_Address;
    for (int i = 0; i < kChannels; ++i) {
        if (!(s.Channel_Mask & (1u << i)))
            continue;
        char buffer[40];
        // Reads channel i back. For address 0x05 and channel 1 the command is "$0591", and the
        // reply then stands in buffer in place of the command.
        tmpl::FormatCommand(buffer, "$%02X9%c", a, '0' + i);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
            return 0;
        // The expected reply characters are the type at index 3 and the slew at index 4. For
        // example, Range 2 with Slew_Rate 10 expects '2' and 'A'.
        const char type = static_cast<char>('0' + s.Range[i]);
        const char slew = "0123456789ABCDEF"[s.Slew_Rate[i] & 15];
        // A reply shorter than 5 characters counts as a mismatch, so the channel is set rather
        // than skipped.
        if (std::strlen(buffer) >= 5 && buffer[3] == type && buffer[4] == slew)
            continue;
        // Sets type and slew in one command, "$05912A" for the example above. Any failed command
        // returns 0 and leaves the later channels untouched.
        if (!analog::Command(start, '!', 0, "$%02X9%c%c%c", a, '0' + i, type, slew))
            return 0;
    }
    return 1;
}

// What a channel keeps: its safe value while in use, else 0 within its range.
float KeptValue(const void* settings, int channel) {
    const Settings& s = Of(settings);
    // An unused channel still yields a value: 0, limited to its range.
    return s.Channel_Mask & (1u << channel)
               ? SafeValue(s, channel)
               : analog::Limited(0.0f, analog::LimitsOfRange(s.Range[channel]));
}

int AfterRequests(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    // The host-side measure watchdog is cleared for this module, and the module's own watchdog
    // settings are handed on below.
    tmpl::View(start.family, start.module).Measure.Watchdog_On = 0;
    // Values go out in "%06.3f" form, so 2.5 becomes "02.500". Each channel's value comes from
    // KeptValue.
    return analog::KeepSafeValues(start,
                                  {s.Module_Address, s.Port.Port_Number, s.Output_Watchdog_On,
                                   s.Output_Watchdog_Time, kChannels, "%06.3f", KeptValue});
}

float OutputValue(const tmpl::FamilyDesc&, const void* settings, int channel, float sample) {
    // Each sample is brought within its channel's range limits before it is written.
    return analog::Limited(sample, analog::LimitsOfRange(Of(settings).Range[channel]));
}

// ---- settings dialog ----

// The watchdog fields of `channel`; none without a channel.
analog::WatchdogEdit WatchdogOf(void* work, int channel) {
    Settings& s = Of(work);
    // Editing is locked while an experiment runs. The safe value is kept only while the watchdog
    // is on.
    analog::WatchdogEdit edit{.on = &s.Output_Watchdog_On,
                              .seconds = &s.Output_Watchdog_Time,
                              .locked = bExperimentIsRunning != 0,
                              .keepsValueOnlyWhileOn = true};
    if (channel >= 0 && channel < kChannels) {
        edit.safeValue = &s.Output_Watchdog_Value[channel];
        edit.limits = analog::LimitsOfRange(s.Range[channel]);
        // Matches SlewRatesFor: ranges 0 and 1 are current, and 2 is voltage.
        edit.unit = s.Range[channel] < 2 ? "mA" : "V";
    }
    return edit;
}

using Hooks = analog::WatchdogHooks<WatchdogOf>;

constexpr int kAcceptedModels[] = {5036, 0};

// One brand row. Its "%02d" channel names give "I5036 03" for the number 3.
constexpr tmpl::BrandRow kBrands[] = {
    {.brand = BRAND_QARL,
     .className = "I2036O_MODULE",
     .fixedName = "I5036O-00",
     .inputBitmap = "I5036O_IN",
     .caption = "QARD-5036",
     .descriptionId = 2000,
     .channelName = "I5036 %02d",
     .shownButtons = {2, 25, true}},
};

constexpr tmpl::FamilyDesc Describe() {
    // Starts from the shared change-writing output family and overrides only the fields set below.
    tmpl::FamilyDesc family = analog::ChangeWritingOutputFamily();
    family.restartNote = "Restart 2036";
    family.channels = kChannels;
    family.channelLimit = 4; // what the host was once offered
    family.barButtons = 4;
    family.nameRange = kChannels;
    // nameRange and fieldRange span the two used channels, while exportRange spans all 16 array
    // slots of the record.
    family.fieldRange = kChannels;
    family.transferRange = 4;
    family.exportRange = 16;
    family.modelNumber = 2036;
    family.acceptedModels = kAcceptedModels;
    // Each channel keeps its own due time, which is why the per-channel runtime size is set below.
    family.dueTimes = tmpl::DueTimes::PerChannel;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = tmpl::kChannelDueRuntimeSize;
    family.defaultChannelName = "I5036 %02d";
    family.dialogName = "DLG_KR2036_WITH_RANGE";
    family.hardwareControls = kHardwareControls;
    family.lists = kLists;
    family.helpId = 1220;
    family.menuCommand = 2967;
    family.nameId = 1163;
    family.iconBitmap = "KR2036_ICO";
    family.brands = kBrands;
    // This family's hooks are passed through ChangeWritingOutputHooks together with the shared
    // watchdog dialog hooks.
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
// Built at compile time, since Describe is constexpr.
constexpr tmpl::FamilyDesc kKr2036 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2036, kKr2036)
