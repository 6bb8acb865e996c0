/*
 * Models drawing objects as heap blocks held in one registry keyed by their address: fonts,
 * bitmaps, device contexts and stock brushes. BeginPaint, GetDC and CreateCompatibleDC add DC
 * objects, which EndPaint, ReleaseDC and DeleteDC erase again. A bitmap selected into a DC and
 * copied with BitBlt onto a window DC leaves a Drawing record, which the plat::gdi functions read
 * back. Fonts are counted so tests can check that every font made is deleted.
 */
#include "platform/gdi.h"

#include "platform/window_impl.h"

#include <cstring>
#include <map>
#include <memory>

namespace {

enum class Kind { Font, Bitmap, Dc, Brush };

// Every object is a heap block whose address is its handle; the registry tells
// the kinds apart and catches handles that were never made or already deleted.
struct Object {
    Kind kind;
    LOGFONT font{};
    BITMAP bitmap{};
    // Device contexts.
    HWND window = nullptr; // window a DC draws on; none for a memory DC
    HBITMAP selected = nullptr;
    int mapMode = MM_TEXT;
};

struct Gdi {
    // The map owns each object; erasing an entry frees it and makes its handle unknown to every
    // later call.
    std::map<const void*, std::unique_ptr<Object>> objects;
    std::vector<plat::gdi::Drawing> drawings;
    // Raised only by CreateFontIndirect and lowered only by DeleteObject on a font.
    int liveFonts = 0;
};

Gdi& gdi() {
    static Gdi g;
    return g;
}

Object* find(const void* handle, Kind kind) {
    auto it = gdi().objects.find(handle);
    // A known handle of another kind also gives null, so a font handed to a DC call fails.
    return it != gdi().objects.end() && it->second->kind == kind ? it->second.get() : nullptr;
}

void* add(std::unique_ptr<Object> object) {
    void* handle = object.get();
    gdi().objects.emplace(handle, std::move(object));
    return handle;
}

HDC newDc(HWND window) {
    auto o = std::make_unique<Object>();
    o->kind = Kind::Dc;
    o->window = window;
    return static_cast<HDC>(add(std::move(o)));
}

} // namespace

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font)
        return nullptr;
    auto o = std::make_unique<Object>();
    o->kind = Kind::Font;
    o->font = *font;
    ++gdi().liveFonts;
    return static_cast<HFONT>(add(std::move(o)));
}

HGDIOBJ GetStockObject(int object) {
    // One brush per index, made on first request; the range check keeps the index within 0 to 4.
    static void* brushes[5] = {};
    if (object < WHITE_BRUSH || object > BLACK_BRUSH)
        return nullptr;
    void*& b = brushes[object];
    if (!b) {
        auto o = std::make_unique<Object>();
        o->kind = Kind::Brush;
        b = add(std::move(o));
    }
    return b;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void*) {
    auto o = std::make_unique<Object>();
    o->kind = Kind::Bitmap;
    o->bitmap.bmWidth = width;
    o->bitmap.bmHeight = height;
    o->bitmap.bmPlanes = static_cast<WORD>(planes);
    o->bitmap.bmBitsPixel = static_cast<WORD>(bitsPerPixel);
    // Rows are padded to 16 bits: 10 pixels at 1 bit give (10+15)/16*2 = 2 bytes, 20 pixels at 8
    // bits give 20 bytes.
    o->bitmap.bmWidthBytes = ((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
    return static_cast<HBITMAP>(add(std::move(o)));
}

BOOL DeleteObject(HGDIOBJ object) {
    auto it = gdi().objects.find(object);
    // DCs and stock brushes are refused here; DCs go through ReleaseDC or DeleteDC.
    if (it == gdi().objects.end() || it->second->kind == Kind::Dc ||
        it->second->kind == Kind::Brush)
        return FALSE;
    if (it->second->kind == Kind::Font)
        --gdi().liveFonts;
    gdi().objects.erase(it);
    return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* out) {
    if (!out)
        return 0;
    if (Object* f = find(object, Kind::Font)) {
        if (size < static_cast<int>(sizeof(LOGFONT)))
            return 0;
        std::memcpy(out, &f->font, sizeof(LOGFONT));
        return sizeof(LOGFONT);
    }
    if (Object* b = find(object, Kind::Bitmap)) {
        if (size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        std::memcpy(out, &b->bitmap, sizeof(BITMAP));
        return sizeof(BITMAP);
    }
    return 0;
}

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps) {
    if (!IsWindow(wnd))
        return nullptr;
    // Painting clears the window's invalid flag, and rcPaint is always the whole client area.
    wnd->invalid = false;
    HDC dc = newDc(wnd);
    if (ps) {
        *ps = {};
        ps->hdc = dc;
        GetClientRect(wnd, &ps->rcPaint);
    }
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    // Frees the DC that BeginPaint stored in ps; the window argument is not used.
    if (ps)
        gdi().objects.erase(ps->hdc);
    return TRUE;
}

HDC GetDC(HWND wnd) {
    return IsWindow(wnd) ? newDc(wnd) : nullptr;
}
int ReleaseDC(HWND, HDC dc) {
    return find(dc, Kind::Dc) ? (gdi().objects.erase(dc), 1) : 0;
}
HDC CreateCompatibleDC(HDC) {
    return newDc(nullptr);
}
BOOL DeleteDC(HDC dc) {
    // Shares ReleaseDC's path, so it frees window DCs and memory DCs alike.
    return ReleaseDC(nullptr, dc) ? TRUE : FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Object* d = find(dc, Kind::Dc);
    if (!d)
        return nullptr;
    // A bitmap is stored and the previous one returned, null the first time; a font is accepted
    // but not stored, and the font itself comes back.
    if (find(object, Kind::Bitmap)) {
        HBITMAP old = d->selected;
        d->selected = static_cast<HBITMAP>(object);
        return old;
    }
    return find(object, Kind::Font) ? object : nullptr;
}

int GetMapMode(HDC dc) {
    Object* d = find(dc, Kind::Dc);
    return d ? d->mapMode : 0;
}

int SetMapMode(HDC dc, int mode) {
    Object* d = find(dc, Kind::Dc);
    if (!d)
        return 0;
    int old = d->mapMode;
    d->mapMode = mode;
    return old;
}

BOOL DPtoLP(HDC dc, POINT*, int) {
    // Only checks the DC; the points are left unchanged.
    return find(dc, Kind::Dc) ? TRUE : FALSE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int, int, DWORD) {
    Object* d = find(dest, Kind::Dc);
    Object* s = find(source, Kind::Dc);
    if (!d || !s)
        return FALSE;
    // Only copies onto a window DC are recorded, with the source's selected bitmap, which may be
    // null; source offsets and rop are not used.
    if (d->window)
        gdi().drawings.push_back({d->window, s->selected, x, y, width, height});
    return TRUE;
}

namespace plat::gdi {

const std::vector<Drawing>& Drawings() {
    return ::gdi().drawings;
}
void ClearDrawings() {
    ::gdi().drawings.clear();
}

Drawing LastDrawing(HWND wnd) {
    const auto& all = ::gdi().drawings;
    // Searches from the newest record backwards.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->window == wnd)
            return *it;
    return {wnd, nullptr, 0, 0, 0, 0};
}

int LiveFontCount() {
    return ::gdi().liveFonts;
}

} // namespace plat::gdi
