// kr2038: 8-channel thermistor input with a type and an alarm per channel:
// high and low limits, momentary or latched, on one of six alarm outputs.
#include "families/analog/input_type.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "host/numtext.h"

#include <cstdio>

namespace {

#pragma pack(push, 1)
// Per-channel arrays of 16 entries, of which the module uses eight.
struct Kr2038Fields {
    int32_t TC_Type[16]; // index in the type list (TypeCode gives the module's code)
    BOOL Alarm_On[16];
    BOOL Alarm_Latched[16];   // 1 latched, 0 momentary
    int32_t Alarm_Output[16]; // the alarm output 0..5 a channel's alarm drives
    // High and low alarm limits in the module's scale. The dialog clamps them to ±600, and
    // CheckSettings refuses values outside that range at start.
    double Alarm_High[16];
    double Alarm_Low[16];
};
struct Kr2038Tail {
    // The Unit entry the dialog shows and edits, and the module's scale:
    // Fahrenheit above 1, else Celsius.
    int32_t Unit_Selector;
    // Pads the record to its asserted 2096 bytes.
    uint8_t unusedEnd[4];
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<Kr2038Fields, tmpl::NoFieldsAfterMask, Kr2038Tail>;

// The alarm outputs and the scale are stored last, so that a worksheet
// written before them loads their defaults.
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>(
    std::array{TMPL_FAMILY_FIELD16(Settings, TC_Type, "int"),
               TMPL_FAMILY_FIELD16(Settings, Alarm_On, "BOOL"),
               TMPL_FAMILY_FIELD16(Settings, Alarm_Latched, "BOOL"),
               TMPL_FAMILY_FIELD16(Settings, Alarm_High, "double"),
               TMPL_FAMILY_FIELD16(Settings, Alarm_Low, "double")},
    {},
    std::array{TMPL_FAMILY_FIELD16(Settings, Alarm_Output, "int"),
               TMPL_TAIL_FIELD(Settings, Unit_Selector, "int")});
// The offsets follow from the packed order. TC_Type sits at 392, and each 16 × 4-byte array adds
// 64, giving 456, 520 and 584. Alarm_High at 648 adds 16 × 8 = 128, putting Alarm_Low at 776. The
// family fields end at 904, the first standard offset checked below.
static_assert(sizeof(Settings) == 2096);
static_assert(tmpl::RowCount(kFieldTable) == 31);
static_assert(tmpl::FieldOffset(kFieldTable, "TC_Type[0..15]") == 392);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_On[0..15]") == 456);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_Latched[0..15]") == 520);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_Output[0..15]") == 584);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_High[0..15]") == 648);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_Low[0..15]") == 776);
// Unit_Selector sits 8 bytes before the end: 4 for itself and 4 unused.
static_assert(tmpl::FieldOffset(kFieldTable, "Unit_Selector") == 2088);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {904, 908, 944, 1000, 2024}));

// The module's eight channels; the setting arrays hold 16.
constexpr int kModuleChannels = 8;
constexpr int kAlarmOutputs = 6;
constexpr int kFirstCelsiusUnit = 0, kFahrenheitSelector = 2;
// Alarm limits are kept within -600..600 in the dialog, at start and in the commands.
constexpr double kLimitBound = 600.0;

enum : int {
    IDC_TYPE = 1053,
    IDC_ALARM_ON = 1130,
    IDC_ALARM_OFF = 1131,
    IDC_HIGH = 1132,
    IDC_LOW = 1133,
    IDC_HIGH_UNIT = 1134,
    IDC_LOW_UNIT = 1135,
    IDC_MOMENTARY = 1136,
    IDC_LATCH = 1137,
    IDC_ALARM_OUTPUT = 1201,
};
// Only the type list is listed as a hardware control; the alarm controls are not.
constexpr int kHardwareControls[] = {IDC_TYPE};

