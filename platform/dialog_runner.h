// Between the dialog manager and the scripted user (inner header).
#pragma once

#include "platform/wintypes.h"

#include <functional>

namespace plat {
// Runs the modal part of a dialog: paints, then lets the scripted user act,
// until `ended` answers true. With no script left the user presses Escape.
void RunModal(HWND dialog, const std::function<bool()>& ended);
// Key state that GetKeyState reports.
void SetKeyDown(int virtualKey, bool down);
} // namespace plat
