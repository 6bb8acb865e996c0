// What the analog output families (kr2083, kr2061, kr2036) share: the output
// ranges and their limits, the module's watchdog time byte, and the watchdog
// fields of their dialogs.
#pragma once

#include "bus/scan.h"
#include "families/analog/input_type.h"
#include "families/template/family.h"

#include <array>

namespace analog {

// The limits of an output range: a value or safe value beyond them would
// make a wrong module code (-1 mA would become about 19 mA).
struct OutputLimits {
    float low;
    float high;
};
// Range codes 0 to 2 of every analog output: 0-20 mA, 4-20 mA, 0-10 V.
inline constexpr OutputLimits kCurrent0To20{0.0f, 20.0f};
inline constexpr OutputLimits kCurrent4To20{4.0f, 20.0f};
inline constexpr OutputLimits kVoltage0To10{0.0f, 10.0f};
// The limits of codes 0 to 2; the widest of them for any other code.
OutputLimits LimitsOfRange(int code);
// `value` within `limits`; a value that is no number becomes the lower limit.
float Limited(float value, OutputLimits limits);

// Controls of the module watchdog group.
inline constexpr int IDC_WATCHDOG_ON = 1060;
inline constexpr int IDC_SAFE_UNIT = 1061;
inline constexpr int IDC_SAFE_VALUE = 1062;
inline constexpr int IDC_WATCHDOG_TIME = 1151;

// The watchdog group as a setting shows it: switch, time list "2" to "13",
// safe value with one decimal and its unit; "---" and everything but the
// switch disabled while it is off, and all of it while `locked`. Without a
// safe value (no channel chosen) its field and unit keep their text while on.
void ShowWatchdogFields(HWND dialog, bool on, int seconds, const float* safeValue, const char* unit,
                        bool locked = false);
// The safe value field as typed (a text that is no number reads as NaN).
float TypedSafeValue(HWND dialog);
// The safe value shown again as stored.
void ShowSafeValue(HWND dialog, float value);
// The time list's choice in seconds, 2..13; -1 for none.
int ChosenWatchdogTime(HWND dialog);

// One channel's watchdog settings as the dialog edits them. A null pointer
// leaves its control alone: no channel chosen (the switch and time of a
// module-wide watchdog are edited all the same).
struct WatchdogEdit {
    BOOL* on = nullptr;
    int32_t* seconds = nullptr;
    float* safeValue = nullptr;
    OutputLimits limits = kCurrent0To20; // what a typed safe value is kept within
    const char* unit = "";
    bool locked = false;
    // A typed safe value is kept only while the watchdog is on (the field shows "---").
    bool keepsValueOnlyWhileOn = false;
};
// The watchdog group of `edit`'s channel shown, its safe value within the
// limits (as the start sends it); without a channel the switch and time only.
void ShowWatchdog(HWND dialog, const WatchdogEdit& edit);
// The safe value as typed, within the limits.
void SaveSafeValue(HWND dialog, const WatchdogEdit& edit);
// The switch, time list and safe value field of the watchdog group handled;
// false for any other control.
bool WatchdogDialogCommand(HWND dialog, int id, int code, const WatchdogEdit& edit);

// The dialog hooks of a family whose channels' watchdog fields `WatchdogOf` gives.
template <WatchdogEdit (*WatchdogOf)(void* work, int channel)> struct WatchdogHooks {
    // The group shown when the dialog opens, also with no channel current.
    static void DialogInit(const tmpl::FamilyDesc&, HWND dialog, void* work) {
        ShowWatchdog(dialog, WatchdogOf(work, static_cast<int>(tmpl::CurrentChannel())));
    }
    static void ShowChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
        ShowWatchdog(dialog, WatchdogOf(work, channel));
    }
    static void SaveChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
        SaveSafeValue(dialog, WatchdogOf(work, channel));
    }
    static bool DialogCommand(const tmpl::FamilyDesc&, HWND dialog, void* work, int id, int code) {
        const int channel = static_cast<int>(tmpl::CurrentChannel());
        return WatchdogDialogCommand(dialog, id, code, WatchdogOf(work, channel));
    }
};

// The module's watchdog on: the port's keep-alive serves it from the start.
void ArmKeepAlive(const tmpl::StartContext& start, int port, int seconds);