// The degree sign of the program's code page.
#define DEG "\xB0"
// Each entry's value equals its index. Entries 0..12 are fixed types and 13..20 user-defined ones,
// as TypeCode maps them.
constexpr tmpl::ListChoice kTypes[] = {
    {0, "PreCon Type III 10K @ 25" DEG "C", nullptr},
    {1, "Type u Fenwell -50 ~ +150 Celisus", nullptr},
    {2, "Type u Fenwell 0 ~ +150 Celisus", nullptr},
    {3, "YSI L Mix 100 @ 25" DEG "C -80 ~ 10", nullptr},
    {4, "YSI L Mix 300 @ 25" DEG "C -80 ~ 100", nullptr},
    {5, "YSI L Mix 1000 @ 25" DEG "C -70 ~ 100", nullptr},
    {6, "YSI B Mix 2252 @ 25" DEG "C -50 ~ 150", nullptr},
    {7, "YSI B Mix 3000 @ 25" DEG "C -40 ~ 150", nullptr},
    {8, "YSI B Mix 5000 @ 25" DEG "C -40 ~ 150", nullptr},
    {9, "YSI B Mix 6000 @ 25" DEG "C -30 ~ 150", nullptr},
    {10, "YSI B Mix 10000 @ 25" DEG "C -30 ~ 150", nullptr},
    {11, "YSI H Mix 10000 @ 25" DEG "C -30 ~ 150", nullptr},
    {12, "YSI H Mix 30000 @ 25" DEG "C -10 ~ 200", nullptr},
    {13, "0x70 User-defined -50 ~ 150", nullptr},
    {14, "0x71 User-defined -50 ~ 150", nullptr},
    {15, "0x72 User-defined -50 ~ 150", nullptr},
    {16, "0x73 User-defined -50 ~ 150", nullptr},
    {17, "0x74 User-defined -50 ~ 150", nullptr},
    {18, "0x75 User-defined -50 ~ 150", nullptr},
    {19, "0x76 User-defined -50 ~ 150", nullptr},
    {20, "0x77 User-defined -50 ~ 150", nullptr},
};
#undef DEG
constexpr int kLastLabelledType = 13; // the unit labels show a blank up to here

// The module's code of a type: 0x60 on for the fixed types, and for the
// user-defined ones the code their text names, 0x70 on.
constexpr int kFirstUserType = 13;
constexpr int TypeCode(int type) {
    return type < kFirstUserType ? 0x60 + type : 0x70 + (type - kFirstUserType);
}
// Checks the edges of both bands: the last fixed type, and the first and last user-defined types.
static_assert(TypeCode(12) == 0x6C && TypeCode(13) == 0x70 && TypeCode(20) == 0x77);
// Six choices, one per alarm output, with values 0..kAlarmOutputs-1.
constexpr tmpl::ListChoice kAlarmOutputChoices[] = {
    {0, "0", nullptr}, {1, "1", nullptr}, {2, "2", nullptr},
    {3, "3", nullptr}, {4, "4", nullptr}, {5, "5", nullptr},
};
// Both lists are per channel and are filled even when no channel is current, so they hold their
// choices before a channel is picked.
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_TYPE,
     .field = TMPL_LIST_FIELD16(Settings, Family.TC_Type),
     .perChannel = true,
     .choices = kTypes,
     .filledWithoutChannel = true},
    {.control = IDC_ALARM_OUTPUT,
     .field = TMPL_LIST_FIELD16(Settings, Family.Alarm_Output),
     .perChannel = true,
     .choices = kAlarmOutputChoices,
     .filledWithoutChannel = true},
};

// The alarm outputs and the scale are the user's choices, which a names
// import does not carry: it leaves them.
constexpr tmpl::RecordPart kKeptAtImport[] = {
    TMPL_RECORD_PART(Settings, Family.Alarm_Output),
    TMPL_RECORD_PART(Settings, FamilyTail.Unit_Selector),
};

Settings& Of(void* settings) {
    return tmpl::SettingsOf<Settings>(settings);
}

