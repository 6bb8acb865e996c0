/*
 * Turns an analog output module's range code into value limits, and rebuilds a stored module's
 * channel mask from its inputs' channel numbers at load. Runs the watchdog group of the output
 * dialogs: a WatchdogEdit points at one channel's settings, and the show, save and command helpers
 * read and write through it. Holds the blocking start-up commands: safe values kept in the module,
 * the watchdog time unit, and the output configuration.
 */
#include "families/analog/analog_output.h"

#include "families/template/services.h"
#include "host/numtext.h"
#include "platform/dialog.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace analog {

// Any code other than 0 to 2 falls back to 0 to 20.
OutputLimits LimitsOfRange(int code) {
    switch (code) {
    case 0:
        return kCurrent0To20;
    case 1:
        return kCurrent4To20;
    case 2:
        return kVoltage0To10;
    default:
        return {0.0f, 20.0f};
    }
}

// Codes 0 to 2 share LimitsOfRange, and so does any unknown code.
OutputLimits LimitsOfWideRange(int code) {
    switch (code) {
    case 3:
        return {-10.0f, 10.0f};
    case 4:
        return {0.0f, 5.0f};
    case 5:
        return {-5.0f, 5.0f};
    default:
        return LimitsOfRange(code);
    }
}

int RebuildMaskAtLoad(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    WORD* mask = tmpl::View(family, module).Channel_Mask;
    const int inputs = module->inputCount;
    const int channels = tmpl::StoredChannels(family);
    // Without a mask, or with an input count the stored channels cannot hold, the module is
    // accepted as it is.
    if (!mask || inputs < 0 || inputs > channels)
        return 1;
    // The channel numbers the worksheet keeps name the channels, whatever
    // mask the new module got.
    unsigned named = 0;
    // `named` collects one bit per channel named, and ~0u marks a bad number and stops the loop.
    // For example, numbers 3 and 1 give bits 2 and 0, so the mask is 5. Numbers 1 and 1 stop at
    // the second. A 0 gives channel -1, so it is bad as well.
    for (int k = 0; k < inputs && named != ~0u; ++k) {
        const int channel = InputChannelNumber(module, k) - 1; // the host counts from 1
        const bool valid = channel >= 0 && channel < channels && !(named & 1u << channel);
        named = valid ? named | 1u << channel : ~0u;
    }
    // With no inputs, `named` stays 0 and the mask becomes empty.
    if (named != ~0u) {
        *mask = static_cast<WORD>(named);
        return 1;
    }
    // Numbers that name no channel, or one twice: the mask as it stands when
    // it counts the inputs, else the lowest channels. Such numbers are
    // numbered anew as driven; none at all (a module never numbered) stay.
    if (CountBits(*mask & ((1u << channels) - 1)) != inputs)
        *mask = static_cast<WORD>((1u << inputs) - 1);
    // Renumbering is skipped when every number is 0, so a module that was never numbered keeps its
    // zeros.
    for (int k = 0; k < inputs; ++k)
        if (InputChannelNumber(module, k) != 0) {
            MapInputChannels(module, *mask);
            break;
        }
    return 1;
}

float Limited(float value, OutputLimits limits) {
    // NaN fails both comparisons, so it is tested first. For example, -1 within 4 to 20 gives 4,
    // and 25 gives 20.
    if (std::isnan(value) || value < limits.low)
        return limits.low;
    return value > limits.high ? limits.high : value;
}

void ShowWatchdogFields(HWND dialog, bool on, int seconds, const float* safeValue, const char* unit,
                        bool locked) {
    CheckDlgButton(dialog, IDC_WATCHDOG_ON, on ? BST_CHECKED : BST_UNCHECKED);
    // The list is emptied each time, so it holds the 2 to 13 entries only while the switch is on.
    SendDlgItemMessage(dialog, IDC_WATCHDOG_TIME, CB_RESETCONTENT, 0, 0);
    if (on) {
        for (int s = 2; s <= 13; ++s) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", s);
            SendDlgItemMessage(dialog, IDC_WATCHDOG_TIME, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(text));
        }
        // Entry index is seconds - 2, so 13 s is entry 11. A time outside 2 to 13 selects nothing
        // (-1).
        SendDlgItemMessage(
            dialog, IDC_WATCHDOG_TIME, CB_SETCURSEL,
            seconds >= 2 && seconds <= 13 ? static_cast<WPARAM>(seconds - 2) : WPARAM(-1), 0);
        if (safeValue) {
            ShowSafeValue(dialog, *safeValue);
            SetDlgItemText(dialog, IDC_SAFE_UNIT, unit);
        }
    } else {
        SetDlgItemText(dialog, IDC_SAFE_VALUE, "---");
        SetDlgItemText(dialog, IDC_SAFE_UNIT, "");
    }
    EnableWindow(GetDlgItem(dialog, IDC_WATCHDOG_TIME), on && !locked ? TRUE : FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_SAFE_VALUE), on && !locked ? TRUE : FALSE);
    // A locked group also greys out the switch itself, which otherwise stays usable.
    if (locked)
        EnableWindow(GetDlgItem(dialog, IDC_WATCHDOG_ON), FALSE);
}

float TypedSafeValue(HWND dialog) {
    char text[64] = "";
    GetDlgItemText(dialog, IDC_SAFE_VALUE, text, sizeof text);
    // When ValueTextEnd gives nothing, the result is NaN, which Limited later turns into the lower
    // limit.
    if (!ValueTextEnd(text))
        return NAN;
    return static_cast<float>(ParseValue(text));
}

void ShowSafeValue(HWND dialog, float value) {
    char text[32];
    FormatValue(text, value, 1);
    SetDlgItemText(dialog, IDC_SAFE_VALUE, text);
}

