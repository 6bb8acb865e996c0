/*
 * Implements the channel bar's two custom button window classes and the helpers that keep them in
 * step with ChannelBarState. Each button stores its state in window word 0 and paints the host
 * bitmap of that index. Channel buttons report mouse events to their dialog, while the less and
 * more buttons send it WM_COMMAND with their ids. ChannelBarLessMore changes active and current
 * and pushes the new states to the affected buttons with CHBAR_SETSTATE. RegisterChannelBarClasses
 * has to run before a dialog creates these controls, and InitChannelBar sets every button once the
 * dialog exists.
 */
#include "framework/channel_bar.h"

#include "host/dialog_frame.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/ui.h"
#include "platform/window.h"

// Starts as one button, no active channels and no current channel.
ChannelBarStateRecord ChannelBarState = {1, 0, CHBAR_NONE};

namespace {

constexpr int kChannelButtonWidth = 22, kChannelButtonHeight = 30;
constexpr int kLessMoreWidth = 24, kLessMoreHeight = 32;
// These counts match the state enums in channel_bar.h, and paint draws nothing for a state at or
// above them.
constexpr WORD kChannelStates = 4, kLessMoreStates = 6;

WORD state(HWND wnd) {
    return GetWindowWord(wnd, 0);
}

void setState(HWND wnd, WORD s) {
    SetWindowWord(wnd, 0, s);
    // The new state shows at the next WM_PAINT, and the background is not erased first.
    InvalidateRect(wnd, nullptr, FALSE);
}

void sendState(HWND dialog, int id, WORD s) {
    SendMessage(GetDlgItem(dialog, id), CHBAR_SETSTATE, s, 0);
}

bool ctrlHeld() {
    // GetKeyState sets the high bit while Ctrl is down, which makes the value negative; it
    // reflects the key as of the message being handled.
    return GetKeyState(VK_CONTROL) < 0;
}
bool running() {
    return bExperimentIsRunning != 0;
}

// Keeps the position the window was made at and gives it the button's size.
void takeSize(HWND wnd, int width, int height) {
    RECT r, p{0, 0, 0, 0};
    GetWindowRect(wnd, &r);
    if (HWND parent = GetParent(wnd))
        GetWindowRect(parent, &p);
    // Offsets are taken from the parent's window rectangle, not its client area, and FALSE skips
    // the repaint.
    MoveWindow(wnd, r.left - p.left, r.top - p.top, width, height, FALSE);
}

// Draws bitmaps[state] at the size of bitmaps[0]. States the host has no
// bitmap for draw nothing.
void paint(HWND wnd, const HBITMAP* bitmaps, WORD count) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    WORD s = state(wnd);
    if (bitmaps && s < count) {
        BITMAP size{};
        GetObject(bitmaps[0], sizeof size, &size);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, bitmaps[s]);
        // The memory DC takes the window DC's map mode, and the bitmap's pixel size is converted
        // to logical units, so BitBlt copies exactly the bitmap's pixels under any mapping.
        SetMapMode(memory, GetMapMode(dc));
        POINT extent{size.bmWidth, size.bmHeight};
        DPtoLP(dc, &extent, 1);
        BitBlt(dc, 0, 0, extent.x, extent.y, memory, 0, 0, SRCCOPY);
        // The old bitmap is put back before DeleteDC, so the host's bitmap is not left selected in
        // a DC being deleted.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    EndPaint(wnd, &ps);
}

void sendCommand(HWND dialog, int id) {
    // This is a WM_COMMAND with notification code 0 and no control handle, so the dialog gets the
    // same command as from the less or more button's own click.
    SendMessage(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), 0), 0);
}

constexpr int kCentredGap = 3;

// A control's rectangle in its dialog's coordinates.
RECT placeOf(HWND dialog, HWND control) {
    RECT r{}, d{};
    GetWindowRect(control, &r);
    GetWindowRect(dialog, &d);
    return RECT{r.left - d.left, r.top - d.top, r.right - d.left, r.bottom - d.top};
}

void moveTo(HWND control, const RECT& r, int x, int y) {
    MoveWindow(control, x, y, r.right - r.left, r.bottom - r.top, FALSE);
}

} // namespace

