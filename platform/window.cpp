/*
 * Keeps every registered class and live window in one process-wide World, along with the focus,
 * capture and active handles. Handles are raw HWND__ pointers, and isLive accepts one only while
 * it is still in the World's list, so nearly every entry point checks it first and answers 0,
 * FALSE or null for a destroyed or foreign handle. Messages are delivered synchronously:
 * SendMessage calls the window's procedure directly, and focus, enabling, showing, moving and
 * destruction send their notifications from inside the call. Text, font and paint state live in
 * the window and are reached through DefWindowProc.
 */
#include "platform/window_impl.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

struct World {
    std::vector<WindowClassEntry> classes;
    std::vector<HWND> windows;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND active = nullptr;
};

World& world() {
    // A function-local static is built on first use, so the World exists before any class is
    // registered from another library's startup code.
    static World w;
    return w;
}

bool sameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool isLive(HWND wnd) {
    auto& ws = world().windows;
    // The list lookup runs before the pointer is read, so a deleted or foreign handle is rejected
    // without being dereferenced.
    return wnd && std::find(ws.begin(), ws.end(), wnd) != ws.end() && !wnd->destroyed;
}

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

} // namespace

namespace plat {
const WindowClassEntry* FindClass(const char* name) {
    for (auto& c : world().classes)
        if (sameName(c.name, name))
            return &c;
    return nullptr;
}
const WindowClassEntry* FindClass(const char* name, HINSTANCE instance) {
    for (auto& c : world().classes)
        if (c.wc.hInstance == instance && sameName(c.name, name))
            return &c;
    // When `instance` registered no class of that name, any instance's class of that name is used
    // instead.
    return FindClass(name);
}
const std::vector<HWND>& AllWindows() {
    return world().windows;
}
} // namespace plat

WORD RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    auto& classes = world().classes;
    // The same name is allowed once per instance; only an exact name-and-instance duplicate is
    // refused.
    for (auto& c : classes)
        if (sameName(c.name, wc->lpszClassName) && c.wc.hInstance == wc->hInstance)
            return 0;
    classes.push_back({*wc, wc->lpszClassName});
    classes.back().wc.lpszClassName = nullptr; // the name is kept in our own string
    // The returned value is the class count after the push, so it is nonzero on success; it is not
    // kept with the class, and unregistering shifts later entries.
    return static_cast<WORD>(classes.size());
}

BOOL UnregisterClass(const char* className, HINSTANCE instance) {
    auto& classes = world().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it)
        if (sameName(it->name, className) && it->wc.hInstance == instance) {
            classes.erase(it);
            return TRUE;
        }
    return FALSE;
}

BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out) {
    for (auto& c : world().classes)
        if (sameName(c.name, className) && (!instance || c.wc.hInstance == instance)) {
            *out = c.wc;
            out->lpszClassName = c.name.c_str();
            return TRUE;
        }
    return FALSE;
}

HWND CreateWindowEx(DWORD, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT id, HINSTANCE instance,
                    void* createParam) {
    const WindowClassEntry* cls = plat::FindClass(className, instance);
    if (!cls)
        return nullptr;
    auto* w = new HWND__;
    w->className = cls->name;
    w->proc = cls->wc.lpfnWndProc;
    w->instance = instance;
    w->parent = parent;
    w->text = title ? title : "";
    w->style = style;
    w->id = static_cast<int>(id);
    w->rect = {x, y, x + width, y + height};
    // The window bytes start zeroed; a negative cbWndExtra gives none.
    w->extra.assign(static_cast<size_t>(std::max(cls->wc.cbWndExtra, 0)), 0);
    w->enabled = !(style & WS_DISABLED);
    w->visible = (style & WS_VISIBLE) != 0;
    // The window is listed and linked to its parent before WM_CREATE, so its procedure can already
    // use it through SendMessage, GetParent and the rest.
    world().windows.push_back(w);
    if (parent)
        parent->children.push_back(w);
    // A procedure that answers -1 to WM_CREATE refuses the window: it is destroyed, children made
    // meanwhile included, and the caller gets null.
    if (SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(createParam)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    return w;
}

BOOL DestroyWindow(HWND wnd) {
    if (!isLive(wnd))
        return FALSE;
    // Children go first, as their parent still exists while they are told.
    while (!wnd->children.empty())
        DestroyWindow(wnd->children.back());
    // Both messages go out while the window is still listed, because SendMessage drops messages to
    // windows that are not live.
    SendMessage(wnd, WM_DESTROY, 0, 0);
    SendMessage(wnd, WM_NCDESTROY, 0, 0);
    auto& w = world();
    // Focus, capture and active handles are cleared so none of them keeps pointing at freed
    // memory.
    if (w.focus == wnd)
        w.focus = nullptr;
    if (w.capture == wnd)
        w.capture = nullptr;
    if (w.active == wnd)
        w.active = nullptr;
    if (wnd->parent) {
        auto& siblings = wnd->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), wnd), siblings.end());
    }
    w.windows.erase(std::remove(w.windows.begin(), w.windows.end(), wnd), w.windows.end());
    wnd->destroyed = true;
    delete wnd;
    return TRUE;
}

