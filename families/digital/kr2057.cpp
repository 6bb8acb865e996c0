// kr2057: two-channel counter and frequency module with two alarms, each of
// which owns one of the module's two digital outputs. Outputs: the two
// counters and the two output states.
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "host/numtext.h"
#include "platform/dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#pragma pack(push, 1)
// A packed record of 600 bytes whose field offsets the asserts below pin; names and units have
// four entries, one per channel, the counter settings two, one per counter.
struct Settings {
    int32_t Version;
    char Channel_Name[4][24];
    ComPortConfig Port;
    // Padding that keeps Measure, and after it Module_Address at 192, where the asserts expect
    // them.
    int32_t unusedAfterPort;
    MeasureParams Measure;
    int32_t Module_Address;
    WORD Channel_Mask;
    // Pads the WORD mask to four bytes so Freq_Mode lands at 200.
    WORD unusedAfterMask;
    int32_t Freq_Mode; // 0 counter, 1 frequency
    int32_t Freq_Gate; // 0 "0.1 sec", 1 "1.0 sec"
    int32_t Input;     // 0 TTL, 1 photo isolated
    int32_t Gate_Mode; // 0 low level, 1 high level, 2 off
    // 0 off, 1 on; CheckSettings refuses any other value.
    int32_t Dig_Filter;
    int32_t Width_High; // µs, 4..1020
    // The same 4..1020 µs range as Width_High, held by Clamp in the dialog and by CheckSettings.
    int32_t Width_Low;
    int32_t Trig_High; // tenths of a volt, 1..50
    // The same 1..50 tenths as Trig_High; both levels go to the module only when Input is 0.
    int32_t Trig_Low;
    // Each two-entry array is indexed by counter, 0 or 1.
    BOOL Start_Counter[2];
    BOOL Load_Value[2];
    DWORD Counter_Value[2];
    BOOL Alarm_On[2];
    DWORD Alarm_Value[2];
    // 4 × 64 bytes from 276, ending at 532 where Copy_Channel_Name starts; its 16 flags and
    // unusedAtEnd fill the record to 600.
    char Unit[4][64];
    BOOL Copy_Channel_Name[16];
    int32_t unusedAtEnd;
};
#pragma pack(pop)
using S = Settings;

// Rows follow record order; the padding fields get no rows, and TMPL_FIELD_RANGE with 1 names each
// two-entry array as [0..1], the names the asserts look up.
constexpr auto kFieldTable = tmpl::JoinRows(
    std::array{TMPL_FIELD(S, Version, "int"), TMPL_FIELD_ALL(S, Channel_Name, "string[24]")},
    tmpl::PortRows<S>(), tmpl::MeasureRows<S>(),
    std::array{
        TMPL_FIELD(S, Module_Address, "int"), TMPL_FIELD(S, Channel_Mask, "WORD"),
        TMPL_FIELD(S, Freq_Mode, "int"), TMPL_FIELD(S, Freq_Gate, "int"),
        TMPL_FIELD(S, Input, "int"), TMPL_FIELD(S, Gate_Mode, "int"),
        TMPL_FIELD(S, Dig_Filter, "int"), TMPL_FIELD(S, Width_High, "int"),
        TMPL_FIELD(S, Width_Low, "int"), TMPL_FIELD(S, Trig_High, "int"),
        TMPL_FIELD(S, Trig_Low, "int"), TMPL_FIELD_RANGE(S, Start_Counter, "BOOL", 1),
        TMPL_FIELD_RANGE(S, Load_Value, "BOOL", 1), TMPL_FIELD_RANGE(S, Counter_Value, "DWORD", 1),
        TMPL_FIELD_RANGE(S, Alarm_On, "BOOL", 1), TMPL_FIELD_RANGE(S, Alarm_Value, "DWORD", 1),
        TMPL_FIELD_ALL(S, Unit, "string[64]"), TMPL_FIELD_ALL(S, Copy_Channel_Name, "BOOL")});
// Any change of a field's size or place fails one of these checks at compile time.
static_assert(sizeof(S) == 600);
static_assert(tmpl::FieldOffset(kFieldTable, "Port_Number") == 100);
static_assert(tmpl::FieldOffset(kFieldTable, "Use_Global_Settings") == 136);
static_assert(tmpl::FieldOffset(kFieldTable, "Dummy2") == 178);
static_assert(tmpl::FieldOffset(kFieldTable, "Module_Address") == 192);
static_assert(tmpl::FieldOffset(kFieldTable, "Channel_Mask") == 196);
static_assert(tmpl::FieldOffset(kFieldTable, "Freq_Mode") == 200);
static_assert(tmpl::FieldOffset(kFieldTable, "Trig_Low") == 232);
static_assert(tmpl::FieldOffset(kFieldTable, "Start_Counter[0..1]") == 236);
static_assert(tmpl::FieldOffset(kFieldTable, "Load_Value[0..1]") == 244);
static_assert(tmpl::FieldOffset(kFieldTable, "Counter_Value[0..1]") == 252);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_On[0..1]") == 260);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_Value[0..1]") == 268);
static_assert(tmpl::FieldOffset(kFieldTable, "Unit[0..3]") == 276);
static_assert(tmpl::FieldOffset(kFieldTable, "Copy_Channel_Name[0..15]") == 532);