void ShowFirstChannelButtons(HWND dialog, unsigned buttons, unsigned shown, int shift) {
    HWND first = GetDlgItem(dialog, IDC_CHBAR_FIRST);
    HWND last = GetDlgItem(dialog, IDC_CHBAR_FIRST + static_cast<int>(buttons) - 1);
    // Centring needs the last button, because its right edge fixes the width of the row.
    if (!first || shown == 0 || shown > buttons || (shift == kCentreButtons && !last))
        return;
    // firstButton is read before the loop moves anything, so every centred place counts from the
    // original left edge.
    const RECT firstButton = placeOf(dialog, first);
    const int width = firstButton.right - firstButton.left;
    const int span = last ? placeOf(dialog, last).right - firstButton.left : 0;
    // freeWidth is the row width left over by the shown buttons and the gaps between them. For
    // example, a 197-pixel row with 22-pixel buttons and shown = 4 gives 197 - 4*25 + 3 = 100, so
    // the first shown button sits 50 pixels in.
    const int freeWidth = span - static_cast<int>(shown) * (width + kCentredGap) + kCentredGap;
    HWND firstLabel = GetDlgItem(dialog, IDC_CHBAR_LABEL_FIRST);
    const RECT labelPlace = firstLabel ? placeOf(dialog, firstLabel) : RECT{};
    for (unsigned i = 0; i < buttons; ++i) {
        HWND button = GetDlgItem(dialog, IDC_CHBAR_FIRST + static_cast<int>(i));
        HWND label = GetDlgItem(dialog, IDC_CHBAR_LABEL_FIRST + static_cast<int>(i));
        if (i >= shown) {
            for (HWND w : {button, label})
                if (w)
                    ShowWindow(w, SW_HIDE);
            continue;
        }
        const int step = static_cast<int>(i) * (width + kCentredGap);
        // With a shift, each button moves from where it is now, so repeated calls add up.
        if (button) {
            const RECT r = placeOf(dialog, button);
            if (shift == kCentreButtons)
                moveTo(button, r, firstButton.left + freeWidth / 2 + step, firstButton.top);
            else
                moveTo(button, r, r.left + shift, r.top);
        }
        if (label) {
            const RECT r = placeOf(dialog, label);
            // The label is hidden while it moves and shown afterwards, so the labels of shown
            // channels are visible even if an earlier call hid them.
            ShowWindow(label, SW_HIDE);
            if (shift == kCentreButtons)
                moveTo(label, r, labelPlace.left + freeWidth / 2 + step, labelPlace.top);
            else
                moveTo(label, r, r.left + shift, r.top);
            ShowWindow(label, SW_SHOW);
        }
    }
}

void InitChannelBar(HWND dialog) {
    auto& bar = ChannelBarState;
    for (unsigned i = 0; i < bar.buttons; ++i) {
        // For example, 4 buttons with 3 active and current 1 give on, current, on, unavailable. A
        // CHBAR_NONE current marks no button as current.
        WORD s = i >= bar.active ? CHBTN_UNAVAILABLE : i == bar.current ? CHBTN_CURRENT : CHBTN_ON;
        sendState(dialog, IDC_CHBAR_FIRST + static_cast<int>(i), s);
    }
    if (bExperimentIsRunning == 1) {
        sendState(dialog, IDC_CHBAR_LESS, LESSBTN_DISABLED);
        sendState(dialog, IDC_CHBAR_MORE, MOREBTN_DISABLED);
    } else {
        // Less needs two active channels to remove one, and more needs a button beyond the active
        // ones.
        sendState(dialog, IDC_CHBAR_LESS, bar.active < 2 ? LESSBTN_DISABLED : LESSBTN_UP);
        sendState(dialog, IDC_CHBAR_MORE,
                  bar.active >= bar.buttons ? MOREBTN_DISABLED : MOREBTN_UP);
    }
    CenterDialog(dialog, HostWindow);
}

