/*
 * Runs two modal dialogs for the port table. DLG_COM_PORTS copies ComPortTable into a heap working
 * copy at init and edits that copy with Add, Delete and Parameter. OK copies it back, sets
 * NumComPorts and writes the settings; Cancel drops it. Add and Parameter load g_edit and g_free,
 * then run DLG_COM_PARAM, which edits g_edit through its drop-down lists and marks a cancel by
 * setting Port_Number to 0. List line i always shows g_work[i], because every change to the copy
 * is made to the list at the same index. The monitor check box acts on the RS-232 monitor at once.
 */
#include "bus/port_dialogs.h"

#include "bus/monitor.h"
#include "bus/monitor_dialog.h"
#include "bus/settings_file.h"
#include "host/dialog_frame.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : int {
    IDC_MONITOR_ACTIVE = 1004,
    IDC_MONITOR_SHOW = 1005,
    IDC_PORT_ADD = 1040,
    IDC_PORT_DELETE = 1041,
    IDC_PORT_PARAMETER = 1042,
    IDC_PORT_LIST = 1043,
    IDC_PARAM_PORT = 1020,
    IDC_PARAM_BAUD = 1021,
    IDC_PARAM_PARITY = 1022,
    IDC_PARAM_STOP = 1023,
    IDC_PARAM_DATA = 1024,
    IDC_PARAM_BUFFER = 1025,
};

constexpr UINT kPortLineString = 1185;
constexpr UINT kFirstBaudString = 1010;
constexpr UINT kFirstParityString = 1020;
constexpr DWORD kPortDialogHelpContext = 1020;

// The dialogs' state: the working copy of the table while DLG_COM_PORTS is
// open, the record DLG_COM_PARAM edits and the COM numbers it offers.
ComPortConfig* g_work = nullptr;
int g_workCount = 0;
ComPortConfig g_edit{};
FreePortList g_free{};

// LoadString returns 0 when the string is missing, and the fallback is used then; longer texts are
// cut to 255 characters.
std::string loadString(UINT id, const char* fallback) {
    char text[256];
    return LoadString(LibraryInstance, id, text, sizeof text) > 0 ? text : fallback;
}

// Puts the texts into the format's conversions in order ("%%" is a percent
// sign), so a line never depends on a format's argument types.
std::string fillFormat(const std::string& format, const std::vector<std::string>& values) {
    // For example, "COM%d: %u Baud" with the values {"3", "9600"} gives "COM3: 9600 Baud". A
    // conversion beyond the last value adds nothing.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t end = i + 1;
        // Skips flags, width, precision and size letters; `end` then rests on the conversion
        // letter.
        while (end < format.size() && std::strchr("-+ #0123456789.lh", format[end]))
            ++end;
        if (next < values.size())
            out += values[next++];
        // Puts `i` on the conversion letter, so the loop's ++i passes it. A '%' that ends the
        // format leaves `i` on the last character, which ends the loop.
        i = end < format.size() ? end : format.size() - 1;
    }
    return out;
}

void enableSelectionButtons(HWND dialog, bool enable) {
    EnableWindow(GetDlgItem(dialog, IDC_PORT_DELETE), enable);
    EnableWindow(GetDlgItem(dialog, IDC_PORT_PARAMETER), enable);
}

std::string portLine(const ComPortConfig& config) {
    char text[128];
    FormatPortText(text, sizeof text, config);
    return text;
}

void insertLine(HWND dialog, int index, const ComPortConfig& config) {
    std::string line = portLine(config);
    SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_INSERTSTRING, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(line.c_str()));
}

void fillPortList(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < g_workCount; ++i)
        insertLine(dialog, i, g_work[i]);
}

int selectedLine(HWND dialog) {
    LRESULT sel = SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_GETCURSEL, 0, 0);
    // LB_ERR means no line is selected; an index beyond the copy is treated the same way.
    return sel == LB_ERR || sel < 0 || sel >= g_workCount ? -1 : static_cast<int>(sel);
}

bool runParamDialog(HWND owner) {
    DialogBox(LibraryInstance, "DLG_COM_PARAM", owner, ComParamDlgProc);
    // ComParamDlgProc sets Port_Number to 0 on Cancel; a number of 1 or more means OK.
    return g_edit.Port_Number >= 1;
}

