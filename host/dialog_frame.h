// Placement and dress shared by every dialog of the library.
#pragma once

#include "platform/wintypes.h"

// Centres the dialog over the parent's client area (over the screen without a
// parent), keeps it on the screen, and gives its labels, buttons and check
// boxes the shared dialog font.
void CenterDialog(HWND dialog, HWND parent);
// The shared font made from the dialog's own font at normal weight, or 0.
HFONT CreateDialogFont(HWND dialog);
// Enumeration step of CenterDialog: sets the font (lParam) unless the control
// is an edit field, list box or combo box, which keep their own.
BOOL SetControlFontProc(HWND control, LPARAM font);
// The shared font, 0 until the first dialog with a font was centred.
HFONT DialogFont();
// Hands the shared font back to the host (at unload).
void DeleteDialogFont();
