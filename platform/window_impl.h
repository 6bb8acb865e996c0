// Internal view of a window, shared by the window core and the dialog layer.
#pragma once

#include "platform/window.h"

#include <string>
#include <vector>

struct WindowClassEntry {
    WNDCLASS wc{};
    std::string name;
};

struct HWND__ {
    std::string className;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    HWND owner = nullptr; // top-level windows (dialogs): the window they belong to
    std::vector<HWND> children;
    std::string text;
    DWORD style = 0;
    int id = 0;
    RECT rect{};             // relative to the parent (screen for top-level windows)
    std::vector<BYTE> extra; // class window bytes
    LONG userData = 0;
    LONG dlgUser = 0;
    bool enabled = true;
    bool visible = false;
    bool invalid = false;
    bool destroyed = false;
    HFONT font = nullptr;
    void* layerData = nullptr; // owned by whichever layer created the window (dialogs, controls)
};

namespace plat {
// Registered classes looked up by name, case-insensitively, any instance.
const WindowClassEntry* FindClass(const char* name);
// The same, preferring the class that `instance` registered: several loaded
// libraries may each register a class of the same name.
const WindowClassEntry* FindClass(const char* name, HINSTANCE instance);
// Every live window, for the test driver.
const std::vector<HWND>& AllWindows();
} // namespace plat
