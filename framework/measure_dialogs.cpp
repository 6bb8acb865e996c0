/*
 * Runs the measurement-parameter and watchdog dialogs on one working copy of a MeasureParams
 * block. ShowMessParamDialog and ShowWatchdogDialog point g_edited at the caller's block for the
 * length of the modal DialogBox. Each dialog copies that block into g_work on WM_INITDIALOG, edits
 * only g_work, and copies it back only on OK. The MessParamShow functions redraw fields from
 * g_work and clamp its numbers as they go. The Copy from dialog overwrites g_work with a scan-list
 * module's block.
 */
#include "framework/measure_dialogs.h"

#include "framework/scanlist.h"
#include "host/dialog_frame.h"
#include "host/library.h"
#include "host/numtext.h"
#include "host/utility.h"
#include "platform/dialog.h"
#include "platform/ui.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One working copy for both dialogs; only one of them is open at a time.
MeasureParams g_work;
// Points at the caller's block only while a dialog opened by a Show function runs, and is null
// otherwise.
MeasureParams* g_edited = nullptr;
// The number of usable watchdog bit boxes, 1..16, set by ShowWatchdogDialog.
int g_outputs = 16;

// Shown in fields whose value does not apply.
constexpr const char* kNone = "---";

void enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}
void check(HWND dialog, int id, bool on) {
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// For the radio-button pairs: exactly one of the two ends up checked.
void checkPair(HWND dialog, int first, int second, bool firstOn) {
    check(dialog, first, firstOn);
    check(dialog, second, !firstOn);
}

// The sample distance in the chosen unit.
void showDistance(HWND dialog) {
    char text[64];
    // Sample_Distance is held in seconds, and the minutes unit shows it divided by 60, so 90 shows
    // as 1.5.
    if (g_work.Time_Seconds)
        FormatValue(text, g_work.Sample_Distance, -2);
    else
        FormatValue(text, g_work.Sample_Distance / 60, -4);
    SetDlgItemText(dialog, IDC_MP_DISTANCE, text);
}

void showAll(HWND dialog) {
    MessParamShowSampling(dialog);
    checkPair(dialog, IDC_MP_STOP, IDC_MP_CONTINUE, g_work.Error_Stop != 0);
    MessParamShowWait(dialog);
    MessParamShowGlobalString(dialog);
}

// The typed sample distance; a value that is not above 0 is refused and the
// field shows the kept one again.
void takeDistance(HWND dialog) {
    // With global settings the field shows kNone, which is never read back.
    if (g_work.Use_Global_Settings)
        return;
    char text[64];
    GetDlgItemText(dialog, IDC_MP_DISTANCE, text, sizeof text);
    double value = ParseValue(text);
    // Minutes go back to seconds, so 1.5 becomes 90.
    if (!g_work.Time_Seconds)
        value *= 60;
    if (!SampleDistanceAccepted(value)) {
        showDistance(dialog);
        return;
    }
    // The nearest whole number is floor(value + 0.5), with halves rounding up. If NearlyEqual,
    // given 0.01, judges the value equal to it, that whole number is stored.
    double whole = std::floor(value + 0.5);
    g_work.Sample_Distance = NearlyEqual(value, whole, 0.01) ? whole : value;
}

int typedInt(HWND dialog, int id) {
    // GetDlgItemInt gives 0 for text that is not a number, and the Show functions then clamp it.
    return static_cast<int>(GetDlgItemInt(dialog, id, nullptr, TRUE));
}

void initMessParam(HWND dialog) {
    std::memcpy(&g_work, g_edited, sizeof g_work);
    showAll(dialog);
    if (bExperimentIsRunning) {
        // This loop relies on the controls to be locked lying in the id range from
        // IDC_MP_ONE_VALUE to IDC_MP_STRING_NR.
        for (int id = IDC_MP_ONE_VALUE; id <= IDC_MP_STRING_NR; ++id)
            enable(dialog, id, false);
        enable(dialog, IDC_MP_COPY_FROM, false);
        // With OK disabled, changes made while running cannot be kept.
        enable(dialog, IDOK, false);
    }
    // Copy from needs at least two scan-list entries.
    if (ScanListCount() < 2)
        enable(dialog, IDC_MP_COPY_FROM, false);
    CenterDialog(dialog, GetParent(dialog));
}

void setBitBoxes(HWND dialog, bool on) {
    // Boxes beyond g_outputs stay disabled even when the watchdog is on.
    for (int i = 0; i < 16; ++i)
        enable(dialog, IDC_WD_BIT0 + i, on && i < g_outputs);
}

// The time list and the bit boxes follow the switch: while it is off no time
// is chosen and neither can be changed.
void showWatchdogSwitch(HWND dialog, bool on) {
    enable(dialog, IDC_WD_TIME, on);
    // The list starts at 2 seconds, so a time maps to line Watchdog_Time - 2, and -1 clears the
    // selection while the watchdog is off.
    WPARAM line = on ? static_cast<WPARAM>(g_work.Watchdog_Time - 2) : static_cast<WPARAM>(-1);
    SendDlgItemMessage(dialog, IDC_WD_TIME, CB_SETCURSEL, line, 0);
    setBitBoxes(dialog, on);
}

// Ends a parameter dialog; OK hands the working copy back first.
BOOL endWith(HWND dialog, int button) {
    if (button == IDOK)
        std::memcpy(g_edited, &g_work, sizeof g_work);
    EndDialog(dialog, button);
    return TRUE;
}

} // namespace