// Slew rate choices, code = position, with consecutive texts.
template <int Count, int FirstText> constexpr std::array<tmpl::ListChoice, Count> SlewRates() {
    std::array<tmpl::ListChoice, Count> rates{};
    for (int i = 0; i < Count; ++i)
        rates[i] = {i, nullptr, nullptr, FirstText + i};
    return rates;
}

// A module that keeps each channel's safe value as its output (kr2036, and
// kr2061 under XX03 and QARL): its tripped state cleared ("~AA1"); off, the
// watchdog switched off ("~AA3000"); on, the keep-alive armed, each
// channel's value written ("#AAc" and the value in `valueForm`) and kept
// ("~AA5c"), then the time ("~AA31TT" in 100 ms units).
struct KeptSafeValues {
    int address;
    int port;
    BOOL on;
    int seconds;
    int channels;
    const char* valueForm;                               // "%06.3f"
    float (*valueOf)(const void* settings, int channel); // what channel `channel` keeps
};
int KeepSafeValues(const tmpl::StartContext& start, const KeptSafeValues& kept);

// The limits of a kr2061 range code (0 to 5).
OutputLimits LimitsOfWideRange(int code);

// A module whose Channel_Mask has no row keeps the mask a new module of its
// shape got: at load it is rebuilt from the inputs' channel numbers (up to
// the channels a stored worksheet may name). Numbers that name no such
// channel, or one twice, leave a mask that counts the inputs,
// or else give the lowest channels, and are numbered anew by the mask (a
// module without numbers keeps none).
int RebuildMaskAtLoad(const tmpl::FamilyDesc& family, ModuleRecord* module);

// "$AAF": 53 when the module counts its watchdog time in 53 ms units, else
// 100; 0 when the command failed (the experiment is stopped).
int WatchdogTimeUnit(const tmpl::StartContext& start, int address);

// The configuration command "%AAAATTCCFF" of an output module whose reply to
// "$AA2" does not already hold the type and data format wanted; 0 when a
// command failed.
int ConfigureOutput(const tmpl::StartContext& start, int address, int typeCode, int dataFormat);

// One blocking command with the module's address and further values; 0 when
// it failed (the experiment is stopped).
int Command(const tmpl::StartContext& start, char expected, int waitMs, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// What kr2036 and kr2061 share in their description: outputs written when
// they change, with a clock since the module's start, the module's watchdog
// armed by the family and the mask rebuilt at load.
// Each family sets its own fields on it, its hooks through
// ChangeWritingOutputHooks.
constexpr tmpl::FamilyDesc ChangeWritingOutputFamily() {
    return tmpl::FamilyDesc{
        .restartNote = nullptr,
        .kind = tmpl::FamilyKind::Output,
        .channels = 0,
        .modelNumber = 0,
        .acceptedModels = {},
        .noAnswer = tmpl::NoAnswer::Refuse,
        .modelTexts = tmpl::kTextsBySign,
        .addressRefusedText = 1171,
        .channelRequest = ScanAddWriteAo,
        .watchdog = tmpl::HostWatchdog::ArmedByFamily,
        .resetWatchdogAtStop = true,
        .writePolicy = tmpl::WritePolicy::OnChange,
        .clock = tmpl::Clock::SinceStart,
        .layout = {},
        .fieldTable = nullptr,
        .channelRuntimeSize = tmpl::kChangeChannelRuntimeSize,
        .defaultChannelName = nullptr,
        .defaultUnit = "V",
        .numbering = tmpl::Numbering::AtOkOnly,
        .connectorTimeBase = tmpl::ConnectorTimeBase::OwnOnly,
        .dialogName = nullptr,
        .hardwareControls = {},
        .helpId = 0,
        .channelBar = tmpl::ChannelBar::MaskPlain,
        .copyBox = tmpl::CopyBox::ShowsCopyFlag,
        .menuCommand = 0,
        .nameId = 0,
        .iconBitmap = nullptr,
        .brands = {},
        .hooks = {},
    };
}
// The family's own hooks with the shared ones.
constexpr tmpl::FamilyHooks ChangeWritingOutputHooks(tmpl::FamilyHooks hooks) {
    hooks.afterLoad = RebuildMaskAtLoad;
    return hooks;
}

} // namespace analog