void onAdd(HWND dialog) {
    // Below this limit g_free holds at least one number, so g_free[0] is a real port.
    if (g_workCount >= MAX_COM_PORTS) {
        Host.ShowWarning("Sorry", "max. number ports reached");
        return;
    }
    // No record uses COM 0, so kept = 0 lists only the unused numbers.
    ListFreePorts(g_work, g_workCount, 0, g_free);
    // The first port gets fixed defaults; Baud_Rate is an index into the build's baud strings, not
    // a rate.
    if (g_workCount == 0) {
        g_edit = ComPortConfig{};
        g_edit.Port_Number = 1;
        g_edit.Baud_Rate = 3;
        g_edit.Data_Bits = 8;
        g_edit.Stop_Bits = 1;
        g_edit.Parity = 0;
        g_edit.RS232_Buffer = 1;
    } else {
        // Later ports copy the last record's settings, under the lowest unused COM number.
        g_edit = g_work[g_workCount - 1];
        g_edit.Port_Number = g_free[0];
    }
    if (!runParamDialog(dialog))
        return;
    int at = 0;
    // Inserts after every record with an equal or lower number: for the numbers {1, 4, 7} and a
    // new 5, at becomes 2.
    while (at < g_workCount && g_work[at].Port_Number <= g_edit.Port_Number)
        ++at;
    // Shifts the tail right by one; the copy was allocated for MAX_COM_PORTS records, and the
    // check above keeps one slot free.
    std::copy_backward(g_work + at, g_work + g_workCount, g_work + g_workCount + 1);
    g_work[at] = g_edit;
    ++g_workCount;
    insertLine(dialog, at, g_edit);
}

void onDelete(HWND dialog) {
    int sel = selectedLine(dialog);
    if (sel < 0)
        return;
    std::copy(g_work + sel + 1, g_work + g_workCount, g_work + sel);
    --g_workCount;
    SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
    // The line that moved into the deleted one's place is selected. When the last line was
    // deleted, nothing is selected, so the buttons are disabled.
    if (sel < g_workCount)
        SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_SETCURSEL, static_cast<WPARAM>(sel), 0);
    else
        enableSelectionButtons(dialog, false);
}

void onParameter(HWND dialog) {
    int sel = selectedLine(dialog);
    if (sel < 0)
        return;
    int before = g_work[sel].Port_Number;
    // The record's own number stays in the list, so the dialog can show it and keep it.
    ListFreePorts(g_work, g_workCount, before, g_free);
    g_edit = g_work[sel];
    if (!runParamDialog(dialog))
        return;
    g_work[sel] = g_edit;
    // With an unchanged number the order holds, so only this line is replaced and then selected
    // again.
    if (g_edit.Port_Number == before) {
        SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
        insertLine(dialog, sel, g_edit);
        SendDlgItemMessage(dialog, IDC_PORT_LIST, LB_SETCURSEL, static_cast<WPARAM>(sel), 0);
        return;
    }
    // COM numbers come only from the free list, so they are unique and the sort leaves no ties.
    std::stable_sort(g_work, g_work + g_workCount,
                     [](const ComPortConfig& a, const ComPortConfig& b) {
                         return a.Port_Number < b.Port_Number;
                     });
    fillPortList(dialog);
    // Refilling the list loses the selection, so the buttons must follow.
    enableSelectionButtons(dialog, false);
}

void freeWorkingCopy() {
    if (g_work)
        HOST_FREE(g_work);
    g_work = nullptr;
    g_workCount = 0;
}

BOOL initPortsDialog(HWND dialog) {
    // The copy is sized for the maximum, so Add never has to reallocate.
    g_work = static_cast<ComPortConfig*>(HOST_ALLOC(MAX_COM_PORTS * sizeof(ComPortConfig)));
    if (!g_work) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    // Clamping keeps the copy within ComPortTable and the allocation.
    g_workCount = std::clamp(NumComPorts, 0, MAX_COM_PORTS);
    std::copy(ComPortTable.begin(), ComPortTable.begin() + g_workCount, g_work);
    fillPortList(dialog);
    enableSelectionButtons(dialog, false);
    // Show is enabled only while the monitor runs, because its dialog closes at once otherwise.
    if (MonitorIsOn())
        CheckDlgButton(dialog, IDC_MONITOR_ACTIVE, BST_CHECKED);
    else
        EnableWindow(GetDlgItem(dialog, IDC_MONITOR_SHOW), FALSE);
    CenterDialog(dialog, GetParent(dialog));
    // Delete and Parameter stay disabled, because a disabled list cannot be selected; a
    // double-click is refused separately.
    if (bExperimentIsRunning) {
        // While an experiment runs the table can only be viewed.
        EnableWindow(GetDlgItem(dialog, IDC_PORT_LIST), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_PORT_ADD), FALSE);
    }
    return TRUE;
}

