/*
 * Shows the RS-232 monitor's ring in a list box and lets the user refresh it, clear it or save it
 * as a text file. MonitorFillList rebuilds the list from MonitorLines in list form, oldest first,
 * and selects the newest line. The dialog procedure fills the list once at init and again on
 * Refresh. Clear empties both the list box and the ring. File asks for a name and hands the open
 * file to MonitorWriteFile, which also closes it.
 */
#include "bus/monitor_dialog.h"

#include "bus/monitor.h"
#include "bus/monitor_log.h"
#include "host/dialog_frame.h"
#include "host/hostapi.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/ui.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : int { IDC_MONITOR_LIST = 1030, IDC_CLEAR = 1031, IDC_REFRESH = 1032, IDC_FILE = 1033 };

void saveToFile(HWND dialog) {
    // The name offered first; the buffer's size is passed as nMaxFile, so the chosen path is
    // bounded by it.
    char file[256] = "Logfile0.txt";
    // Every '|' of the filter text stands for a NUL.
    char filter[] = "*.txt||";
    for (char& c : filter)
        if (c == '|')
            c = '\0';
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = HostVars.ExeFileDir;
    // The dialog asks before replacing an existing file and refuses one that is read-only.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN;
    // False both on Cancel and on a dialog failure; either way nothing is written.
    if (!GetSaveFileName(&ofn))
        return;
    // Binary: the lines carry their CR LF themselves.
    FILE* out = std::fopen(file, "wb");
    if (!out) {
        Host.ShowWarning("Error", "Could not open file");
        return;
    }
    // A log cut short by a full disk is no saved log.
    if (!MonitorWriteFile(out))
        Host.ShowWarning("Error", "Could not write file");
}

} // namespace

void MonitorFillList(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_MONITOR_LIST, LB_RESETCONTENT, 0, 0);
    for (const std::string& line : MonitorLines(MonitorListLine))
        SendDlgItemMessage(dialog, IDC_MONITOR_LIST, LB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(line.c_str()));
    // The count is read back from the list box; with an empty ring it is 0 and no line is
    // selected.
    LRESULT lines = SendDlgItemMessage(dialog, IDC_MONITOR_LIST, LB_GETCOUNT, 0, 0);
    if (lines > 0)
        SendDlgItemMessage(dialog, IDC_MONITOR_LIST, LB_SETCURSEL, static_cast<WPARAM>(lines - 1),
                           0);
    SetFocus(GetDlgItem(dialog, IDC_MONITOR_LIST));
}

BOOL Rs232MonDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // Without a running monitor there is no ring to read, so the dialog closes before it is
        // shown.
        if (!MonitorIsOn()) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        CenterDialog(dialog, GetParent(dialog));
        // Four stops in dialog units, one per tab in MonitorListLine's line: after the number, the
        // port, the time and the direction.
        int tabs[] = {25, 58, 112, 120};
        SendDlgItemMessage(dialog, IDC_MONITOR_LIST, LB_SETTABSTOPS, 4,
                           reinterpret_cast<LPARAM>(tabs));
        MonitorFillList(dialog);
        // The focus is set already.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_REFRESH:
            MonitorFillList(dialog);
            return TRUE;
        case IDC_CLEAR:
            // The list is emptied along with the ring, so it never shows entries the ring no
            // longer holds.
            SendDlgItemMessage(dialog, IDC_MONITOR_LIST, LB_RESETCONTENT, 0, 0);
            MonitorClear();
            return TRUE;
        case IDC_FILE:
            saveToFile(dialog);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