// Per-module state during a run; it must fit the kRuntimeSize bytes the description gives as
// runtimeSize.
struct Runtime : tmpl::BasicRuntime {
    // Counter readings filled by the scan's counter reads and delivered as channels 0 and 1.
    float counter[2];
    // Scan handles; -1 for a channel that was not requested.
    int32_t counterHandle[2];
    int32_t stateHandle;
    BYTE outputs; // bit 0 output 0, bit 1 output 1
    // Queue of pressed actions, emptied by ClearActions.
    tmpl::ActionRing actions;
    WORD pattern; // the outputs the output actions set
    // Counters waiting for a start, stop or reset command; bit i is counter i, emptied when the
    // command goes out.
    WORD startBits, stopBits, resetBits;
};
constexpr int kRuntimeSize = 128;
static_assert(sizeof(Runtime) <= kRuntimeSize);

Runtime& Rt(const ModuleRecord* module) {
    return tmpl::RuntimeOf<Runtime>(module);
}
S& Own(const ModuleRecord* module) {
    return tmpl::SettingsOf<S>(module->settings);
}

// The Freq_Mode value for counter mode; 1 is frequency mode.
constexpr int kCounterMode = 0;
// Two counters and the two output states.
constexpr int kChannels = 4;
constexpr int kStateChannel = 2; // channels 2 and 3 come from one output-state read

// ---- lists ----
constexpr int IDC_MODE = 1100, IDC_GATE = 1101, IDC_INPUT = 1102, IDC_GATE_MODE = 1103;
// These entries give no text of their own, only a number in fourth place, unlike the gate times.
constexpr tmpl::ListChoice kModes[] = {{0, nullptr, nullptr, 1310}, {1, nullptr, nullptr, 1311}};
constexpr tmpl::ListChoice kGateTimes[] = {{0, "0.1 sec", nullptr}, {1, "1.0 sec", nullptr}};
constexpr tmpl::ListChoice kNoGateTime[] = {{0, "---", nullptr}};
constexpr tmpl::ListChoice kInputs[] = {{0, nullptr, nullptr, 1312}, {1, nullptr, nullptr, 1313}};
constexpr tmpl::ListChoice kGateModes[] = {
    {0, nullptr, nullptr, 1314}, {1, nullptr, nullptr, 1315}, {2, nullptr, nullptr, 1316}};
// The gate time is a choice in frequency mode only.
tmpl::ListEntries GateTimesFor(const tmpl::FamilyDesc&, const void* settings, int) {
    if (static_cast<const S*>(settings)->Freq_Mode == 1)
        return {kGateTimes};
    // Any other mode offers only the single "---" entry, value 0.
    return {kNoGateTime, true};
}
// Binds each of the four lists to its control and field; the gate list comes from GateTimesFor and
// so follows the current Freq_Mode.
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_MODE, .field = TMPL_LIST_FIELD(S, Freq_Mode), .choices = kModes},
    {.control = IDC_GATE, .field = TMPL_LIST_FIELD(S, Freq_Gate), .choicesFor = GateTimesFor},
    {.control = IDC_INPUT, .field = TMPL_LIST_FIELD(S, Input), .choices = kInputs},
    {.control = IDC_GATE_MODE, .field = TMPL_LIST_FIELD(S, Gate_Mode), .choices = kGateModes},
};

// ---- dialog ----
constexpr int IDC_FILTER_OFF = 1104, IDC_FILTER_ON = 1105;
constexpr int IDC_WIDTH_HIGH = 1106, IDC_WIDTH_LOW = 1107;
constexpr int IDC_TRIG_HIGH = 1108, IDC_TRIG_LOW = 1109;
constexpr int IDC_ALARM_ON = 1117, IDC_ALARM_OFF = 1118, IDC_ALARM_VALUE = 1119;
constexpr int IDC_START = 1120, IDC_LOAD = 1121, IDC_PRESET = 1122;
// Every control id of the dialog above: 1100 to 1109 and 1117 to 1122.
constexpr int kHardwareControls[] = {1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107,
                                     1108, 1109, 1117, 1118, 1119, 1120, 1121, 1122};

// Limits shared by the dialog and CheckSettings: widths in µs, trigger levels in tenths of a volt.
constexpr int kWidthMin = 4, kWidthMax = 1020, kTrigMin = 1, kTrigMax = 50;