// Fills a drop-down list and shows entry `shown` (none when it lies outside).
void fillCombo(HWND dialog, int id, const std::vector<std::string>& entries, int shown) {
    for (const std::string& e : entries)
        SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
    // Called with an index from g_edit, so a value outside the list selects nothing and is kept
    // until the user picks an entry.
    if (shown >= 0 && shown < static_cast<int>(entries.size()))
        SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(shown), 0);
}

// Loads `count` consecutive strings; a missing one shows as "?".
std::vector<std::string> stringRange(UINT first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(loadString(first + static_cast<UINT>(i), "?"));
    return out;
}

BOOL initParamDialog(HWND dialog) {
    std::vector<std::string> ports;
    // When the current number is not in the list, the first free number is shown.
    int shownPort = 0;
    for (int i = 0; g_free[static_cast<size_t>(i)] != 0; ++i) {
        ports.push_back("COM" + std::to_string(g_free[static_cast<size_t>(i)]));
        if (g_free[static_cast<size_t>(i)] == g_edit.Port_Number)
            shownPort = i;
    }
    // What the list shows is what OK keeps.
    if (!ports.empty())
        g_edit.Port_Number = g_free[static_cast<size_t>(shownPort)];
    fillCombo(dialog, IDC_PARAM_PORT, ports, shownPort);
    // A baud index the build does not offer shows no entry and is kept until
    // the user picks one.
    fillCombo(dialog, IDC_PARAM_BAUD, stringRange(kFirstBaudString, ThisBuild().baudRateCount),
              g_edit.Baud_Rate);
    fillCombo(dialog, IDC_PARAM_PARITY, stringRange(kFirstParityString, 3), g_edit.Parity);
    // The record stores values and the lists use indexes: Stop_Bits 1 is entry 0, and Data_Bits 8
    // is entry 1.
    fillCombo(dialog, IDC_PARAM_STOP, {"1", "2"}, g_edit.Stop_Bits - 1);
    fillCombo(dialog, IDC_PARAM_DATA, {"7", "8"}, g_edit.Data_Bits - 7);
    std::vector<std::string> buffers;
    // Twelve sizes from 4 to 48 KB; RS232_Buffer counts in 4 KB steps from 1, as FormatPortText
    // shows it.
    for (int kb = 4; kb <= 48; kb += 4)
        buffers.push_back(std::to_string(kb) + " KB");
    fillCombo(dialog, IDC_PARAM_BUFFER, buffers, g_edit.RS232_Buffer - 1);
    CenterDialog(dialog, GetParent(dialog));
    return TRUE;
}

void storeParamSelection(HWND dialog, int id) {
    LRESULT sel = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    // Without a selection g_edit keeps its value.
    if (sel == CB_ERR || sel < 0)
        return;
    int index = static_cast<int>(sel);
    switch (id) {
    case IDC_PARAM_PORT:
        // Turns the list index back into the COM number it shows, through the same g_free the list
        // was built from.
        if (index < MAX_COM_PORTS && g_free[static_cast<size_t>(index)] != 0)
            g_edit.Port_Number = g_free[static_cast<size_t>(index)];
        break;
    case IDC_PARAM_BAUD:
        g_edit.Baud_Rate = index;
        break;
    case IDC_PARAM_PARITY:
        g_edit.Parity = index;
        break;
    case IDC_PARAM_STOP:
        // These fields reverse initParamDialog's mapping from value to list index.
        g_edit.Stop_Bits = index + 1;
        break;
    case IDC_PARAM_DATA:
        g_edit.Data_Bits = index + 7;
        break;
    case IDC_PARAM_BUFFER:
        g_edit.RS232_Buffer = index + 1;
        break;
    }
}

} // namespace

