// kr2083: single-channel analog outputs. One worksheet module drives up to
// 16 hardware modules on one port, worksheet input j being the module at
// Module_Address[j] with its own range, slew rate and watchdog.
#include "families/analog/analog_output.h"
#include "families/analog/input_type.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "platform/dialog.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

#pragma pack(push, 1)
// Packed layout of 1952 bytes, with one slot per worksheet input in each array. Module_Address
// starts at 388: the 4-byte Version plus 16 names of 24 bytes.
struct Settings {
    int32_t Version;
    char Channel_Name[16][24];
    int32_t Module_Address[16];
    int32_t Range[16];
    int32_t Slew_Rate[16];
    BOOL Output_Watchdog_On[16];      // the modules' own watchdogs
    int32_t Output_Watchdog_Time[16]; // seconds, 2..13
    float Output_Watchdog_Value[16];  // safe values in the unit of the range
    ComPortConfig Port;
    unsigned char unusedAfterPort[4];
    MeasureParams Measure;
    char Unit[16][64];
    BOOL Copy_Channel_Name[16];
};
#pragma pack(pop)

// The listed names drop the Output_ prefix. The per-input Watchdog_On[0..15] at 580 is a different
// row from Measure's own Watchdog_On at 840.
constexpr auto kFieldTable = tmpl::JoinRows(
    std::array{
        TMPL_FIELD(Settings, Version, "int"), TMPL_FIELD16(Settings, Channel_Name, "string[24]"),
        TMPL_FIELD16(Settings, Module_Address, "int"), TMPL_FIELD16(Settings, Range, "int"),
        TMPL_FIELD16(Settings, Slew_Rate, "int"),
        TMPL_FIELD_AS(Settings, "Watchdog_On[0..15]", Output_Watchdog_On, "BOOL", 16),
        TMPL_FIELD_AS(Settings, "Watchdog_Time[0..15]", Output_Watchdog_Time, "int", 16),
        TMPL_FIELD_AS(Settings, "Watchdog_Value[0..15]", Output_Watchdog_Value, "float", 16)},
    tmpl::PortRows<Settings>(), tmpl::MeasureRows<Settings>(),
    std::array{TMPL_FIELD16(Settings, Unit, "string[64]"),
               TMPL_FIELD16(Settings, Copy_Channel_Name, "BOOL")});
static_assert(sizeof(Settings) == 1952);
static_assert(tmpl::FieldOffset(kFieldTable, "Module_Address[0..15]") == 388);
static_assert(tmpl::FieldOffset(kFieldTable, "Range[0..15]") == 452);
static_assert(tmpl::FieldOffset(kFieldTable, "Slew_Rate[0..15]") == 516);
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_On[0..15]") == 580);
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_Time[0..15]") == 644);
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_Value[0..15]") == 708);
static_assert(tmpl::FieldOffset(kFieldTable, "Port_Number") == 772);
static_assert(tmpl::FieldOffset(kFieldTable, "Use_Global_Settings") == 808);
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_On") == 840);
static_assert(tmpl::FieldOffset(kFieldTable, "Unit[0..15]") == 864);
static_assert(tmpl::FieldOffset(kFieldTable, "Copy_Channel_Name[0..15]") == 1888);

constexpr int kChannels = 16;
// Only code 2 is a voltage range; codes 0 and 1 are mA. The slew list, the full scale and the
// dialog unit all test for this.
constexpr int kVoltageRange = 2;
constexpr int kProgrammingWaitMs = 10;
constexpr int IDC_RANGE = 1054;
constexpr int IDC_SLEW_RATE = 1055;

Settings& Of(void* settings) {
    return tmpl::SettingsOf<Settings>(settings);
}
const Settings& Of(const void* settings) {
    return *static_cast<const Settings*>(settings);
}

constexpr tmpl::ListChoice kRanges[] = {
    {0, nullptr, "mA", 1201},
    {1, nullptr, "mA", 1202},
    {2, nullptr, "V", 1203},
};
// Twelve slew rates per range kind.
constexpr auto kVoltageSlewRates = analog::SlewRates<12, 1204>();
constexpr auto kCurrentSlewRates = analog::SlewRates<12, 1220>();

// Picks per input: code 2 gets the voltage slew rates, and any other code gets the current ones.
tmpl::ListEntries SlewRatesFor(const tmpl::FamilyDesc&, const void* settings, int channel) {
    return {Of(settings).Range[channel] == kVoltageRange ? std::span(kVoltageSlewRates)
                                                         : std::span(kCurrentSlewRates)};
}

// Both lists are perChannel, so each input keeps its own range and slew rate. The slew list's
// entries come from SlewRatesFor.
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

// The safe value as the module can take it: within the channel's range.
float SafeValue(const Settings& s, int channel) {
    return analog::Limited(s.Output_Watchdog_Value[channel],
                           analog::LimitsOfRange(s.Range[channel]));
}