// E.g. 2000 gives 1020 and -5 gives 4 with the width limits; the cast is reached only for a value
// already in range.
int Clamp(long value, int low, int high) {
    return value < low ? low : value > high ? high : static_cast<int>(value);
}
void ShowInt(HWND dialog, int id, long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%ld", value);
    SetDlgItemText(dialog, id, text);
}
void ShowUnsigned(HWND dialog, int id, DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    SetDlgItemText(dialog, id, text);
}
// Divides by ten first, so a stored 24 is shown as 2.4 with one decimal.
void ShowTenths(HWND dialog, int id, int tenths) {
    char text[32];
    FormatValue(text, tenths / 10.0, 1);
    SetDlgItemText(dialog, id, text);
}
// Empty or non-numeric text gives 0, which Clamp then raises to kWidthMin.
long ReadLong(HWND dialog, int id) {
    char text[32] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return std::strtol(text, nullptr, 10);
}
// Empty or non-numeric text gives 0.
DWORD ReadUnsigned(HWND dialog, int id) {
    char text[32] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}
int ReadTenths(HWND dialog, int id) {
    char text[32] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    // ParseValue reads volts; e.g. "2.47" gives 24.7, which is cut to 24.
    const double tenths = ParseValue(text) * 10.0;
    // Cut to an integer before it is limited; far beyond the range is the range's end.
    return tenths >= kTrigMax ? kTrigMax : tenths <= kTrigMin ? kTrigMin : static_cast<int>(tenths);
}

// Fills the controls that no list covers from the working copy: the filter buttons, the pulse
// widths and the trigger levels.
void DialogInit(const tmpl::FamilyDesc&, HWND dialog, void* work) {
    const S& w = *static_cast<S*>(work);
    // Any nonzero Dig_Filter checks the On button.
    CheckRadioButton(dialog, IDC_FILTER_OFF, IDC_FILTER_ON,
                     IDC_FILTER_OFF + (w.Dig_Filter ? 1 : 0));
    ShowInt(dialog, IDC_WIDTH_HIGH, w.Width_High);
    ShowInt(dialog, IDC_WIDTH_LOW, w.Width_Low);
    ShowTenths(dialog, IDC_TRIG_HIGH, w.Trig_High);
    ShowTenths(dialog, IDC_TRIG_LOW, w.Trig_Low);
}

void Enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// The counter and alarm controls of counter 0 or 1; for any other channel,
// cleared and locked.
void ShowChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
    const S& w = *static_cast<S*>(work);
    const bool counter = channel == 0 || channel == 1;
    // Nothing can be changed while an experiment runs.
    const bool editable = counter && !bExperimentIsRunning;
    for (int id : {IDC_ALARM_ON, IDC_ALARM_OFF, IDC_START, IDC_LOAD})
        Enable(dialog, id, editable);
    // The counter test comes first, so Load_Value, Start_Counter and Alarm_On, two entries each,
    // are never indexed with channel 2 or 3.
    CheckDlgButton(dialog, IDC_LOAD,
                   counter && w.Load_Value[channel] ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_START,
                   counter && w.Start_Counter[channel] ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(dialog, IDC_ALARM_ON, IDC_ALARM_OFF,
                     counter && w.Alarm_On[channel] ? IDC_ALARM_ON : IDC_ALARM_OFF);
    // The preset is shown, and editable, only while Load_Value is set; otherwise the field reads
    // "---".
    const bool load = counter && w.Load_Value[channel];
    if (load)
        ShowUnsigned(dialog, IDC_PRESET, w.Counter_Value[channel]);
    else
        SetDlgItemText(dialog, IDC_PRESET, "---");
    Enable(dialog, IDC_PRESET, load && editable);
    const bool alarm = counter && w.Alarm_On[channel];
    if (alarm)
        ShowUnsigned(dialog, IDC_ALARM_VALUE, w.Alarm_Value[channel]);
    else
        SetDlgItemText(dialog, IDC_ALARM_VALUE, "---");
    Enable(dialog, IDC_ALARM_VALUE, alarm && editable);
}