// Every type's limits lie within the same bounds, so a limit always fits its command.
double ClampAlarmLimit(double limit) {
    // At ±600, "%+07.2f" gives "+600.00" or "-600.00", exactly seven characters, so no clamped
    // limit widens its command.
    if (limit > kLimitBound)
        limit = kLimitBound;
    // Written as !(>=) so that a NaN also becomes -600. For example, 750 becomes 600 above and NaN
    // becomes -600 here.
    if (!(limit >= -kLimitBound))
        limit = -kLimitBound;
    return limit;
}

// The defaults of the fields a worksheet may lack or a record may hold
// uninitialised: outputs outside 0..5 and a selector outside 0..2 are none.
void SetRunStateDefaults(Settings& s) {
    // All 16 slots are checked, so an output of 7 or -1 becomes 0.
    for (int32_t& output : s.Family.Alarm_Output)
        if (output < 0 || output >= kAlarmOutputs)
            output = 0;
    // A selector of 5, for example, becomes 0, the Celsius default.
    if (s.FamilyTail.Unit_Selector < kFirstCelsiusUnit ||
        s.FamilyTail.Unit_Selector > kFahrenheitSelector)
        s.FamilyTail.Unit_Selector = kFirstCelsiusUnit;
}

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    Settings& s = Of(settings);
    // Every type slot starts at 0, the first entry of kTypes.
    for (int32_t& type : s.Family.TC_Type)
        type = 0;
    // The literal is split so that the hex escape stops at B0. Written as "\xB0C", the C would be
    // read as another hex digit of the escape.
    std::snprintf(s.Unit[0], sizeof s.Unit[0],
                  "\xB0"
                  "C");
    std::snprintf(s.Unit[1], sizeof s.Unit[1],
                  "\xB0"
                  "F");
    // Alarm switches, modes and limits are left as the record holds them.
    for (int32_t& output : s.Family.Alarm_Output)
        output = 0;
    s.FamilyTail.Unit_Selector = kFirstCelsiusUnit; // shows Unit[0], the Celsius scale
}

int AfterLoad(const tmpl::FamilyDesc&, ModuleRecord* module) {
    // Loaded records are repaired before use, since a worksheet may lack the outputs and the
    // selector.
    SetRunStateDefaults(Of(module->settings));
    return 1;
}

int UnitSlot(const tmpl::FamilyDesc&, const void* settings, int) {
    // The channel argument is ignored because every channel shares the one selector. The
    // const_cast only lets Of read the settings.
    return Of(const_cast<void*>(settings)).FamilyTail.Unit_Selector;
}

// ---- start ----

// A used channel's alarm limits go into its commands: a worksheet's limit
// outside the dialog's bounds is refused like any value out of range.
tmpl::Refusal LimitRefused(const char* field, int channel, double limit) {
    char value[40];
    // %g prints 750.5 as "750.5", and the allowed text reads "-600 to 600".
    std::snprintf(value, sizeof value, "%g", limit);
    char allowed[64];
    std::snprintf(allowed, sizeof allowed, "-%g to %g", kLimitBound, kLimitBound);
    return tmpl::Refusal{field, "", value, allowed}.At(channel);
}

tmpl::Refusal CheckSettings(const tmpl::FamilyDesc&, const void* settings) {
    const Settings& s = Of(const_cast<void*>(settings));
    for (int channel = 0; channel < kModuleChannels; ++channel) {
        // Only used channels with the alarm on are checked, since only they send limits.
        if (!(s.Channel_Mask & (1u << channel)) || !s.Family.Alarm_On[channel])
            continue;
        // A limit passes only when clamping leaves it unchanged: 600 passes, 600.01 is refused,
        // and NaN is refused because it is unequal even to itself. The high limit is checked
        // before the low one, and the first refusal is returned.
        if (ClampAlarmLimit(s.Family.Alarm_High[channel]) != s.Family.Alarm_High[channel])
            return LimitRefused("Alarm_High", channel, s.Family.Alarm_High[channel]);
        if (ClampAlarmLimit(s.Family.Alarm_Low[channel]) != s.Family.Alarm_Low[channel])
            return LimitRefused("Alarm_Low", channel, s.Family.Alarm_Low[channel]);
    }
    // An empty Refusal when every checked limit is in bounds.
    return {};
}