// All sixteen inputs start at range 0 and slew 0, with the watchdog off, a 6 second time and a
// safe value of 0.
void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    Settings& s = Of(settings);
    for (int j = 0; j < kChannels; ++j) {
        s.Range[j] = 0;
        s.Slew_Rate[j] = 0;
        s.Output_Watchdog_On[j] = 0;
        s.Output_Watchdog_Time[j] = 6;
        s.Output_Watchdog_Value[j] = 0.0f;
        s.Copy_Channel_Name[j] = 0;
    }
}

// Under XX03, XX06 and QARL an extra "~AA1" is sent before each channel's configuration. Only
// under these Brands do non-2083 modules get a watchdog.
bool SwitchesBeforeConfiguring() {
    return tmpl::BrandSet{BRAND_XX03, BRAND_XX06, BRAND_QARL}.Has(Brand);
}

// Range and slew rate of channel j's module, with its checksum use.
int ConfigureChannel(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    // start.channel picks the input, and with it the module address, range and slew rate used
    // below.
    const int j = start.channel;
    const int address = s.Module_Address[j];
    // A failed switch command stops the channel before it is configured.
    if (SwitchesBeforeConfiguring() && !analog::Command(start, '!', 0, "~%02X1", address))
        return 0;
    // Same encoding as kr2061: slew 3 with checksum gives 12 | 64 = 0x4C, and range 2 goes out as
    // 0x32.
    const int format = (s.Slew_Rate[j] * 4 | (start.checksum ? 0x40 : 0)) & 0xFF;
    return analog::ConfigureOutput(start, address, 0x30 + s.Range[j], format);
}

int PortOf(const tmpl::StartContext& start) {
    // The port number is taken through View and used to arm the keep-alive.
    return tmpl::View(start.family, start.module).Port.Port_Number;
}

// A 2083 takes time and safe value in one command, the time in the unit it reports.
int Watchdog2083(const tmpl::StartContext& start, int j) {
    const Settings& s = Of(start.settings);
    const int address = s.Module_Address[j];
    // With the watchdog off, the time and value go out as 00 and 000.
    if (!s.Output_Watchdog_On[j])
        return analog::Command(start, '!', kProgrammingWaitMs, "~%02X20%02X%03X", address, 0, 0);
    analog::ArmKeepAlive(start, PortOf(start), s.Output_Watchdog_Time[j]);
    const int unitMs = analog::WatchdogTimeUnit(start, address);
    // A zero time unit fails the start without sending anything.
    if (!unitMs)
        return 0;
    // Full scale is 10 for the voltage range and 20 for the mA ranges. So 5 V and 10 mA both give
    // 0.5 x 4095 = 2047.5, truncated to 2047 (0x7FF).
    const float fullScale = s.Range[j] == kVoltageRange ? 10.0f : 20.0f;
    const int code = static_cast<int>(SafeValue(s, j) / fullScale * 4095) & 0xFFF;
    return analog::Command(start, '!', kProgrammingWaitMs, "~%02X21%02X%03X", address,
                           tmpl::WatchdogTimeCode(s.Output_Watchdog_Time[j], unitMs), code);
}

// The others take the safe value as an output value they keep, then the time.
int WatchdogOther(const tmpl::StartContext& start, int j) {
    const Settings& s = Of(start.settings);
    const int address = s.Module_Address[j];
    if (!s.Output_Watchdog_On[j])
        return analog::Command(start, '!', kProgrammingWaitMs, "~%02X30%02X", address, 0);
    analog::ArmKeepAlive(start, PortOf(start), s.Output_Watchdog_Time[j]);
    const double safe = SafeValue(s, j);
    // QARL is answered with '>' instead of '!' and gets no forced sign, so 5 goes out as "05.000".
    // Other Brands get "+5.000".
    const int written =
        Brand == BRAND_QARL
            ? analog::Command(start, '>', kProgrammingWaitMs, "#%02X%06.3f", address, safe)
            : analog::Command(start, '!', kProgrammingWaitMs, "#%02X%+06.3f", address, safe);
    // After the value come "~AA5" and then the time, coded with a fixed 100 ms unit rather than
    // one read from the module. The last command waits 0.
    return written && analog::Command(start, '!', kProgrammingWaitMs, "~%02X5", address) &&
           analog::Command(start, '!', 0, "~%02X31%02X", address,
                           tmpl::WatchdogTimeCode(s.Output_Watchdog_Time[j], 100));
}

// Each channel's module gets the watchdog commands of the model it reported.
int SetUpWatchdogs(const tmpl::StartContext& start) {
    // Cleared before any channel, so it stays cleared even when a later command fails.
    tmpl::View(start.family, start.module).Measure.Watchdog_On = 0;
    // Capped at 16, the size of every per-input array.
    const int channels = std::min(tmpl::ChannelCount(start.family, start.module), kChannels);
    for (int j = 0; j < channels; ++j) {
        // Without per-channel models, every input is treated as the model the worksheet module
        // reported.
        const int model = start.channelModels ? start.channelModels[j] : start.model;
        // Each input gets its own copy of the context carrying its checksum setting, so start
        // itself is left unchanged.
        tmpl::StartContext channel = start;
        channel.checksum = tmpl::ChannelChecksum(start.family, start.module, j);
        // A 2083 always gets its watchdog. Other models get one only under the switching Brands
        // and are skipped with success elsewhere.
        if (model == 2083) {
            if (!Watchdog2083(channel, j))
                return 0;
        } else if (SwitchesBeforeConfiguring() && !WatchdogOther(channel, j)) {
            return 0;
        }
    }
    return 1;
}