// Writes each edit into the working copy; the counter controls act only while channel 0 or 1 is
// current, and any id not handled here returns false.
bool DialogCommand(const tmpl::FamilyDesc& family, HWND dialog, void* work, int id, int code) {
    S& w = *static_cast<S*>(work);
    const unsigned current = tmpl::CurrentChannel();
    const bool counter = current == 0 || current == 1;
    switch (id) {
    case IDC_FILTER_OFF:
    case IDC_FILTER_ON:
        if (code == BN_CLICKED)
            w.Dig_Filter = id - IDC_FILTER_OFF;
        return true;
    case IDC_WIDTH_HIGH:
    case IDC_WIDTH_LOW:
        // Checked when the field loses focus, then shown again so the box holds the stored value,
        // e.g. "3" becomes 4.
        if (code == EN_KILLFOCUS) {
            int32_t& width = id == IDC_WIDTH_HIGH ? w.Width_High : w.Width_Low;
            width = Clamp(ReadLong(dialog, id), kWidthMin, kWidthMax);
            ShowInt(dialog, id, width);
        }
        return true;
    case IDC_TRIG_HIGH:
    case IDC_TRIG_LOW:
        if (code == EN_KILLFOCUS) {
            int32_t& level = id == IDC_TRIG_HIGH ? w.Trig_High : w.Trig_Low;
            // ReadTenths already keeps the level within 1..50.
            level = ReadTenths(dialog, id);
            ShowTenths(dialog, id, level);
        }
        return true;
    case IDC_ALARM_ON:
    case IDC_ALARM_OFF:
        if (code == BN_CLICKED && counter) {
            w.Alarm_On[current] = id == IDC_ALARM_ON;
            // Redrawn so that the alarm value field follows the new state, shown or "---".
            ShowChannel(family, dialog, work, static_cast<int>(current));
        }
        return true;
    case IDC_ALARM_VALUE:
    case IDC_PRESET:
        if (code == EN_KILLFOCUS && counter) {
            // One handler for both fields; the id picks the preset or the alarm limit of the
            // current counter.
            DWORD& value = id == IDC_PRESET ? w.Counter_Value[current] : w.Alarm_Value[current];
            value = ReadUnsigned(dialog, id);
            ShowUnsigned(dialog, id, value);
        }
        return true;
    case IDC_START:
        if (code == BN_CLICKED && counter)
            w.Start_Counter[current] = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        return true;
    case IDC_LOAD:
        if (code == BN_CLICKED && counter) {
            w.Load_Value[current] = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
            // Redrawn so that the preset field is shown or greyed as Load_Value now says.
            ShowChannel(family, dialog, work, static_cast<int>(current));
        }
        return true;
    default:
        return false;
    }
}

// ---- defaults and checks ----
void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    S& s = tmpl::SettingsOf<S>(settings);
    // Counter mode, 0.1 s gate, TTL input, low-level gate, filter off.
    s.Freq_Mode = s.Freq_Gate = s.Input = s.Gate_Mode = s.Dig_Filter = 0;
    // The shortest width, 4 µs.
    s.Width_High = s.Width_Low = kWidthMin;
    s.Trig_High = 24; // 2.4 V
    s.Trig_Low = 8;   // 0.8 V
    for (int i = 0; i < 2; ++i) {
        // Each counter is started when a run starts and has its preset of 0 loaded.
        s.Start_Counter[i] = 1;
        s.Load_Value[i] = 1;
        s.Counter_Value[i] = 0;
        // As the dialog shows a new module: alarm off, limit 0.
        s.Alarm_On[i] = 0;
        s.Alarm_Value[i] = 0;
    }
}

// The numbers that go into configuration commands.
tmpl::Refusal CheckSettings(const tmpl::FamilyDesc&, const void* settings) {
    // Only the values written into commands as numbers are checked, not the list fields; the first
    // field out of range is refused.
    const S& s = *static_cast<const S*>(settings);
    if (s.Dig_Filter != 0 && s.Dig_Filter != 1)
        return tmpl::OutOfRange("Dig_Filter", s.Dig_Filter, 0, 1);
    if (s.Width_High < kWidthMin || s.Width_High > kWidthMax)
        return tmpl::OutOfRange("Width_High", s.Width_High, kWidthMin, kWidthMax);
    if (s.Width_Low < kWidthMin || s.Width_Low > kWidthMax)
        return tmpl::OutOfRange("Width_Low", s.Width_Low, kWidthMin, kWidthMax);
    if (s.Trig_High < kTrigMin || s.Trig_High > kTrigMax)
        return tmpl::OutOfRange("Trig_High", s.Trig_High, kTrigMin, kTrigMax);
    if (s.Trig_Low < kTrigMin || s.Trig_Low > kTrigMax)
        return tmpl::OutOfRange("Trig_Low", s.Trig_Low, kTrigMin, kTrigMax);
    return {};
}

// An action pressed before one run never fires in another.
void ClearActions(ModuleRecord* module) {
    Runtime& rt = Rt(module);
    // Also called from AddRequests, so each run begins with an empty ring and no pending bits.
    rt.actions = tmpl::ActionRing{};
    rt.pattern = rt.startBits = rt.stopBits = rt.resetBits = 0;
}
// Both hooks only clear the actions and always return 1.
int BeforeCreate(const tmpl::FamilyDesc&, ModuleRecord* module) {
    ClearActions(module);
    return 1;
}
int AfterLoad(const tmpl::FamilyDesc&, ModuleRecord* module) {
    ClearActions(module);
    return 1;
}

// ---- start ----
constexpr tmpl::BrandSet kFiveDigitWidths{BRAND_XX01, BRAND_XX03, BRAND_XX06, BRAND_QARL};

// Wraps one start context: buffer holds the command built by FormatCommand and, after a send, the
// module's reply that NumberAt3 and ReplyByteAt read.
struct Commands {
    const tmpl::StartContext& start;
    int address;
    char buffer[40];

