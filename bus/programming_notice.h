// The modeless notice shown while a module programs itself.
#pragma once

#include "platform/wintypes.h"

// Shows DLG_PROGRAMMING without owner for `waitMs`, then removes it.
void ShowProgrammingNotice(int waitMs);
BOOL ProgrammingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
