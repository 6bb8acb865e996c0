// The open settings dialog, shared by the parts of its procedure:
// settings_dialog.cpp (opening, OK, Cancel, the message dispatch),
// dialog_controls.cpp (the frame's own controls), dialog_channel_bar.cpp (the
// channel bar and its double-click rules) and channel_fields.cpp (the current
// channel's fields, the copy box and the name copies).
#pragma once

#include "families/template/family.h"

namespace tmpl::dialog {

inline constexpr unsigned kNoChannel = 0xFFFF;

// One settings dialog is open at a time: its state is the library's.
struct Session {
    const FamilyDesc* family = nullptr;
    void* work = nullptr; // working copy of the module's settings
    int helpFocusId = 0;  // the edit field that took the focus last (or the bar, the copy box)
    bool noPortsNoticeShown = false;
};
extern Session session;

ModuleRecord* CurrentModule();
StandardView Work();
// The channels in use in the working copy; a record without a mask uses the
// first ones, as many as the channel bar has active.
WORD WorkMask();
void SetWorkMask(WORD mask);
// Channels whose fields the dialog shows and saves.
bool InFieldRange(unsigned channel);
void FocusTo(HWND dialog, int id);

// ---- the frame's controls (dialog_controls.cpp) ----
void FillPortList(HWND dialog);
// The module's address, or the current channel's where each channel has one.
void FillAddressList(HWND dialog, unsigned channel);
// Locks port, address, Test and the family's hardware while an experiment runs.
void LockHardwareControls(HWND dialog);
// A slave's port, address and measurement settings are its master's: the COM
// list stays empty, the address list shows the master's address, and both,
// Test and Measurement are locked.
void LockSlaveControls(HWND dialog);
// Caption, hidden controls and the watchdog button by Brand.
void DressForBrand(HWND dialog);
// A command of a frame control (not OK, Cancel, the bar or the copy box);
// false when the id is none of them.
bool FrameControlCommand(HWND dialog, int id, WORD code);
void ShowHelp();

// ---- the channel bar (dialog_channel_bar.cpp) ----
// Sets up ChannelBarState and the buttons; false when the family's button
// count for this module is out of 1..16 (reported; the dialog must end).
bool SetUpChannelBar(HWND dialog);
BOOL ChannelBarMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The less and more commands; false for a bar that has none.
bool LessMore(HWND dialog, int id);

// ---- the current channel's fields (channel_fields.cpp) ----
void CopyBoxClicked(HWND dialog);
// Messages 1031 (only after the name or the copy box had the focus) and 1032.
void CopyCurrentName(HWND dialog, bool onlyAfterFocus);

} // namespace tmpl::dialog