    // Strict: the module must answer '!'; lenient: under XX01 any answer goes.
    bool Strict(int waitMs = 0) {
        // waitMs is 0 by default; Configure passes 7000 only for the configuration write.
        return tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum,
                                    waitMs) != 0;
    }
    bool Lenient() {
        return tmpl::ProcessLenientCommand(start.family, start.module, buffer, '!', start.checksum,
                                           0) != 0;
    }
    // The reply's number from position 3 on, in `base`; -1 when there is none.
    long NumberAt3(int base) const {
        // A reply of three characters or fewer carries no number.
        if (std::strlen(buffer) <= 3)
            return -1;
        char* end = nullptr;
        const unsigned long value = std::strtoul(buffer + 3, &end, base);
        // No digits at position 3 also gives -1; e.g. the reply "!0112" in base 16 gives 0x12 =
        // 18.
        return end == buffer + 3 ? -1 : static_cast<long>(value);
    }
};

// Brings the module in line with the settings: each step reads the current value and writes only
// when it differs; the first failed command returns 0, and 1 comes only after every step.
int Configure(const tmpl::StartContext& start) {
    const S& s = tmpl::SettingsOf<S>(start.settings);
    Commands c{start, s.Module_Address, {}};
    const bool counterMode = s.Freq_Mode == kCounterMode;

    // Reads the module's configuration; reply byte 3 is compared with 0x50 + Freq_Mode and byte 7
    // with the format.
    tmpl::FormatCommand(c.buffer, "$%02X2", c.address);
    if (!c.Strict())
        return 0;
    // E.g. checksum on with a 1.0 s gate gives 0x44; checksum off with 0.1 s gives 0.
    const int format = (start.checksum ? 0x40 : 0) + (s.Freq_Gate == 1 ? 4 : 0);
    if (tmpl::ReplyByteAt(c.buffer, 3) - 0x50 != s.Freq_Mode ||
        tmpl::ReplyByteAt(c.buffer, 7) != format) {
        // The address goes in twice, then 0x50 + mode, Baud_Rate + 3 and the format; e.g. address
        // 1, frequency mode, Baud_Rate 3, no checksum and a 1.0 s gate give "%0101510604".
        tmpl::FormatCommand(c.buffer, "%%%02X%02X%02X%02X%02X", c.address, c.address,
                            s.Freq_Mode + 0x50, s.Port.Baud_Rate + 3, format);
        // Only this write passes 7000 as waitMs.
        if (!c.Strict(7000))
            return 0;
    }

    tmpl::FormatCommand(c.buffer, "$%02XB", c.address);
    if (!c.Strict())
        return 0;
    // Input as one hex digit: 0 TTL, 1 photo isolated.
    if (c.NumberAt3(16) != s.Input) {
        tmpl::FormatCommand(c.buffer, "$%02XB%1X", c.address, s.Input);
        if (!c.Strict())
            return 0;
    }

    // Gate mode, filter and pulse widths are sent only when counting.
    if (counterMode) {
        tmpl::FormatCommand(c.buffer, "$%02XA", c.address);
        if (!c.Lenient())
            return 0;
        if (c.NumberAt3(16) != s.Gate_Mode) {
            tmpl::FormatCommand(c.buffer, "$%02XA%1X", c.address, s.Gate_Mode);
            if (!c.Lenient())
                return 0;
        }
        tmpl::FormatCommand(c.buffer, "$%02X4", c.address);
        if (!c.Lenient())
            return 0;
        // Only a '0' or a '1' at position 3 is compared; any other reply leaves the filter
        // unwritten.
        const char filter = std::strlen(c.buffer) > 3 ? c.buffer[3] : '\0';
        if ((s.Dig_Filter == 1 && filter == '0') || (s.Dig_Filter == 0 && filter == '1')) {
            tmpl::FormatCommand(c.buffer, "$%02X4%1X", c.address, s.Dig_Filter);
            if (!c.Lenient())
                return 0;
        }
        // E.g. width 4 is sent as 00004 under the four Brands listed, as 0004 under the others.
        const char* widthForm = kFiveDigitWidths.Has(Brand) ? "$%02X0%c%05d" : "$%02X0%c%04d";
        // The low width first, then the high one, each read before it is written.
        for (const auto& [level, width] : {std::pair{'L', s.Width_Low}, {'H', s.Width_High}}) {
            tmpl::FormatCommand(c.buffer, "$%02X0%c", c.address, level);
            if (!c.Lenient())
                return 0;
            if (c.NumberAt3(10) != width) {
                tmpl::FormatCommand(c.buffer, widthForm, c.address, level, width);
                if (!c.Lenient())
                    return 0;
            }
        }
    }

    // Trigger levels go out for the TTL input only, as two digits, e.g. 8 as 08.
    if (s.Input == 0) {
        for (const auto& [level, trig] : {std::pair{'L', s.Trig_Low}, {'H', s.Trig_High}}) {
            tmpl::FormatCommand(c.buffer, "$%02X1%c", c.address, level);
            if (!c.Lenient())
                return 0;
            if (c.NumberAt3(10) != trig) {
                tmpl::FormatCommand(c.buffer, "$%02X1%c%02d", c.address, level, trig);
                if (!c.Lenient())
                    return 0;
            }
        }
    }

    // Frequency mode ends here, so presets and alarms are left as the module has them.
    if (!counterMode)
        return 1;
    for (int i = 0; i < 2; ++i) {
        if (!s.Load_Value[i])
            continue;
        // Reads counter i; the hex number in the reply is compared with the preset.
        tmpl::FormatCommand(c.buffer, "@%02XG%1X", c.address, i);
        if (!c.Strict())
            return 0;
        if (c.NumberAt3(16) != static_cast<long>(s.Counter_Value[i])) {
            // The preset as eight hex digits, e.g. 4096 as 00001000.
            tmpl::FormatCommand(c.buffer, "@%02XP%1X%08lX", c.address, i,
                                static_cast<unsigned long>(s.Counter_Value[i]));
            if (!c.Strict())
                return 0;
        }
        // The same command the reset action sends, issued for each counter whose preset is loaded.
        tmpl::FormatCommand(c.buffer, "$%02X6%1X", c.address, i);
        if (!c.Strict())
            return 0;
    }
    for (int i = 0; i < 2; ++i) {
        if (s.Alarm_On[i]) {
            // Counter 0 uses RP and PA, counter 1 RA and SA, to read and write its alarm limit.
            tmpl::FormatCommand(c.buffer, i == 0 ? "@%02XRP" : "@%02XRA", c.address);
            if (!c.Strict())
                return 0;
            if (c.NumberAt3(16) != static_cast<long>(s.Alarm_Value[i])) {
                tmpl::FormatCommand(c.buffer, i == 0 ? "@%02XPA%08lX" : "@%02XSA%08lX", c.address,
                                    static_cast<unsigned long>(s.Alarm_Value[i]));
                if (!c.Strict())
                    return 0;
            }
        }
        // Enable or disable goes out for both alarms on every start, so an alarm switched off in
        // the settings is switched off in the module too.
        tmpl::FormatCommand(c.buffer, s.Alarm_On[i] ? "@%02XEA%1X" : "@%02XDA%1X", c.address, i);
        if (!c.Strict())
            return 0;
    }
    return 1;
}