// waitMs defaults to 7000; Configure passes 0 for its type read.
int Send(const tmpl::StartContext& start, char (&buffer)[40], int waitMs = 7000) {
    return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, waitMs);
}

// The channel's alarm limits, or both alarms switched off.
int ConfigureAlarm(const tmpl::StartContext& start, const Settings& s, int channel) {
    const int address = s.Module_Address;
    char buffer[40];
    if (!s.Family.Alarm_On[channel]) {
        // With the alarm off, the high and then the low alarm are cleared, as in "@01DHC3" and
        // "@01DLC3" for address 1 and channel 3.
        tmpl::FormatCommand(buffer, "@%02XDHC%01X", address, channel);
        if (!Send(start, buffer))
            return 0;
        tmpl::FormatCommand(buffer, "@%02XDLC%01X", address, channel);
        return Send(start, buffer);
    }
    // LO when latched and MO when momentary, placed after the channel digit.
    const char* mode = s.Family.Alarm_Latched[channel] ? "LO" : "MO";
    const int output = s.Family.Alarm_Output[channel];
    // For address 1, channel 3, high limit 85.5, latched, output 2, the command is
    // "@01HI+085.50C3LO2". A low limit of -10 gives "@01LO-010.00C3LO2".
    tmpl::FormatCommand(buffer, "@%02XHI%+07.2fC%01X%s%01X", address, s.Family.Alarm_High[channel],
                        channel, mode, output);
    // A failed high command returns before the low one is sent.
    if (!Send(start, buffer))
        return 0;
    tmpl::FormatCommand(buffer, "@%02XLO%+07.2fC%01X%s%01X", address, s.Family.Alarm_Low[channel],
                        channel, mode, output);
    return Send(start, buffer);
}

// Format, scale, channel enable, then per used channel its type and alarm.
int Configure(const tmpl::StartContext& start) {
    const Settings& s = Of(start.settings);
    const int address = s.Module_Address;
    char buffer[40];
    // The doubled % gives one literal % at the start. Address twice, 00, the baud code and the
    // checksum format follow, each as two hex digits.
    tmpl::FormatCommand(buffer, "%%%02X%02X%02X%02X%02X", address, address, 0,
                        s.Port.Baud_Rate + analog::kBaudCodeOffset,
                        start.checksum ? analog::kChecksumFormat : 0);
    if (!Send(start, buffer))
        return 0;
    // Selector 2 sends 'F', and selectors 0 and 1 send 'C'.
    tmpl::FormatCommand(buffer, "~%02XD%c", address, s.FamilyTail.Unit_Selector > 1 ? 'F' : 'C');
    if (!Send(start, buffer))
        return 0;
    // The whole mask as two hex digits. Channels 0 and 2 (mask 5) give "$01505".
    tmpl::FormatCommand(buffer, "$%02X5%02X", address, s.Channel_Mask);
    if (!Send(start, buffer))
        return 0;
    // Types and alarms are set only for used channels; the others keep what the module holds.
    for (int channel = 0; channel < kModuleChannels; ++channel) {
        if (!(s.Channel_Mask & (1u << channel)))
            continue;
        tmpl::FormatCommand(buffer, "$%02X8C%01X", address, channel);
        // The type read uses a wait of 0, unlike the 7000 of the other commands.
        if (!Send(start, buffer, 0))
            return 0;
        // "!AACnRtt": the module's code follows the channel.
        const int code = TypeCode(s.Family.TC_Type[channel]);
        // The type is set only when it differs. Type 4 expects 0x64 at byte 6; any other code
        // there sends "$017C2R64" for channel 2.
        if (tmpl::ReplyByteAt(buffer, 6) != code) {
            tmpl::FormatCommand(buffer, "$%02X7C%01XR%02X", address, channel, code);
            if (!Send(start, buffer))
                return 0;
        }
        // Any failure returns 0 and leaves the later channels unconfigured.
        if (!ConfigureAlarm(start, s, channel))
            return 0;
    }
    return 1;
}

