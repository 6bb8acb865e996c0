// The port dialog DLG_COM_PORTS, which edits a working copy of the port table
// and switches the RS-232 monitor, and DLG_COM_PARAM for one port.
#pragma once

#include "bus/com_port.h"

#include <array>
#include <cstddef>

// Runs DLG_COM_PORTS modally, owned by the active window (driver menu 4991).
void ShowComPortsDialog();
BOOL ComPortsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ComParamDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The list line of a port (string 1185). A baud index or parity outside the
// build's tables shows as "?".
void FormatPortText(char* text, size_t capacity, const ComPortConfig& config);

// COM numbers 1..16 in ascending order that no record of `table` uses, plus
// `kept` wherever it falls; ended by 0.
using FreePortList = std::array<int, MAX_COM_PORTS + 1>;
void ListFreePorts(const ComPortConfig* table, int count, int kept, FreePortList& list);