// A counter read per counter channel, one output-state read for channels 2 and 3.
int AddRequests(const tmpl::StartContext& start) {
    const S& s = Own(start.module);
    Runtime& rt = Rt(start.module);
    // Clears pending actions and the last readings, and sets every handle to -1 before any request
    // is added.
    ClearActions(start.module);
    rt.outputs = 0;
    rt.counter[0] = rt.counter[1] = 0;
    rt.counterHandle[0] = rt.counterHandle[1] = rt.stateHandle = -1;
    for (int i = 0; i < 2; ++i) {
        // Channel_Mask bits 0 and 1 are the two counters.
        if (!(s.Channel_Mask & (1u << i)))
            continue;
        rt.counterHandle[i] = ScanAddReadCounter(s.Port.Port_Number, s.Module_Address, i,
                                                 &rt.counter[i], start.checksum);
        // The first refused request ends the set-up with 0.
        if (rt.counterHandle[i] < 0)
            return 0;
    }
    if (s.Channel_Mask & 0x0E) {
        // One read fills rt.outputs for both output-state channels.
        rt.stateHandle =
            ScanAddReadDioAt4(s.Port.Port_Number, s.Module_Address, &rt.outputs, start.checksum);
        if (rt.stateHandle < 0)
            return 0;
    }
    return 1;
}

// The counters stopped, then started where the settings say, after the watchdog.
int StartCounters(const tmpl::StartContext& start) {
    const S& s = Own(start.module);
    // Frequency mode sends nothing and returns 1.
    if (s.Freq_Mode != kCounterMode)
        return 1;
    Commands c{start, s.Module_Address, {}};
    for (int i = 0; i < 2; ++i) {
        // Each counter is stopped first, then started again only if Start_Counter says so; e.g.
        // address 1, counter 0 gives "$01500", then "$01501".
        tmpl::FormatCommand(c.buffer, "$%02X5%1X0", c.address, i);
        if (!c.Strict())
            return 0;
        if (!s.Start_Counter[i])
            continue;
        tmpl::FormatCommand(c.buffer, "$%02X5%1X1", c.address, i);
        if (!c.Strict())
            return 0;
    }
    return 1;
}