// ---- settings dialog ----

int Current() {
    const unsigned channel = tmpl::CurrentChannel();
    // Any index of 16 or above becomes -1, the no-channel value the handlers test for.
    return channel < 16 ? static_cast<int>(channel) : -1;
}

void ShowUnitLabels(HWND dialog, const Settings& s, int channel) {
    // With the alarm off both labels are cleared. With it on, types 0..13 show a single space,
    // while types 14..20 keep whatever text the labels last had.
    if (!s.Family.Alarm_On[channel]) {
        SetDlgItemText(dialog, IDC_HIGH_UNIT, "");
        SetDlgItemText(dialog, IDC_LOW_UNIT, "");
    } else if (s.Family.TC_Type[channel] <= kLastLabelledType) {
        SetDlgItemText(dialog, IDC_HIGH_UNIT, " ");
        SetDlgItemText(dialog, IDC_LOW_UNIT, " ");
    }
}

void ShowAlarmFields(HWND dialog, Settings& s, int channel) {
    const bool on = s.Family.Alarm_On[channel] != 0;
    // The mode radios, both limits and the output list are enabled only while the alarm is on.
    for (int id : {IDC_MOMENTARY, IDC_LATCH, IDC_HIGH, IDC_LOW, IDC_ALARM_OUTPUT})
        EnableWindow(GetDlgItem(dialog, id), on);
    if (!on) {
        // Disabled limits show " ---" instead of a number.
        SetDlgItemText(dialog, IDC_HIGH, " ---");
        SetDlgItemText(dialog, IDC_LOW, " ---");
        return;
    }
    double& high = s.Family.Alarm_High[channel];
    double& low = s.Family.Alarm_Low[channel];
    // Clamping writes into the working settings, so an entered 700 is both stored and shown as
    // 600.
    high = ClampAlarmLimit(high);
    low = ClampAlarmLimit(low);
    SetDlgItemText(dialog, IDC_HIGH, FormatAnalogValue(high));
    SetDlgItemText(dialog, IDC_LOW, FormatAnalogValue(low));
    CheckRadioButton(dialog, IDC_MOMENTARY, IDC_LATCH,
                     s.Family.Alarm_Latched[channel] ? IDC_LATCH : IDC_MOMENTARY);
}

// The alarm output list opens at its first entry; a current channel's
// fields then select its own.
void DialogInit(const tmpl::FamilyDesc&, HWND dialog, void*) {
    SendDlgItemMessage(dialog, IDC_ALARM_OUTPUT, CB_SETCURSEL, 0, 0);
}

void ShowChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
    Settings& s = Of(work);
    // The radios are set first, then labels and fields, both of which read Alarm_On.
    CheckRadioButton(dialog, IDC_ALARM_ON, IDC_ALARM_OFF,
                     s.Family.Alarm_On[channel] ? IDC_ALARM_ON : IDC_ALARM_OFF);
    ShowUnitLabels(dialog, s, channel);
    ShowAlarmFields(dialog, s, channel);
}

