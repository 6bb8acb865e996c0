/*
 * Places a dialog and gives its controls a shared normal-weight font, held in one file-scope
 * handle. CenterDialog computes the position and clamps it to the screen. On first use it makes
 * the font from that dialog's own font, then hands the font to every child through
 * SetControlFontProc. Later dialogs reuse the font until DeleteDialogFont returns it to the host.
 */
#include "host/dialog_frame.h"

#include "host/hostapi.h"
#include "platform/gdi.h"
#include "platform/window.h"

#include <strings.h>

namespace {
HFONT g_dialogFont = nullptr;
} // namespace

HFONT DialogFont() {
    return g_dialogFont;
}

// Clearing the handle lets the next CenterDialog build a fresh font.
void DeleteDialogFont() {
    if (g_dialogFont)
        Host.DeleteStackedObject(g_dialogFont);
    g_dialogFont = nullptr;
}

HFONT CreateDialogFont(HWND dialog) {
    auto font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
    if (!font)
        return nullptr;
    LOGFONT lf{};
    if (!GetObject(font, sizeof lf, &lf))
        return nullptr;
    lf.lfWeight = FW_NORMAL;
    return Host.CreateStackedFontIndirect(&lf);
}

// Returning TRUE keeps EnumChildWindows going over all children.
BOOL SetControlFontProc(HWND control, LPARAM font) {
    const char* cls = GetWindowClassName(control);
    bool ownFont = strcasecmp(cls, "EDIT") == 0 || strcasecmp(cls, "LISTBOX") == 0 ||
                   strcasecmp(cls, "COMBOBOX") == 0;
    if (!ownFont)
        SendMessage(control, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return TRUE;
}

void CenterDialog(HWND dialog, HWND parent) {
    RECT own;
    GetWindowRect(dialog, &own);
    int width = own.right - own.left;
    int height = own.bottom - own.top;

    int screenWidth = GetSystemMetricsScreenWidth();
    int screenHeight = GetSystemMetricsScreenHeight();
    RECT ref{0, 0, screenWidth, screenHeight};
    if (parent)
        GetClientRect(parent, &ref);
    POINT centre{(ref.right - ref.left) / 2, (ref.bottom - ref.top) / 2};
    if (parent) {
        ClientToScreen(parent, &centre);
        // Screen positions travel as 16-bit words here.
        centre.x &= 0xFFFF;
        centre.y &= 0xFFFF;
    }
    // Example: a 200x100 dialog on an 800x600 screen with no parent goes to (300, 250). A dialog
    // wider than the screen ends at x 0, because the left clamp runs last.
    int x = centre.x - width / 2;
    int y = centre.y - height / 2;
    if (x + width > screenWidth)
        x = screenWidth - width;
    if (y + height > screenHeight)
        y = screenHeight - height;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    MoveWindow(dialog, x, y, width, height, FALSE);

    if (!g_dialogFont)
        g_dialogFont = CreateDialogFont(dialog);
    EnumChildWindows(dialog, SetControlFontProc, reinterpret_cast<LPARAM>(g_dialogFont));
}