void ChannelBarLessMore(HWND dialog, int command) {
    auto& bar = ChannelBarState;
    if (command == IDC_CHBAR_LESS) {
        // Never below one active channel, whoever sends the command.
        if (bar.active <= 1)
            return;
        // More was disabled only while every button was active, so removing one enables it again.
        if (bar.active == bar.buttons)
            sendState(dialog, IDC_CHBAR_MORE, MOREBTN_UP);
        --bar.active;
        if (bar.active < 2)
            sendState(dialog, IDC_CHBAR_LESS, LESSBTN_DISABLED);
        // bar.active now indexes the channel just removed.
        sendState(dialog, IDC_CHBAR_FIRST + static_cast<int>(bar.active), CHBTN_UNAVAILABLE);
        // A removed current channel moves to the new last active one; for example, active 3 and
        // current 2 give current 1. CHBAR_NONE is also at or above active, so having no current
        // channel also ends at the last active one.
        if (bar.current >= bar.active) {
            bar.current = bar.active - 1;
            sendState(dialog, IDC_CHBAR_FIRST + static_cast<int>(bar.current), CHBTN_CURRENT);
        }
    } else if (command == IDC_CHBAR_MORE) {
        // Never beyond the module's channels.
        if (bar.active >= bar.buttons)
            return;
        // Less was disabled only at one active channel, so adding a second enables it.
        if (bar.active == 1)
            sendState(dialog, IDC_CHBAR_LESS, LESSBTN_UP);
        ++bar.active;
        if (bar.active >= bar.buttons)
            sendState(dialog, IDC_CHBAR_MORE, MOREBTN_DISABLED);
        // active - 1 is the channel just added, and it becomes on, not current.
        sendState(dialog, IDC_CHBAR_FIRST + static_cast<int>(bar.active) - 1, CHBTN_ON);
    }
}

void ChannelBarSelect(HWND dialog, HWND button) {
    auto& bar = ChannelBarState;
    // CHBAR_DESELECT only turns a current button to on, so the old button keeps any other state.
    if (bar.current != CHBAR_NONE)
        SendMessage(GetDlgItem(dialog, IDC_CHBAR_FIRST + static_cast<int>(bar.current)),
                    CHBAR_DESELECT, 0, 0);
    // The index comes from the control id, so button has to be one of the dialog's IDC_CHBAR_FIRST
    // + i buttons.
    bar.current = static_cast<unsigned>(GetDlgCtrlID(button) - IDC_CHBAR_FIRST);
    SendMessage(button, CHBAR_SETSTATE, CHBTN_CURRENT, 0);
}

void ChannelBarStep(HWND dialog, int command, int target) {
    if (!GetDlgItem(dialog, IDC_CHBAR_LESS) || !GetDlgItem(dialog, IDC_CHBAR_MORE))
        return;
    auto& bar = ChannelBarState;
    int active = static_cast<int>(bar.active);
    int n = 0;
    if (command == IDC_CHBAR_LESS) {
        if (bar.active < 2)
            return;
        // With Ctrl, active - target steps leave target channels active; for example, active 6 and
        // target 3 give 3 steps. A target at or above active gives no step.
        n = ctrlHeld() ? active - target : 1;
    } else if (command == IDC_CHBAR_MORE) {
        if (bar.active >= bar.buttons)
            return;
        // Buttons past the module's channels step only up to its last one.
        if (target >= static_cast<int>(bar.buttons))
            target = static_cast<int>(bar.buttons) - 1;
        // target is a button index, so target - active + 1 steps make it the last active one; for
        // example, active 2 and target 5 give 4 steps and active 6.
        n = ctrlHeld() ? target - active + 1 : 1;
    }
    // Each step is a separate WM_COMMAND, so the dialog handles it as if the button had been
    // clicked.
    for (int i = 0; i < n; ++i)
        sendCommand(dialog, command);
}

