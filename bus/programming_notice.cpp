/*
 * Shows the programming notice as an ownerless modeless dialog for a set wait, then destroys it.
 * The dialog procedure centers the notice, lets Cancel close it early, and clears the shared
 * handle when that dialog is destroyed.
 */
#include "bus/programming_notice.h"

#include "host/dialog_frame.h"
#include "host/library.h"
#include "host/utility.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace {
HWND notice = nullptr;
}

BOOL ProgrammingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog, nullptr);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Clearing the handle here keeps ShowProgrammingNotice from destroying a window that
        // Cancel already closed.
        if (dialog == notice)
            notice = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void ShowProgrammingNotice(int waitMs) {
    notice = CreateDialog(LibraryInstance, "DLG_PROGRAMMING", nullptr, ProgrammingDlgProc);
    WaitMilliseconds(static_cast<DWORD>(waitMs));
    if (notice)
        DestroyWindow(notice);
    notice = nullptr;
}