namespace watchdog_steps {
using enum tmpl::WatchdogArg;
using tmpl::WatchdogCommand;
// Model 2057: the time unit the module tells, time and safe value in one command.
constexpr tmpl::WatchdogStep k2057On[] = {tmpl::kArmPort, tmpl::kReadTimeUnit,
                                          WatchdogCommand("~%02X21%02X%02X", {Time, Safe})};
// Off for model 2057: zero time, together with the safe value.
constexpr tmpl::WatchdogStep k2057Off[] = {WatchdogCommand("~%02X20%02X%02X", {Zero, Safe})};
// Model 5057: a trip cleared, then its fixed time.
constexpr tmpl::WatchdogStep k5057On[] = {WatchdogCommand("~%02X1"), tmpl::kArmPort,
                                          WatchdogCommand("~%02X31FE")};
// Off for model 5057: the trip cleared, then zero time.
constexpr tmpl::WatchdogStep k5057Off[] = {WatchdogCommand("~%02X1"),
                                           WatchdogCommand("~%02X30%02X", {Zero})};
} // namespace watchdog_steps
constexpr tmpl::WatchdogSetup k2057Watchdog{watchdog_steps::k2057On, watchdog_steps::k2057Off};
constexpr tmpl::WatchdogSetup k5057Watchdog{watchdog_steps::k5057On, watchdog_steps::k5057Off};
// Model 2057 under BRAND_DEFAULT; model 5057 under XX03 and QARL.
constexpr tmpl::ModuleWatchdog kModuleWatchdog[] = {
    {{BRAND_DEFAULT}, 2057, &k2057Watchdog},
    {{BRAND_XX03, BRAND_QARL}, 5057, &k5057Watchdog},
};

// ---- experiment cycle ----
int ChannelOf(const tmpl::FamilyDesc& family, const ModuleRecord* module, int output) {
    // ChannelOfConnection over the used channels gives the module channel that stands behind an
    // output.
    return tmpl::ChannelOfConnection(tmpl::UsedChannels(family, module), output);
}

int OutputRequest(const tmpl::FamilyDesc& family, ModuleRecord* module, int output) {
    const int channel = ChannelOf(family, module, output);
    // Each counter has a request of its own; channels 2 and 3 share the one state read.
    return channel == 0 || channel == 1 ? Rt(module).counterHandle[channel]
                                        : Rt(module).stateHandle;
}

bool Deliver(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    const Runtime& rt = Rt(module);
    const int k = rt.currentChannel;
    const int channel = ChannelOf(family, module, k);
    // Channel 2 is output bit 0 and channel 3 bit 1, given as 5.0 when set; e.g. outputs 2 gives
    // 0.0 on channel 2 and 5.0 on channel 3.
    const float value = channel == 0 || channel == 1                     ? rt.counter[channel]
                        : (rt.outputs >> (channel - kStateChannel)) & 1u ? 5.0f
                                                                         : 0.0f;
    return tmpl::DeliverValue(module, k, value);
}

// ---- actions ----
enum ActionCode { kStart = 14, kStop = 15, kReset = 16, kWritePattern = 17 };

// Start, stop and reset are offered only in counter mode.
bool InCounterMode(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM) {
    return Own(module).Freq_Mode == kCounterMode;
}
// An output whose alarm is on belongs to the alarm.
WORD FreeOutputs(const ModuleRecord* module, WPARAM bits) {
    const S& s = Own(module);
    // Only the two output bits count.
    WORD free = static_cast<WORD>(bits & 3);
    for (int i = 0; i < 2; ++i)
        if (s.Alarm_On[i])
            free &= static_cast<WORD>(~(1u << i));
    // E.g. bits 3 with Alarm_On[0] set give 2.
    return free;
}
bool HasFreeOutputs(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    return FreeOutputs(module, bits) != 0;
}
// The bits only gather here; SendAction sends them and then clears them.
void AddStart(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).startBits |= bits & 3;
}
void AddStop(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).stopBits |= bits & 3;
}
void AddReset(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).resetBits |= bits & 3;
}
// The pattern keeps its bits from one press to the next until they are reset; an output held by an
// alarm is never changed.
void SetOutputs(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).pattern |= FreeOutputs(module, bits);
}
void ResetOutputs(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM bits) {
    Rt(module).pattern &= static_cast<WORD>(~FreeOutputs(module, bits));
}

// One command per counter whose bit is set, then the bits are spent.
void SendPerCounter(const tmpl::FamilyDesc& family, ModuleRecord* module, WORD& bits,
                    const char* format) {
    const int address = Own(module).Module_Address;
    for (int i = 0; i < 2; ++i) {
        if (!(bits & (1u << i)))
            continue;
        char command[40];
        // E.g. address 1, counter 1 and the start format give "$01511".
        std::snprintf(command, sizeof command, format, address, i);
        tmpl::SendActionCommand(family, module, command);
    }
    bits = 0;
}

