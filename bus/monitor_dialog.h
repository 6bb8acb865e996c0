// DLG_RS232MON: the monitor's ring as a list, with Clear, Refresh and File.
#pragma once

#include "platform/wintypes.h"

BOOL Rs232MonDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Fills the list anew, oldest first, selects the last line and focuses the list.
void MonitorFillList(HWND dialog);
