// The channel bar of the module settings dialogs: up to 16 channel buttons
// ("ZOZ:CONTROLKANAL") and a less and a more button ("ZOZ:CONTROLLESSMORE").
// Each button keeps its state in window word 0; the bar's counts live in
// ChannelBarState, which the open settings dialog sets up.
#pragma once

#include "platform/wintypes.h"
#include "resources/frame_ids.h" // IDC_CHBAR_LESS, IDC_CHBAR_MORE, IDC_CHBAR_FIRST

struct ChannelBarStateRecord {
    unsigned buttons; // channel buttons of the dialog, 1..16
    unsigned active;  // active channels, counted from the first button
    unsigned current; // channel whose fields the dialog shows; CHBAR_NONE for none
};
extern ChannelBarStateRecord ChannelBarState;

inline constexpr unsigned CHBAR_NONE = 0xFFFF;

// Channel button states: index into the host's hBitChannel.
enum : WORD { CHBTN_OFF = 0, CHBTN_CURRENT = 1, CHBTN_ON = 2, CHBTN_UNAVAILABLE = 3 };
// Less/more button states: index into the host's hBitLessMore.
enum : WORD {
    LESSBTN_DISABLED = 0,
    LESSBTN_UP = 1,
    LESSBTN_PRESSED = 2,
    MOREBTN_DISABLED = 3,
    MOREBTN_UP = 4,
    MOREBTN_PRESSED = 5,
};

// Messages of the bar. Channel buttons report to their parent with their
// window in wParam and their state in lParam.
enum : UINT {
    CHBAR_SETSTATE = 254, // to any bar button: wParam the new state
    CHBAR_LDOWN = 1025,
    CHBAR_LUP = 1026,
    CHBAR_LDBLCLK = 1027,
    CHBAR_RDBLCLK = 1028,
    CHBAR_DESELECT = 1029, // to a channel button: current becomes on
};

inline constexpr const char* CHANNEL_BUTTON_CLASS = "ZOZ:CONTROLKANAL";
inline constexpr const char* LESSMORE_BUTTON_CLASS = "ZOZ:CONTROLLESSMORE";

// Sets every bar button from ChannelBarState and centres the dialog over the host.
void InitChannelBar(HWND dialog);
// One channel fewer (23000) or more (23001).
void ChannelBarLessMore(HWND dialog, int command);
// Makes the channel button the current channel.
void ChannelBarSelect(HWND dialog, HWND button);
// Sends the less or more command until the target channel is reached (with
// Ctrl held down), else once.
void ChannelBarStep(HWND dialog, int command, int target);

// Shows only the first `shown` of the dialog's `buttons` channel buttons and
// their labels (IDC_CHBAR_LABEL_FIRST + i), the others hidden: the shown ones moved `shift`
// pixels to the right, or with kCentreButtons side by side 3 pixels apart,
// centred on the row that all `buttons` take.
inline constexpr int kCentreButtons = -1;
void ShowFirstChannelButtons(HWND dialog, unsigned buttons, unsigned shown, int shift);

LRESULT ChannelButtonWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT LessMoreWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The two window classes, for the library's instance (set-up and unload).
void RegisterChannelBarClasses(HINSTANCE instance);
void UnregisterChannelBarClasses(HINSTANCE instance);
