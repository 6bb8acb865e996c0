// The dialogs that edit a module's MeasureParams: DLG_MESSPARAM (timing and
// error reaction, with DLG_COPY_PAR to copy another module's block) and
// DLG_WATCHDOG. Both edit one library-wide working copy; the module's block
// changes only on OK.
#pragma once

#include "host/measure_params.h"

// Control ids of DLG_MESSPARAM, DLG_COPY_PAR and DLG_WATCHDOG.
enum : int {
    IDC_MP_ONE_VALUE = 1006,
    IDC_MP_DISTANCE = 1007,
    IDC_MP_SECONDS = 1008,
    IDC_MP_MINUTES = 1009,
    IDC_MP_GLOBAL = 1010,
    IDC_MP_STOP = 1011,
    IDC_MP_CONTINUE = 1012,
    IDC_MP_WAIT = 1013,
    IDC_MP_SET_STRING = 1014,
    IDC_MP_STRING_NR = 1015,
    IDC_MP_COPY_FROM = 1138,
    IDC_CP_LIST = 1139,
    IDC_WD_TIME = 1151,
    IDC_WD_ON = 1152,
    IDC_WD_OFF = 1153,
    IDC_WD_BIT0 = 1154, // bit i has 1154 + i, up to 1169
};

inline constexpr int MESSPARAM_WAIT_MAX = 30240;
inline constexpr int MESSPARAM_STRING_MAX = 200;
inline constexpr DWORD WATCHDOG_HELP_CONTEXT = 1040;

// A sample distance the dialog takes, also the rule a worksheet's value must
// meet at start: seconds, above 0 and at most a day (a longer one would leave
// a run with its first sample only).
inline constexpr double kLongestSampleDistance = 86400;
bool SampleDistanceAccepted(double seconds);

// Modal, owned by the active window; OK copies the edits over `params`.
void ShowMessParamDialog(MeasureParams* params);
// The same for the watchdog; `outputs` (1..16) safety bits are offered.
void ShowWatchdogDialog(MeasureParams* params, int outputs);

BOOL MessParamDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CopyParDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL WatchdogDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Display parts of DLG_MESSPARAM, from the working copy.
void MessParamShowSampling(HWND dialog);
void MessParamShowWait(HWND dialog);
void MessParamShowGlobalString(HWND dialog);