// Gets one of the action codes; start, stop and reset go out for every counter gathered since the
// last send of that code.
void SendAction(const tmpl::FamilyDesc& family, ModuleRecord* module, int code) {
    Runtime& rt = Rt(module);
    switch (code) {
    case kStart:
        SendPerCounter(family, module, rt.startBits, "$%02X5%1X1");
        break;
    case kStop:
        SendPerCounter(family, module, rt.stopBits, "$%02X5%1X0");
        break;
    case kReset:
        SendPerCounter(family, module, rt.resetBits, "$%02X6%1X");
        break;
    case kWritePattern: {
        char command[40];
        // Both outputs are written at once from the pattern, e.g. pattern 2 at address 1 gives
        // "@01DO02".
        std::snprintf(command, sizeof command, "@%02XDO%02X", Own(module).Module_Address,
                      rt.pattern & 3u);
        tmpl::SendActionCommand(family, module, command);
        break;
    }
    default:
        break;
    }
}

// The fourth value is one of SendAction's codes; setting and resetting outputs both use
// kWritePattern, so either one sends the whole pattern.
constexpr tmpl::ActionRow kActions[] = {
    {14, "KR2057_START_COUNTER", 1334, kStart, InCounterMode, AddStart},
    {15, "KR2057_STOP_COUNTER", 1335, kStop, InCounterMode, AddStop},
    {16, "KR2057_RESET_COUNTER", 1330, kReset, InCounterMode, AddReset},
    {17, "KR2057_SET_DOUT", 1332, kWritePattern, HasFreeOutputs, SetOutputs},
    {18, "KR2057_RESET_DOUT", 1333, kWritePattern, HasFreeOutputs, ResetOutputs},
};

constexpr int kAcceptedModels[] = {2057, 1057, 5057, 3057, 0};
// Counters have no unit; output states are delivered as 5.0 or 0.0, so they carry V.
constexpr tmpl::ChannelDefault kChannelDefaults[] = {
    {"Counter 0", ""}, {"Counter 1", ""}, {"Alarm 0 / DO0", "V"}, {"Alarm 1 / DO1", "V"}};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2057_MODULE", nullptr, "KR2057_IN", nullptr, 1144},
    {BRAND_XX01, "1057_MODULE", "1057-00", "A1057_IN", "XX01-1057", 1144},
    {BRAND_XX04, "ZELCNT2", "ZELCNT2-00", "ZCNT2_IN", "DE04 ZEL-CNT2", 1144},
    {BRAND_XX03, "S5057_MODULE", "S5057-00", "S5057_IN", "XX03-5057", 1614},
    {BRAND_XX05, "O2057_MODULE", "O2057-00", "TVL2057I_IN", "TVL-2057", 1144},
    {BRAND_XX06, "S3057_MODULE", "S3057-00", "HB3057_IN", "VA06-3057", 1144},
    {BRAND_QARL, "I5057_MODULE", "I5057-00", "I5057_IN", "QARD-5057", 1144},
};

// Ties the pieces together: the hooks above, XX01 as the lenient Brand that Commands::Lenient
// relies on, and actions not kept for the next run, in line with ClearActions.
const tmpl::FamilyDesc kKr2057{
    .restartNote = "Restart 2057",
    .kind = tmpl::FamilyKind::Input,
    .channels = kChannels,
    .modelNumber = 2057,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::Refuse,
    .modelTexts = tmpl::kTextsBySign,
    .addressRefusedText = 1171,
    .lenientBrands = {BRAND_XX01},
    .requestRefusedText = 1179,
    .watchdog = tmpl::HostWatchdog::ArmedByFamily,
    .moduleWatchdog = kModuleWatchdog,
    .resetWatchdogAtStop = true,
    .layout = tmpl::LayoutOf<S>(),
    .fieldTable = kFieldTable.data(),
    .runtimeSize = kRuntimeSize,
    .channelRuntimeSize = tmpl::kUnusedChannelRuntimeSize,
    .defaultChannelName = "Counter %d",
    .defaultUnit = "",
    .exchangesNames = false,
    .numbering = tmpl::Numbering::NotAtLoad,
    .actions = {.rows = kActions,
                .ring = [](const tmpl::FamilyDesc&, ModuleRecord* m) { return &Rt(m).actions; },
                .send = SendAction,
                .keptForNextRun = false},
    .createdChannels = 1,
    .channelDefaults = kChannelDefaults,
    .connectorTimeBase = tmpl::ConnectorTimeBase::OwnOnly,
    .dialogName = "DLG_KR2057",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = 1145,
    .channelBar = tmpl::ChannelBar::MaskPlain,
    .watchdogBits = 2,
    .watchdogButtonBrands = {BRAND_DEFAULT, BRAND_XX03, BRAND_QARL},
    .okNeedsChannel = true,
    .menuCommand = 2965,
    .nameId = 1114,
    .iconBitmap = "KR2057_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults,
              .checkSettings = CheckSettings,
              .beforeCreate = BeforeCreate,
              .afterLoad = AfterLoad,
              .configure = Configure,
              .addRequests = AddRequests,
              .afterRequests = StartCounters,
              .outputRequest = OutputRequest,
              .deliverReply = Deliver,
              .dialogInit = DialogInit,
              .dialogCommand = DialogCommand,
              .showChannel = ShowChannel},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2057, kKr2057)