BOOL IsWindow(HWND wnd) {
    return isLive(wnd) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!isLive(wnd) || !wnd->proc)
        return 0;
    return wnd->proc(wnd, msg, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(wnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!isLive(wnd))
        return 0;
    switch (msg) {
    case WM_SETTEXT:
        wnd->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!buf || wParam == 0)
            return 0;
        // wParam is the buffer's capacity including the terminator: text "Hello" with capacity 4
        // copies "Hel" and returns 3.
        size_t n = std::min<size_t>(wnd->text.size(), wParam - 1);
        std::memcpy(buf, wnd->text.data(), n);
        buf[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(wnd->text.size());
    case WM_SETFONT:
        wnd->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(wnd->font);
    case WM_PAINT:
        wnd->invalid = false;
        return 0;
    case WM_CLOSE:
        DestroyWindow(wnd);
        return 0;
    default:
        return 0;
    }
}

LONG GetWindowLong(HWND wnd, int index) {
    if (!isLive(wnd))
        return 0;
    switch (index) {
    case GWL_WNDPROC:
        // Pointers fit a LONG only because the build is 32-bit, as wintypes.h asserts.
        return reinterpret_cast<LONG>(wnd->proc);
    case GWL_HINSTANCE:
        return reinterpret_cast<LONG>(wnd->instance);
    case GWL_ID:
        return wnd->id;
    case GWL_STYLE:
        return static_cast<LONG>(wnd->style);
    case GWL_USERDATA:
        return wnd->userData;
    // DWL_USER is the positive index 8, so GetWindowLong(wnd, 8) always returns dlgUser and never
    // the window bytes at offset 8.
    case DWL_USER:
        return wnd->dlgUser;
    default:
        // Other non-negative indexes read four window bytes in native order; with cbWndExtra 6,
        // index 2 reads bytes 2 to 5 and index 3 answers 0.
        if (index >= 0 && static_cast<size_t>(index) + 4 <= wnd->extra.size()) {
            LONG v;
            std::memcpy(&v, wnd->extra.data() + index, 4);
            return v;
        }
        return 0;
    }
}

LONG SetWindowLong(HWND wnd, int index, LONG value) {
    if (!isLive(wnd))
        return 0;
    // The old value is read through GetWindowLong, so GWL_HINSTANCE still returns the instance
    // even though the default case, with its negative index, never changes it.
    LONG old = GetWindowLong(wnd, index);
    switch (index) {
    case GWL_WNDPROC:
        wnd->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_ID:
        wnd->id = value;
        break;
    case GWL_STYLE:
        wnd->style = static_cast<DWORD>(value);
        break;
    case GWL_USERDATA:
        wnd->userData = value;
        break;
    case DWL_USER:
        wnd->dlgUser = value;
        break;
    default:
        if (index >= 0 && static_cast<size_t>(index) + 4 <= wnd->extra.size())
            std::memcpy(wnd->extra.data() + index, &value, 4);
        break;
    }
    return old;
}

