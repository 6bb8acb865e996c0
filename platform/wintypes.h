// Basic types, handles and message numbers of the stand-in platform layer.
// The drivers were written against a 32-bit windowing system; this layer gives
// them the same vocabulary on a headless POSIX machine. Everything is built
// with -m32, so pointers, LPARAM and the handles are 32 bits wide.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using WPARAM = uint32_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

static_assert(sizeof(void*) == 4, "the host records need a 32-bit build (-m32)");
static_assert(sizeof(LPARAM) == 4 && sizeof(WPARAM) == 4);

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Opaque handle types. Each is a pointer to a distinct incomplete struct, so
// the compiler keeps them apart.
#define VNX_DECLARE_HANDLE(name)                                                                   \
    struct name##__;                                                                               \
    using name = name##__*
VNX_DECLARE_HANDLE(HWND);
VNX_DECLARE_HANDLE(HINSTANCE);
VNX_DECLARE_HANDLE(HMENU);
VNX_DECLARE_HANDLE(HBITMAP);
VNX_DECLARE_HANDLE(HFONT);
VNX_DECLARE_HANDLE(HCURSOR);
VNX_DECLARE_HANDLE(HICON);
VNX_DECLARE_HANDLE(HBRUSH);
VNX_DECLARE_HANDLE(HPEN);
VNX_DECLARE_HANDLE(HDC);
#undef VNX_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HGDIOBJ = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

inline constexpr WORD LOWORD(uint32_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
inline constexpr WORD HIWORD(uint32_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline constexpr uint32_t MAKELONG(WORD lo, WORD hi) {
    return lo | (static_cast<uint32_t>(hi) << 16);
}

// Window messages used by the drivers and the stand-in layer.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_SHOWWINDOW = 0x0018,
    WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031,
    WM_NCDESTROY = 0x0082,
    WM_KEYDOWN = 0x0100,
    WM_CHAR = 0x0102,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_CAPTURECHANGED = 0x0215,
    WM_USER = 0x0400,
};

// Mouse key state in wParam of the mouse messages.
enum : WPARAM { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008 };

// Class styles.
enum : UINT { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008 };

// Window styles.
enum : DWORD {
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_TABSTOP = 0x00010000,
    WS_GROUP = 0x00020000,
    WS_POPUP = 0x80000000,
};

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };

struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[32];
};