int ChosenWatchdogTime(HWND dialog) {
    const LRESULT entry = SendDlgItemMessage(dialog, IDC_WATCHDOG_TIME, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives a negative value (CB_ERR) when no entry is selected.
    if (entry < 0)
        return -1;
    int seconds = static_cast<int>(entry) + 2;
    // Maps the entry index back to seconds (index 0 is 2 s). The clamp keeps it within 2 to 13
    // whatever the list holds.
    ClampInt(&seconds, 2, 13);
    return seconds;
}

void ShowWatchdog(HWND dialog, const WatchdogEdit& edit) {
    // Without a switch or a time to show, the group is left as it is.
    if (!edit.on || !edit.seconds)
        return;
    // Only the displayed copy is limited; the stored value is not changed here.
    const float sent = edit.safeValue ? Limited(*edit.safeValue, edit.limits) : 0.0f;
    ShowWatchdogFields(dialog, *edit.on, *edit.seconds, edit.safeValue ? &sent : nullptr, edit.unit,
                       edit.locked);
}

void SaveSafeValue(HWND dialog, const WatchdogEdit& edit) {
    // With keepsValueOnlyWhileOn set and the watchdog off or unknown, the stored value stays and
    // the field's "---" is not read.
    if (!edit.safeValue || (edit.keepsValueOnlyWhileOn && !(edit.on && *edit.on)))
        return;
    *edit.safeValue = Limited(TypedSafeValue(dialog), edit.limits);
}

// Returns true for each of the three watchdog controls even when the notification is ignored, so
// the caller does not handle them again.
bool WatchdogDialogCommand(HWND dialog, int id, int code, const WatchdogEdit& edit) {
    if (id == IDC_WATCHDOG_ON) {
        if (code == BN_CLICKED && edit.on) {
            *edit.on = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
            ShowWatchdog(dialog, edit);
        }
        return true;
    }
    if (id == IDC_WATCHDOG_TIME) {
        if (code == CBN_SELCHANGE && edit.seconds)
            if (const int seconds = ChosenWatchdogTime(dialog); seconds > 0)
                *edit.seconds = seconds;
        return true;
    }
    if (id == IDC_SAFE_VALUE) {
        // Saving and then showing again puts the limited value back in the field. For example,
        // typing "abc" in a 4 to 20 mA range shows "4.0".
        if (code == EN_KILLFOCUS && edit.safeValue) {
            SaveSafeValue(dialog, edit);
            ShowSafeValue(dialog, *edit.safeValue);
        }
        return true;
    }
    return false;
}

void ArmKeepAlive(const tmpl::StartContext& start, int port, int seconds) {
    MeasureParams& m = tmpl::View(start.family, start.module).Measure;
    m.Watchdog_On = 1;
    m.Watchdog_Time = seconds;
    WatchdogInit(port, &m);
}

// Formats into a 64-byte text first, then lets FormatCommand fit it into the 40-byte buffer that
// ProcessCommand sends.
int Command(const tmpl::StartContext& start, char expected, int waitMs, const char* format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A command that does not fit is sent as none (FormatCommand's rule).
    char buffer[40];
    // A negative or truncated vsnprintf result also leaves the empty command.
    if (n < 0 || n >= static_cast<int>(sizeof text) || !tmpl::FormatCommand(buffer, "%s", text))
        buffer[0] = '\0';
    return tmpl::ProcessCommand(start.family, start.module, buffer, expected, start.checksum,
                                waitMs);
}

int KeepSafeValues(const tmpl::StartContext& start, const KeptSafeValues& kept) {
    constexpr int kProgrammingWaitMs = 10;
    const int a = kept.address;
    // The tripped state is cleared first; a failure here sends nothing else.
    if (!Command(start, '!', 0, "~%02X1", a))
        return 0;
    if (!kept.on)
        return Command(start, '!', kProgrammingWaitMs, "~%02X30%02X", a, 0);
    ArmKeepAlive(start, kept.port, kept.seconds);
    for (int i = 0; i < kept.channels; ++i) {
        char value[16];
        // `valueForm` shapes the number, for example "%06.3f" turns 4.5 into "04.500".
        std::snprintf(value, sizeof value, kept.valueForm,
                      static_cast<double>(kept.valueOf(start.settings, i)));
        // '>' is the reply expected to the value write and '!' the reply to the keep command. The
        // keep command waits kProgrammingWaitMs.
        if (!Command(start, '>', 0, "#%02X%c%s", a, '0' + i, value) ||
            !Command(start, '!', kProgrammingWaitMs, "~%02X5%c", a, '0' + i))
            return 0;
    }
    return Command(start, '!', 0, "~%02X31%02X", a, tmpl::WatchdogTimeCode(kept.seconds, 100));
}

int WatchdogTimeUnit(const tmpl::StartContext& start, int address) {
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02XF", address);
    if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
        return 0;
    // The fifth character of the reply decides the unit. A reply of four characters or fewer
    // counts as 100 ms units.
    return std::strlen(buffer) > 4 && buffer[4] == '1' ? 53 : 100;
}

int ConfigureOutput(const tmpl::StartContext& start, int address, int typeCode, int dataFormat) {
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02X2", address);
    if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
        return 0;
    // "!AATTCCFF": type after the address, data format last.
    if (tmpl::ReplyByteAt(buffer, 3) == typeCode && tmpl::ReplyByteAt(buffer, 7) == dataFormat)
        return 1;
    const int baud = tmpl::View(start.family, start.module).Port.Baud_Rate + 3;
    // "%%" sends a literal '%'. The address is given twice, so the module keeps the same address.
    return Command(start, '!', 0, "%%%02X%02X%02X%02X%02X", address, address, typeCode, baud,
                   dataFormat);
}

} // namespace analog