WORD GetWindowWord(HWND wnd, int offset) {
    // Two bytes must fit: with cbWndExtra 6, offsets 0 to 4 are valid and offset 5 answers 0.
    if (!isLive(wnd) || offset < 0 || static_cast<size_t>(offset) + 2 > wnd->extra.size())
        return 0;
    WORD v;
    std::memcpy(&v, wnd->extra.data() + offset, 2);
    return v;
}

WORD SetWindowWord(HWND wnd, int offset, WORD value) {
    if (!isLive(wnd) || offset < 0 || static_cast<size_t>(offset) + 2 > wnd->extra.size())
        return 0;
    WORD old = GetWindowWord(wnd, offset);
    std::memcpy(wnd->extra.data() + offset, &value, 2);
    return old;
}

// A top-level window answers its owner, as a dialog's parent is its owner.
HWND GetParent(HWND wnd) {
    if (!isLive(wnd))
        return nullptr;
    // The owner is checked separately because it can be destroyed while the owned window lives on.
    return wnd->parent ? wnd->parent : (isLive(wnd->owner) ? wnd->owner : nullptr);
}

HWND GetDlgItem(HWND parent, int id) {
    if (!isLive(parent))
        return nullptr;
    // Only direct children are searched; the first one with a matching id wins.
    for (HWND c : parent->children)
        if (c->id == id)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND wnd) {
    return isLive(wnd) ? wnd->id : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!isLive(parent) || !proc)
        return FALSE;
    // Copy first: the callback may create or destroy windows.
    std::vector<HWND> children = parent->children;
    // Only children and grandchildren are visited, not deeper descendants; a FALSE from the
    // callback stops at once and is returned.
    for (HWND c : children) {
        if (!isLive(c))
            continue;
        if (!proc(c, lParam))
            return FALSE;
        std::vector<HWND> grand = c->children;
        for (HWND g : grand)
            if (isLive(g) && !proc(g, lParam))
                return FALSE;
    }
    return TRUE;
}