void FormatPortText(char* text, size_t capacity, const ComPortConfig& config) {
    if (!text || capacity == 0)
        return;
    std::string baud = "?";
    // BaudRateOf returns 0 for an index the build lacks, which leaves "?".
    if (DWORD rate = BaudRateOf(config.Baud_Rate))
        baud = std::to_string(rate);
    static const char* const kParity[] = {"No", "Odd", "Even"};
    std::string parity = config.Parity >= 0 && config.Parity <= 2 ? kParity[config.Parity] : "?";
    // The loaded format may differ, but the values always fill its conversions in this order, as
    // strings.
    std::string format =
        loadString(kPortLineString, "COM%d: %u Baud, %d Bit, %d Stop, %s Parity, %d kByte");
    std::string line =
        fillFormat(format, {std::to_string(config.Port_Number), baud,
                            std::to_string(config.Data_Bits), std::to_string(config.Stop_Bits),
                            parity, std::to_string(config.RS232_Buffer * 4)});
    // snprintf cuts the line to capacity - 1 characters and always ends it with a NUL.
    std::snprintf(text, capacity, "%s", line.c_str());
}

// Example: with records for COM 1 and 3 and kept = 3, the list is 2, 3, 4 … 16, then 0. Room for
// MAX_COM_PORTS + 1 fits every number plus the 0 when no record is used.
void ListFreePorts(const ComPortConfig* table, int count, int kept, FreePortList& list) {
    size_t n = 0;
    for (int com = 1; com <= MAX_COM_PORTS; ++com) {
        // A negative count is treated as an empty table.
        bool used = std::any_of(table, table + std::max(count, 0),
                                [com](const ComPortConfig& c) { return c.Port_Number == com; });
        if (!used || com == kept)
            list[n++] = com;
    }
    list[n] = 0;
}

void ShowComPortsDialog() {
    DialogBox(LibraryInstance, "DLG_COM_PORTS", GetActiveWindow(), ComPortsDlgProc);
}

BOOL ComPortsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return initPortsDialog(dialog);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PORT_LIST:
            // A double-click edits only while no experiment runs; a selection change enables the
            // buttons only while a line is selected.
            if (HIWORD(wParam) == LBN_DBLCLK && !bExperimentIsRunning)
                onParameter(dialog);
            else if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_SELCANCEL)
                enableSelectionButtons(dialog, selectedLine(dialog) >= 0);
            return TRUE;
        case IDC_PORT_ADD:
            onAdd(dialog);
            return TRUE;
        case IDC_PORT_DELETE:
            onDelete(dialog);
            return TRUE;
        case IDC_PORT_PARAMETER:
            onParameter(dialog);
            return TRUE;
        case IDC_MONITOR_ACTIVE:
            // Takes effect at once; Cancel does not undo it.
            if (IsDlgButtonChecked(dialog, IDC_MONITOR_ACTIVE) == BST_CHECKED)
                MonitorStart();
            else
                MonitorStop();
            // Without memory for the ring the monitor stays off: show that.
            CheckDlgButton(dialog, IDC_MONITOR_ACTIVE, MonitorIsOn() ? BST_CHECKED : BST_UNCHECKED);
            EnableWindow(GetDlgItem(dialog, IDC_MONITOR_SHOW), MonitorIsOn());
            return TRUE;
        case IDC_MONITOR_SHOW:
            DialogBox(LibraryInstance, "DLG_RS232MON", dialog, Rs232MonDlgProc);
            return TRUE;
        case IDHELP:
            ShowDriverHelp(HELP_CONTEXT, kPortDialogHelpContext);
            return TRUE;
        case IDOK:
            SetFocus(GetDlgItem(dialog, IDOK));
            // The working copy is freed before the settings are written, so it does not leak even
            // if writing fails.
            std::copy(g_work, g_work + g_workCount, ComPortTable.begin());
            NumComPorts = g_workCount;
            freeWorkingCopy();
            WritePortSettings();
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            // Cancel leaves ComPortTable and NumComPorts unchanged.
            freeWorkingCopy();
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL ComParamDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return initParamDialog(dialog);
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // The six parameter lists have consecutive ids, so one range test covers them all.
        if (id >= IDC_PARAM_PORT && id <= IDC_PARAM_BUFFER) {
            if (HIWORD(wParam) == CBN_SELCHANGE)
                storeParamSelection(dialog, id);
            return TRUE;
        }
        if (id == IDOK) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (id == IDCANCEL) {
            // A port number of 0 tells runParamDialog that the edit was dropped.
            g_edit.Port_Number = 0;
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}
