// Drawing without pixels: fonts, bitmaps and device contexts exist as plain
// objects, and every bitmap copy onto a window is recorded (which bitmap, where,
// how large) so tests can read back what a window painted.
#pragma once

#include "platform/wintypes.h"

#include <vector>

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
enum : int { MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3 };

enum : int { WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4 };

HFONT CreateFontIndirect(const LOGFONT* font);
// The shared brushes; they are never deleted.
HGDIOBJ GetStockObject(int object);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
BOOL DeleteObject(HGDIOBJ object);
// LOGFONT of a font or BITMAP of a bitmap; returns the bytes written, 0 for an
// unknown object or a buffer too small.
int GetObject(HGDIOBJ object, int size, void* out);

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND wnd);
int ReleaseDC(HWND wnd, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetMapMode(HDC dc);
int SetMapMode(HDC dc, int mode);
// Only MM_TEXT is drawn to scale; other modes are recorded and leave points as they are.
BOOL DPtoLP(HDC dc, POINT* points, int count);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);

namespace plat::gdi {

// One bitmap copied onto a window.
struct Drawing {
    HWND window;
    HBITMAP bitmap;
    int x, y, width, height;
};

// Everything drawn onto windows since the last ClearDrawings, oldest first.
const std::vector<Drawing>& Drawings();
void ClearDrawings();
// The last drawing made on the window, or none (bitmap 0).
Drawing LastDrawing(HWND wnd);
// Number of fonts made and not yet deleted.
int LiveFontCount();

} // namespace plat::gdi