LRESULT ChannelButtonWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(wnd);
    int index = GetDlgCtrlID(wnd) - IDC_CHBAR_FIRST;
    auto report = [&](UINT what) {
        SendMessage(parent, what, reinterpret_cast<WPARAM>(wnd), state(wnd));
    };
    switch (msg) {
    case WM_CREATE:
        takeSize(wnd, kChannelButtonWidth, kChannelButtonHeight);
        return 0;
    case CHBAR_SETSTATE:
        setState(wnd, static_cast<WORD>(wParam));
        return 0;
    case CHBAR_DESELECT:
        if (state(wnd) == CHBTN_CURRENT)
            setState(wnd, CHBTN_ON);
        return 0;
    case WM_LBUTTONDOWN:
        // Single clicks are only reported, and the dialog decides what they do.
        report(CHBAR_LDOWN);
        return 0;
    case WM_LBUTTONUP:
        report(CHBAR_LUP);
        return 0;
    case WM_LBUTTONDBLCLK:
        // While the experiment runs, double clicks are neither stepped nor reported.
        if (running())
            return 0;
        // Ctrl with a left double click makes every channel up to and including this button
        // active.
        if (wParam & MK_CONTROL)
            ChannelBarStep(parent, IDC_CHBAR_MORE, index);
        report(CHBAR_LDBLCLK);
        return 0;
    case WM_RBUTTONDBLCLK:
        if (running())
            return 0;
        // Ctrl with a right double click leaves channels 0..index-1 active, so this button and
        // those after it become unavailable. On the first button the target is 1, so one channel
        // stays active.
        if (wParam & MK_CONTROL)
            ChannelBarStep(parent, IDC_CHBAR_LESS, index == 0 ? 1 : index);
        report(CHBAR_RDBLCLK);
        return 0;
    case WM_PAINT:
        paint(wnd, HostVars.hBitChannel, kChannelStates);
        return 0;
    default:
        return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

LRESULT LessMoreWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(wnd);
    bool isMore = GetDlgCtrlID(wnd) == IDC_CHBAR_MORE;
    switch (msg) {
    case WM_CREATE:
        takeSize(wnd, kLessMoreWidth, kLessMoreHeight);
        return 0;
    case CHBAR_SETSTATE:
        setState(wnd, static_cast<WORD>(wParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        // A Ctrl double click jumps: more makes every button active, less leaves one.
        if (!running() && (wParam & MK_CONTROL)) {
            if (isMore)
                ChannelBarStep(parent, IDC_CHBAR_MORE,
                               static_cast<int>(ChannelBarState.buttons) - 1);
            else
                ChannelBarStep(parent, IDC_CHBAR_LESS, 1);
            return 0;
        }
        // Without Ctrl, a double click counts as a second press, since CS_DBLCLKS turns the second
        // button-down into WM_LBUTTONDBLCLK.
        [[fallthrough]];
    case WM_LBUTTONDOWN: {
        WORD s = state(wnd);
        // Up and pressed both become pressed, while the disabled states 0 and 3 ignore the press.
        if (s == LESSBTN_UP || s == LESSBTN_PRESSED)
            s = LESSBTN_PRESSED;
        else if (s == MOREBTN_UP || s == MOREBTN_PRESSED)
            s = MOREBTN_PRESSED;
        else
            return 0;
        setState(wnd, s);
        // UpdateWindow paints the pressed bitmap at once, and the capture makes the release arrive
        // here even when the pointer is off the button.
        UpdateWindow(wnd);
        SetCapture(wnd);
        return 0;
    }
    case WM_LBUTTONUP: {
        WORD s = state(wnd);
        // Only a release following this button's own press counts, and not once the button shows a
        // disabled state.
        if (GetCapture() != wnd || s == LESSBTN_DISABLED || s == MOREBTN_DISABLED)
            return 0;
        ReleaseCapture();
        // States 0-2 belong to less and 3-5 to more, so the state, not the id, picks the command.
        bool less = s < MOREBTN_DISABLED;
        setState(wnd, less ? LESSBTN_UP : MOREBTN_UP);
        UpdateWindow(wnd);
        // The command is sent on any captured release, wherever the pointer is.
        sendCommand(parent, less ? IDC_CHBAR_LESS : IDC_CHBAR_MORE);
        return 0;
    }
    case WM_RBUTTONDBLCLK:
        if (!running() && (wParam & MK_CONTROL) && !isMore)
            ChannelBarStep(parent, IDC_CHBAR_LESS, static_cast<int>(ChannelBarState.active) - 1);
        return 0;
    case WM_PAINT:
        paint(wnd, HostVars.hBitLessMore, kLessMoreStates);
        return 0;
    default:
        return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

void RegisterChannelBarClasses(HINSTANCE instance) {
    WNDCLASS wc{};
    // CS_DBLCLKS makes the double-click cases arrive, and the 2 extra bytes hold the WORD state at
    // offset 0.
    wc.style = CS_DBLCLKS;
    wc.cbWndExtra = 2;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    wc.lpfnWndProc = ChannelButtonWndProc;
    wc.lpszClassName = CHANNEL_BUTTON_CLASS;
    RegisterClass(&wc);
    // The same WNDCLASS is reused, with only the procedure and the name changed.
    wc.lpfnWndProc = LessMoreWndProc;
    wc.lpszClassName = LESSMORE_BUTTON_CLASS;
    RegisterClass(&wc);
}

void UnregisterChannelBarClasses(HINSTANCE instance) {
    UnregisterClass(CHANNEL_BUTTON_CLASS, instance);
    UnregisterClass(LESSMORE_BUTTON_CLASS, instance);
}