// Every channel is written at every due time, also before its input brought
// a value: until then it writes its safe value, within its range, so the
// module never gets a value its range cannot put out.
int AfterRequests(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    const int channels = std::min(tmpl::ChannelCount(start.family, start.module), kChannels);
    // Writes the clamped safe value into each input's runtime slot before any watchdog is
    // programmed.
    for (int j = 0; j < channels; ++j)
        static_cast<tmpl::ChannelRuntime*>(start.module->channelRuntime[j])->value =
            SafeValue(s, j);
    return SetUpWatchdogs(start);
}

// Clamps each sample to its own input's range, just as SafeValue does for safe values.
float OutputValue(const tmpl::FamilyDesc&, const void* settings, int channel, float sample) {
    return analog::Limited(sample, analog::LimitsOfRange(Of(settings).Range[channel]));
}

// ---- settings dialog ----

// Module j's watchdog fields; none without a channel. A safe value is
// stored as the module can take it: within the channel's range.
analog::WatchdogEdit WatchdogOf(void* work, int j) {
    // Outside 0..15 every pointer is null, so the dialog edits no watchdog.
    if (j < 0 || j >= kChannels)
        return {};
    // Codes above 1 are shown as V, matching kVoltageRange.
    Settings& s = Of(work);
    return {.on = &s.Output_Watchdog_On[j],
            .seconds = &s.Output_Watchdog_Time[j],
            .safeValue = &s.Output_Watchdog_Value[j],
            .limits = analog::LimitsOfRange(s.Range[j]),
            .unit = s.Range[j] > 1 ? "V" : "mA"};
}

using Hooks = analog::WatchdogHooks<WatchdogOf>;

constexpr int kAcceptedModels[] = {2083, 1083, 5083, 3083, 0};

// Only the XX03 and QARL rows add a "%02d" name pattern after descriptionId.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2083_MODULE", nullptr, "KR2083_IN", nullptr, 1138},
    {BRAND_XX01, "1083_MODULE", "1083-00", "B9083_IN", "XX01-1083", 1138},
    {BRAND_XX04, "ZAO1_MODULE", "ZEL-AO1-00", "ZAO1_IN", "DE04 ZEL-AO1", 1138},
    {BRAND_XX03, "S5083_O_MODULE", "S-5083-O-00", "S5083O_IN", "XX03-5083-O", 1608, "S5083-O %02d"},
    {BRAND_QARL, "I5083_O_MODULE", "I-5083-O-00", "I5083O_IN", "QARD-5083-O", 1138, "I5083-O %02d"},
    {BRAND_XX05, "O2083_MODULE", "O2083-00", "TVL2083_IN", "TVL-2083", 1138},
    {BRAND_XX06, "S3083_MODULE", "S3083-00", "HB3083_IN", "VA06-3083", 1138},
};

// Uses configureChannel instead of configure, so modules are set up per input. runtimeSize is
// kChannelChecksumRuntimeSize, and SetUpWatchdogs reads each input's checksum through
// ChannelChecksum. Unlike kr2061, there is no saveChannel hook.
const tmpl::FamilyDesc kKr2083{
    .restartNote = "Restart 2083",
    .kind = tmpl::FamilyKind::Output,
    .channels = kChannels,
    .modelNumber = 2083,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::Refuse,
    .modelTexts = tmpl::kTextsBySign,
    .channelRequest = ScanAddWriteAo,
    .channelInCommand = false,
    .watchdog = tmpl::HostWatchdog::ArmedByFamily,
    .resetWatchdogAtStop = true,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .runtimeSize = tmpl::kChannelChecksumRuntimeSize,
    .defaultChannelName = "KR2083 %02d",
    .defaultUnit = "V",
    .numbering = tmpl::Numbering::Never,
    .connectorTimeBase = tmpl::ConnectorTimeBase::OwnOnly,
    .dialogName = "DLG_KR2083",
    .hardwareControls = {},
    .lists = kLists,
    .helpId = 1125,
    .channelBar = tmpl::ChannelBar::Count,
    .copyBox = tmpl::CopyBox::ShowsOwnName,
    .menuCommand = 2957,
    .nameId = 1108,
    .iconBitmap = "KR2083_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults,
              .configureChannel = ConfigureChannel,
              .afterRequests = AfterRequests,
              .outputValue = OutputValue,
              .dialogInit = Hooks::DialogInit,
              .dialogCommand = Hooks::DialogCommand,
              .showChannel = Hooks::ShowChannel},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2083, kKr2083)
