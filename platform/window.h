// Headless windows: classes, a window tree, message sending and window words.
// One world is shared by the host and every plug-in, because all of them link
// this one shared library.
#pragma once

#include "platform/wintypes.h"

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

// GetWindowLong indexes.
enum : int {
    GWL_WNDPROC = -4,
    GWL_HINSTANCE = -6,
    GWL_ID = -12,
    GWL_STYLE = -16,
    GWL_USERDATA = -21,
    DWL_USER = 8
};

// SetWindowPos flags.
enum : UINT { SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004 };

// Classes are keyed by name (without regard to case) and owning instance.
WORD RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);

// id is the control id of a child window (the HMENU argument of the original call).
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                    int y, int width, int height, HWND parent, UINT id, HINSTANCE instance,
                    void* createParam);
BOOL DestroyWindow(HWND wnd);
BOOL IsWindow(HWND wnd);

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

LONG GetWindowLong(HWND wnd, int index);
LONG SetWindowLong(HWND wnd, int index, LONG value);
// Word access to the class-declared window bytes (cbWndExtra); offset in bytes.
WORD GetWindowWord(HWND wnd, int offset);
WORD SetWindowWord(HWND wnd, int offset, WORD value);

HWND GetParent(HWND wnd); // a child's parent, a dialog's owner
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND wnd);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
const char* GetWindowClassName(HWND wnd); // name the window's class was registered under
int GetClassName(HWND wnd, char* buffer, int capacity); // copies that name; its length
HINSTANCE GetWindowInstance(HWND wnd);

BOOL SetWindowText(HWND wnd, const char* text);
int GetWindowText(HWND wnd, char* buffer, int capacity);
int GetWindowTextLength(HWND wnd);

BOOL EnableWindow(HWND wnd, BOOL enable); // returns TRUE when the window was disabled before
BOOL IsWindowEnabled(HWND wnd);
BOOL ShowWindow(HWND wnd, int cmd); // returns TRUE when the window was visible before
BOOL IsWindowVisible(HWND wnd);

BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND wnd, RECT* rect); // in screen coordinates
BOOL GetClientRect(HWND wnd, RECT* rect);
BOOL ClientToScreen(HWND wnd, POINT* point); // windows have no frame: client = window origin
int GetSystemMetricsScreenWidth();
int GetSystemMetricsScreenHeight();

HWND SetFocus(HWND wnd); // sends WM_KILLFOCUS / WM_SETFOCUS; returns the previous focus
HWND GetFocus();
HWND SetCapture(HWND wnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND wnd);

BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND wnd); // sends WM_PAINT when the window was invalidated
