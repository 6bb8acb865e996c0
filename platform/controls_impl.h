// Inner state of the standard controls, shared by the controls, the dialog
// manager and the scripted user.
#pragma once

#include "platform/window_impl.h"

#include <string>
#include <vector>

namespace plat::ctl {

enum class Kind { None, Button, Edit, Static, ComboBox, ListBox };

struct Item {
    std::string text;
    LPARAM data = 0;
};

struct ControlData {
    Kind kind = Kind::None;
    UINT check = 0;               // buttons
    bool pressed = false;         // buttons: the mouse went down on it
    std::vector<Item> items;      // combo and list boxes
    int selection = -1;           // combo and list boxes
    int limit = 0;                // edit and combo box edit: 0 for none
    int selStart = 0, selEnd = 0; // edit
    std::vector<int> tabStops;    // list boxes
};

// The state of a standard control, or none for other windows.
ControlData* Data(HWND wnd);
Kind KindOf(HWND wnd);
// Sends WM_COMMAND with a notification code to the control's parent.
void Notify(HWND control, WORD code);
// Button type (BS_...) of a button control.
DWORD ButtonType(HWND wnd);
// Combo boxes with an edit field (not a drop-down list).
bool HasEditField(HWND combo);
// Sets the selection of a combo or list box as the user would, without notifying.
void Select(HWND wnd, int index);

} // namespace plat::ctl
