// The state a settings dialog's channel buttons show (CHBTN_*), read back
// from the buttons themselves.
#pragma once

#include "platform/window.h"

#include <vector>

inline WORD ButtonState(HWND dialog, int channel) {
    return GetWindowWord(GetDlgItem(dialog, 23002 + channel), 0);
}
inline std::vector<WORD> ButtonStates(HWND dialog, int n) {
    std::vector<WORD> states;
    for (int i = 0; i < n; ++i)
        states.push_back(ButtonState(dialog, i));
    return states;
}
