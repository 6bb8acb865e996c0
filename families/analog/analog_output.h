// What the analog output families (kr2083, kr2061, kr2036) share: the output
// ranges and their limits, the module's watchdog time byte, and the watchdog
// fields of their dialogs.
#pragma once

#include "families/template/family.h"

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
// switch disabled while it is off, and all of it while `locked`.
void ShowWatchdogFields(HWND dialog, bool on, int seconds, float safeValue, const char* unit,
                        bool locked = false);
// The safe value field as typed (a text that is no number reads as NaN).
float TypedSafeValue(HWND dialog);
// The safe value shown again as stored.
void ShowSafeValue(HWND dialog, float value);
// The time list's choice in seconds, 2..13; -1 for none.
int ChosenWatchdogTime(HWND dialog);

// The limits of a kr2061 range code (0 to 5).
OutputLimits LimitsOfWideRange(int code);

// A module whose Channel_Mask has no row keeps the mask a new module of its
// shape got: at load it is rebuilt from the inputs' channel numbers, or
// else the lowest bits, when it does not count the module's inputs.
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

} // namespace analog