bool SampleDistanceAccepted(double seconds) {
    // Anything above kLongestSampleDistance seconds is also refused.
    return seconds > 0 && seconds <= kLongestSampleDistance;
}

void MessParamShowSampling(HWND dialog) {
    bool global = g_work.Use_Global_Settings != 0;
    // Global settings lock the value and its unit, and the field shows kNone.
    checkPair(dialog, IDC_MP_GLOBAL, IDC_MP_ONE_VALUE, global);
    // The unit and the field follow the choice, also after Copy from.
    enable(dialog, IDC_MP_DISTANCE, !global);
    enable(dialog, IDC_MP_SECONDS, !global);
    enable(dialog, IDC_MP_MINUTES, !global);
    if (global) {
        SetDlgItemText(dialog, IDC_MP_DISTANCE, kNone);
        return;
    }
    checkPair(dialog, IDC_MP_SECONDS, IDC_MP_MINUTES, g_work.Time_Seconds != 0);
    showDistance(dialog);
}

void MessParamShowWait(HWND dialog) {
    // Stopping on an error has no wait, so the field shows kNone and is locked.
    if (g_work.Error_Stop) {
        SetDlgItemText(dialog, IDC_MP_WAIT, kNone);
        enable(dialog, IDC_MP_WAIT, false);
        return;
    }
    // This clamps g_work itself, so an out-of-range value is stored as the bound it hits; a typed
    // 0 becomes 1.
    ClampInt(&g_work.Error_Wait_Min, 1, MESSPARAM_WAIT_MAX);
    SetDlgItemInt(dialog, IDC_MP_WAIT, static_cast<UINT>(g_work.Error_Wait_Min), TRUE);
    enable(dialog, IDC_MP_WAIT, true);
}

void MessParamShowGlobalString(HWND dialog) {
    check(dialog, IDC_MP_SET_STRING, g_work.Error_Set_Var != 0);
    // The set-string box is usable only when continuing, and the number field only when that box
    // is also checked.
    enable(dialog, IDC_MP_SET_STRING, !g_work.Error_Stop);
    if (g_work.Error_Stop || !g_work.Error_Set_Var) {
        SetDlgItemText(dialog, IDC_MP_STRING_NR, kNone);
        enable(dialog, IDC_MP_STRING_NR, false);
        return;
    }
    ClampInt(&g_work.Error_Var_Nr, 1, MESSPARAM_STRING_MAX);
    SetDlgItemInt(dialog, IDC_MP_STRING_NR, static_cast<UINT>(g_work.Error_Var_Nr), TRUE);
    enable(dialog, IDC_MP_STRING_NR, true);
}

BOOL MessParamDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        initMessParam(dialog);
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    switch (id) {
    case IDC_MP_ONE_VALUE:
        g_work.Use_Global_Settings = 0;
        MessParamShowSampling(dialog);
        return TRUE;
    case IDC_MP_GLOBAL:
        g_work.Use_Global_Settings = 1;
        MessParamShowSampling(dialog);
        return TRUE;
    case IDC_MP_DISTANCE:
        // Typed values are taken when the field loses focus, not on each keystroke.
        if (code == EN_KILLFOCUS)
            takeDistance(dialog);
        return TRUE;
    case IDC_MP_SECONDS:
    case IDC_MP_MINUTES:
        // Switching the unit keeps the value in seconds and only shows it again.
        g_work.Time_Seconds = id == IDC_MP_SECONDS;
        showDistance(dialog);
        return TRUE;
    case IDC_MP_STOP:
    case IDC_MP_CONTINUE:
        // Stop or continue decides which of the wait and string fields apply.
        g_work.Error_Stop = id == IDC_MP_STOP;
        MessParamShowWait(dialog);
        MessParamShowGlobalString(dialog);
        return TRUE;
    case IDC_MP_WAIT:
        if (code == EN_KILLFOCUS) {
            g_work.Error_Wait_Min = typedInt(dialog, id);
            MessParamShowWait(dialog);
        }
        return TRUE;
    case IDC_MP_SET_STRING:
        g_work.Error_Set_Var = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        MessParamShowWait(dialog);
        MessParamShowGlobalString(dialog);
        return TRUE;
    case IDC_MP_STRING_NR:
        if (code == EN_KILLFOCUS) {
            g_work.Error_Var_Nr = typedInt(dialog, id);
            MessParamShowGlobalString(dialog);
        }
        return TRUE;
    case IDC_MP_COPY_FROM:
        // The nested dialog writes g_work directly, and showAll then redraws every field from it.
        DialogBox(LibraryInstance, "DLG_COPY_PAR", dialog, CopyParDlgProc);
        showAll(dialog);
        return TRUE;
    case IDOK:
        // A field still being typed in hands over its value first.
        SetFocus(GetDlgItem(dialog, IDOK));
        return endWith(dialog, IDOK);
    case IDCANCEL:
        return endWith(dialog, IDCANCEL);
    default:
        return FALSE;
    }
}