bool DialogCommand(const tmpl::FamilyDesc&, HWND dialog, void* work, int id, int code) {
    Settings& s = Of(work);
    const int channel = Current();
    // Returns true for notifications handled here and false for those left to the frame.
    switch (id) {
    case IDC_ALARM_ON:
    case IDC_ALARM_OFF:
        if (code != BN_CLICKED)
            return false;
        // Without a current channel the click is still taken, but nothing is stored.
        if (channel >= 0) {
            s.Family.Alarm_On[channel] = id == IDC_ALARM_ON;
            ShowUnitLabels(dialog, s, channel);
            ShowAlarmFields(dialog, s, channel);
        }
        return true;
    case IDC_MOMENTARY:
    case IDC_LATCH:
        if (code != BN_CLICKED)
            return false;
        if (channel >= 0)
            s.Family.Alarm_Latched[channel] = id == IDC_LATCH;
        return true;
    case IDC_HIGH:
    case IDC_LOW: {
        if (code != EN_KILLFOCUS)
            return false;
        if (channel < 0)
            return true;
        // The text is parsed when the field loses focus, and ShowAlarmFields then clamps and
        // redisplays it, so "700" becomes 600.
        char text[401] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        (id == IDC_HIGH ? s.Family.Alarm_High : s.Family.Alarm_Low)[channel] = ParseValue(text);
        ShowAlarmFields(dialog, s, channel);
        return true;
    }
    case IDC_UNIT:
        if (code != CBN_SELCHANGE)
            return false;
        if (channel >= 0) {
            const LRESULT index = SendDlgItemMessage(dialog, IDC_UNIT, CB_GETCURSEL, 0, 0);
            // List index 0 or 1 gives selector 1, which Configure sends as Celsius. Any other
            // index, including CB_ERR's -1 for no selection, gives 2, sent as Fahrenheit. Selector
            // 0 comes only from defaults and repair.
            s.FamilyTail.Unit_Selector = index == 0 || index == 1 ? 1 : kFahrenheitSelector;
        }
        return false; // the frame's own handling of the unit list goes on
    default:
        return false;
    }
}

// Four model numbers, followed by 0.
constexpr int kAcceptedModels[] = {2038, 1038, 5038, 3038, 0};

// Seven positional brand rows. The default row has no fixed name and no caption.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2038_MODULE", nullptr, "KR2038_IN", nullptr, 1132},
    {BRAND_XX01, "1038_MODULE", "1038-00", "B9038_IN", "XX01-1038", 1132},
    {BRAND_XX04, "ZVTH8_MODULE", "ZELVTH8-00", "ZVTH9_IN", "DE04 ZEL-VTH8", 1132},
    {BRAND_XX03, "S5038_I_MODULE", "S5038-I-00", "S5038I_IN", "XX03 S5038-I", 1620},
    {BRAND_QARL, "I5038_I_MODULE", "I5038-I-00", "I5038I_IN", "QARD I5038-I", 1132},
    {BRAND_XX05, "O2038_MODULE", "O2038-00", "TVL2038_IN", "TVL-2038", 1132},
    {BRAND_XX06, "S3038_MODULE", "S3038-00", "HB3038_IN", "VA06-3038", 1132},
};

// An input family of eight channels whose no-answer handling is Stop. It has no default unit
// because SetDefaults writes Unit[0] and Unit[1] itself. Both unit-slot hooks read the one shared
// selector.
const tmpl::FamilyDesc kKr2038{
    .restartNote = "Restart 2038",
    .kind = tmpl::FamilyKind::Input,
    .channels = kModuleChannels,
    .modelNumber = 2038,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::Stop,
    .modelTexts = {1549, 1176, 1176},
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .defaultChannelName = "Vin %d",
    .defaultUnit = nullptr,
    .importedUnits = 2,
    .keptAtImport = kKeptAtImport,
    .dialogName = "DLG_KR2038",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = 1090,
    .menuCommand = 2991,
    .nameId = 1104,
    .iconBitmap = "KR2038_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults,
              .checkSettings = CheckSettings,
              .afterLoad = AfterLoad,
              .configure = Configure,
              .dialogInit = DialogInit,
              .dialogCommand = DialogCommand,
              .showChannel = ShowChannel,
              .unitSlot = UnitSlot,
              .hostUnitSlot = UnitSlot},
};

} // namespace

// Exports kKr2038 through the shared template entry points.
TMPL_ENTRY_POINTS(Kr2038, kKr2038)
