// Dialogs and their standard controls, headless.
//
// A dialog is built from a template (a ".dlg" resource of the instance; the
// text format is told at the top of dialog_template.cpp) and driven by its
// dialog procedure exactly as the drivers expect: WM_INITDIALOG first, then
// WM_COMMAND with the controls' notifications. A modal DialogBox hands control to the scripted user
// of testing_ui.h until the procedure calls EndDialog; with no script left the
// user presses Escape (IDCANCEL), and a dialog that still stays open is closed
// with the result -1.
//
// Standard control classes: "BUTTON" (push, check, radio, group box), "EDIT",
// "STATIC", "COMBOBOX", "LISTBOX". Their messages answer as the drivers expect
// (CB_ERR / LB_ERR for no selection or a bad index). Any other class in a
// template must be registered before the dialog is made, or the dialog fails.
#pragma once

#include "platform/ui.h"
#include "platform/window.h"

#include <string_view>

using INT_PTR = intptr_t;

// Command id of the Help button; IDOK, IDCANCEL and the others come with the
// message boxes.
enum : int { IDHELP = 9 };

// Notification codes, in the high word of WM_COMMAND's wParam.
enum : WORD {
    BN_CLICKED = 0,
    BN_DOUBLECLICKED = 5,
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    CBN_SELCHANGE = 1,
    CBN_DBLCLK = 2,
    CBN_SETFOCUS = 3,
    CBN_KILLFOCUS = 4,
    CBN_EDITCHANGE = 5,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    LBN_SELCANCEL = 3,
    LBN_SETFOCUS = 4,
    LBN_KILLFOCUS = 5,
};

// Control styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD DS_MODALFRAME = 0x0080;

enum : UINT { BST_UNCHECKED = 0, BST_CHECKED = 1 };
inline constexpr LRESULT CB_ERR = -1, CB_ERRSPACE = -2, LB_ERR = -1, LB_ERRSPACE = -2;

// Control messages.
enum : UINT {
    EM_GETSEL = 0x00B0,
    EM_SETSEL = 0x00B1,
    EM_LIMITTEXT = 0x00C5,
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    BM_CLICK = 0x00F5,
    CB_LIMITTEXT = 0x0141,
    CB_ADDSTRING = 0x0143,
    CB_DELETESTRING = 0x0144,
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149,
    CB_INSERTSTRING = 0x014A,
    CB_RESETCONTENT = 0x014B,
    CB_FINDSTRING = 0x014C,
    CB_SELECTSTRING = 0x014D,
    CB_SETCURSEL = 0x014E,
    CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151,
    CB_FINDSTRINGEXACT = 0x0158,
    LB_ADDSTRING = 0x0180,
    LB_INSERTSTRING = 0x0181,
    LB_DELETESTRING = 0x0182,
    LB_RESETCONTENT = 0x0184,
    LB_SETCURSEL = 0x0186,
    LB_GETCURSEL = 0x0188,
    LB_GETTEXT = 0x0189,
    LB_GETTEXTLEN = 0x018A,
    LB_GETCOUNT = 0x018B,
    LB_SELECTSTRING = 0x018C,
    LB_FINDSTRING = 0x018F,
    LB_SETTABSTOPS = 0x0192,
    LB_GETITEMDATA = 0x0199,
    LB_SETITEMDATA = 0x019A,
    LB_FINDSTRINGEXACT = 0x01A2,
};

// Modal: runs until the dialog procedure calls EndDialog; returns its result,
// or -1 when the template is missing or a control could not be made.
INT_PTR DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param);
// Modeless: the dialog stays until DestroyWindow.
HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int capacity);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Keyboard state as the mouse and dialog code read it; the scripted user sets it.
enum : int { VK_SHIFT = 0x10, VK_CONTROL = 0x11 };
// Negative (high bit set) while the key is held down.
short GetKeyState(int virtualKey);

namespace plat {
// Registers dialog templates for an instance in addition to its ".dlg"
// resources; tests use it for templates of their own. Later ones win.
void AddDialogTemplates(HINSTANCE instance, std::string_view text);
// The template name a dialog was made from ("" for other windows).
const char* DialogTemplateName(HWND dialog);
} // namespace plat