BOOL CopyParDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // List lines follow scan-list order, so a line index is also a scan-list index.
        for (int i = 0; i < ScanListCount(); ++i)
            SendDlgItemMessage(dialog, IDC_CP_LIST, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(ScanListModuleName(i)));
        CenterDialog(dialog, GetParent(dialog));
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK: {
        LRESULT line = SendDlgItemMessage(dialog, IDC_CP_LIST, LB_GETCURSEL, 0, 0);
        // With no selection (LB_ERR), g_work stays as it was and OK still closes the dialog.
        if (line != LB_ERR && line < ScanListCount())
            std::memcpy(&g_work, ScanListParams(static_cast<int>(line)), sizeof g_work);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL WatchdogDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        std::memcpy(&g_work, g_edited, sizeof g_work);
        bool on = g_work.Watchdog_On != 0;
        checkPair(dialog, IDC_WD_ON, IDC_WD_OFF, on);
        // The bit boxes are set from Watchdog_Value only when the watchdog is on, with bit i going
        // to box IDC_WD_BIT0 + i.
        if (on)
            for (int i = 0; i < g_outputs; ++i)
                check(dialog, IDC_WD_BIT0 + i, (g_work.Watchdog_Value >> i) & 1);
        // This adds twelve entries, so line n stands for n + 2 seconds.
        for (int seconds = 2; seconds <= 13; ++seconds) {
            char entry[16];
            std::snprintf(entry, sizeof entry, " %d sec", seconds);
            SendDlgItemMessage(dialog, IDC_WD_TIME, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(entry));
        }
        showWatchdogSwitch(dialog, on);
        // While running, the switch and the time list are locked, and the bit boxes keep what
        // showWatchdogSwitch gave them.
        if (bExperimentIsRunning) {
            enable(dialog, IDC_WD_ON, false);
            enable(dialog, IDC_WD_OFF, false);
            enable(dialog, IDC_WD_TIME, false);
        }
        CenterDialog(dialog, GetParent(dialog));
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_WD_TIME:
        if (HIWORD(wParam) == CBN_SELCHANGE) {
            g_work.Watchdog_Time =
                static_cast<int>(SendDlgItemMessage(dialog, IDC_WD_TIME, CB_GETCURSEL, 0, 0)) + 2;
            // CB_ERR (-1) would give 1, which the clamp raises to 2.
            ClampInt(&g_work.Watchdog_Time, 2, 13);
        }
        return TRUE;
    case IDC_WD_ON:
    case IDC_WD_OFF:
        g_work.Watchdog_On = LOWORD(wParam) == IDC_WD_ON;
        showWatchdogSwitch(dialog, g_work.Watchdog_On != 0);
        return TRUE;
    case IDHELP:
        ShowDriverHelp(HELP_CONTEXT, WATCHDOG_HELP_CONTEXT);
        return TRUE;
    case IDOK: {
        WORD bits = 0;
        // Only the first g_outputs boxes are read, and higher bits become 0. For example, 4
        // outputs with boxes 0 and 2 checked give 5.
        for (int i = 0; i < g_outputs; ++i)
            if (IsDlgButtonChecked(dialog, IDC_WD_BIT0 + i) == BST_CHECKED)
                bits |= static_cast<WORD>(1u << i);
        g_work.Watchdog_Value = bits;
        return endWith(dialog, IDOK);
    }
    case IDCANCEL:
        return endWith(dialog, IDCANCEL);
    default:
        return FALSE;
    }
}

void ShowMessParamDialog(MeasureParams* params) {
    g_edited = params;
    DialogBox(LibraryInstance, "DLG_MESSPARAM", GetActiveWindow(), MessParamDlgProc);
    // Cleared after the modal loop, so g_edited is non-null only while the dialog is open.
    g_edited = nullptr;
}

void ShowWatchdogDialog(MeasureParams* params, int outputs) {
    g_edited = params;
    // The dialog has sixteen bit boxes.
    g_outputs = outputs < 1 ? 1 : outputs > 16 ? 16 : outputs;
    DialogBox(LibraryInstance, "DLG_WATCHDOG", GetActiveWindow(), WatchdogDlgProc);
    g_edited = nullptr;
}