const char* GetWindowClassName(HWND wnd) {
    return isLive(wnd) ? wnd->className.c_str() : "";
}
int GetClassName(HWND wnd, char* buffer, int capacity) {
    if (!buffer || capacity <= 0 || !isLive(wnd))
        return 0;
    // The name is cut to capacity - 1 characters so the terminator always fits.
    size_t n = std::min<size_t>(wnd->className.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, wnd->className.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
HINSTANCE GetWindowInstance(HWND wnd) {
    return isLive(wnd) ? wnd->instance : nullptr;
}

BOOL SetWindowText(HWND wnd, const char* text) {
    return static_cast<BOOL>(SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowText(HWND wnd, char* buffer, int capacity) {
    if (capacity <= 0)
        return 0;
    // Clearing the buffer first leaves an empty string when the window is not live and SendMessage
    // returns 0.
    buffer[0] = '\0';
    return static_cast<int>(SendMessage(wnd, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                        reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND wnd) {
    return static_cast<int>(SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL EnableWindow(HWND wnd, BOOL enable) {
    if (!isLive(wnd))
        return FALSE;
    BOOL wasDisabled = wnd->enabled ? FALSE : TRUE;
    bool now = enable != 0;
    // Nothing is sent when the state does not change; the style bit is kept in step so GWL_STYLE
    // reports the same state.
    if (wnd->enabled != now) {
        wnd->enabled = now;
        if (now)
            wnd->style &= ~WS_DISABLED;
        else
            wnd->style |= WS_DISABLED;
        // A window that is losing input also loses the focus, before WM_ENABLE is sent.
        if (!now && world().focus == wnd)
            SetFocus(nullptr);
        SendMessage(wnd, WM_ENABLE, now ? 1 : 0, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND wnd) {
    return isLive(wnd) && wnd->enabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND wnd, int cmd) {
    if (!isLive(wnd))
        return FALSE;
    BOOL was = wnd->visible ? TRUE : FALSE;
    // Every command other than SW_HIDE shows the window.
    bool now = cmd != SW_HIDE;
    if (wnd->visible != now) {
        wnd->visible = now;
        if (now)
            wnd->style |= WS_VISIBLE;
        else
            wnd->style &= ~WS_VISIBLE;
        SendMessage(wnd, WM_SHOWWINDOW, now ? 1 : 0, 0);
    }
    return was;
}

BOOL IsWindowVisible(HWND wnd) {
    return isLive(wnd) && wnd->visible ? TRUE : FALSE;
}

BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL) {
    if (!isLive(wnd))
        return FALSE;
    wnd->rect = {x, y, x + width, y + height};
    // Coordinates are cut to 16 bits for the message: an x of -1 arrives as 0xFFFF in the low
    // word, while rect keeps the full value.
    SendMessage(wnd, WM_MOVE, 0, MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    SendMessage(wnd, WM_SIZE, 0, MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
    return TRUE;
}

BOOL SetWindowPos(HWND wnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    if (!isLive(wnd))
        return FALSE;
    RECT r = wnd->rect;
    int w = r.right - r.left, h = r.bottom - r.top;
    // A flag keeps the current origin or size, and insertAfter is ignored; the change goes through
    // MoveWindow, so WM_MOVE and WM_SIZE are both sent either way.
    if (!(flags & SWP_NOMOVE)) {
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        w = cx;
        h = cy;
    }
    return MoveWindow(wnd, r.left, r.top, w, h, TRUE);
}

BOOL GetWindowRect(HWND wnd, RECT* rect) {
    if (!isLive(wnd) || !rect)
        return FALSE;
    RECT r = wnd->rect;
    // Each ancestor's origin is added: a child at (10, 20) in a top-level window at (100, 50)
    // gives left 110 and top 70.
    for (HWND p = wnd->parent; p; p = p->parent) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    *rect = r;
    return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* rect) {
    if (!isLive(wnd) || !rect)
        return FALSE;
    *rect = {0, 0, wnd->rect.right - wnd->rect.left, wnd->rect.bottom - wnd->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND wnd, POINT* point) {
    RECT r;
    if (!point || !GetWindowRect(wnd, &r))
        return FALSE;
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

int GetSystemMetricsScreenWidth() {
    return kScreenWidth;
}
int GetSystemMetricsScreenHeight() {
    return kScreenHeight;
}

HWND SetFocus(HWND wnd) {
    auto& w = world();
    HWND old = w.focus;
    // A handle that is not live leaves the focus unchanged and returns null; a null handle clears
    // the focus.
    if (wnd && !isLive(wnd))
        return nullptr;
    if (old == wnd)
        return old;
    // The new focus is stored before either message is sent, so both handlers already see it
    // through GetFocus.
    w.focus = wnd;
    if (isLive(old))
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
    if (isLive(wnd))
        SendMessage(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return world().focus;
}

HWND SetCapture(HWND wnd) {
    HWND old = world().capture;
    // Setting capture sends nothing; only ReleaseCapture tells the old holder.
    world().capture = isLive(wnd) ? wnd : nullptr;
    return old;
}

BOOL ReleaseCapture() {
    HWND old = world().capture;
    world().capture = nullptr;
    if (isLive(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return world().capture;
}
HWND GetActiveWindow() {
    // A stored handle that is no longer live reads as no active window.
    return isLive(world().active) ? world().active : nullptr;
}
HWND SetActiveWindow(HWND wnd) {
    HWND old = GetActiveWindow();
    world().active = isLive(wnd) ? wnd : nullptr;
    return old;
}

// The rectangle and erase flag are ignored: the whole window is marked.
BOOL InvalidateRect(HWND wnd, const RECT*, BOOL) {
    if (!isLive(wnd))
        return FALSE;
    wnd->invalid = true;
    return TRUE;
}

BOOL UpdateWindow(HWND wnd) {
    if (!isLive(wnd))
        return FALSE;
    if (wnd->invalid) {
        // The flag is cleared before WM_PAINT, so a procedure that does not reach DefWindowProc
        // still leaves the window valid.
        wnd->invalid = false;
        SendMessage(wnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}
