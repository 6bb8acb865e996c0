// The standard dialog controls: BUTTON, EDIT, STATIC, COMBOBOX and LISTBOX.
// Registered as system classes (no instance) when the platform library loads.
#include "platform/controls_impl.h"
#include "platform/dialog.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace plat::ctl {

namespace {

// What one kind of control does with a message while its state exists.
using Handler = LRESULT (*)(HWND, ControlData*, UINT, WPARAM, LPARAM);

LRESULT buttonMessage(HWND, ControlData*, UINT, WPARAM, LPARAM);
LRESULT editMessage(HWND, ControlData*, UINT, WPARAM, LPARAM);
LRESULT staticMessage(HWND, ControlData*, UINT, WPARAM, LPARAM);
LRESULT comboMessage(HWND, ControlData*, UINT, WPARAM, LPARAM);
LRESULT listMessage(HWND, ControlData*, UINT, WPARAM, LPARAM);

// Every control's window procedure: its state lives from WM_CREATE to
// WM_NCDESTROY, and the kind's handler gets the messages in between.
template <Kind kind, Handler handle>
LRESULT ControlProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_CREATE allocates the control's state and returns 0 without calling the handler, so no
    // kind's handler ever sees WM_CREATE.
    if (msg == WM_CREATE) {
        auto* d = new ControlData;
        d->kind = kind;
        wnd->layerData = d;
        return 0;
    }
    // WM_NCDESTROY frees the state and clears layerData, so Data returns null afterwards and any
    // later message falls through to DefWindowProc.
    if (msg == WM_NCDESTROY) {
        delete static_cast<ControlData*>(wnd->layerData);
        wnd->layerData = nullptr;
        return 0;
    }
    // Data also returns null when the window's procedure is not one of the built-in ones, so this
    // call never reads layerData as ControlData for a foreign window.
    ControlData* d = Data(wnd);
    return d ? handle(wnd, d, msg, wParam, lParam) : DefWindowProc(wnd, msg, wParam, lParam);
}

struct Builtin {
    const char* name;
    WNDPROC proc;
    UINT style;
};

// Data also uses this table: it recognises a control by comparing its window procedure with these
// entries.
constexpr Builtin kBuiltins[] = {
    {"BUTTON", ControlProc<Kind::Button, buttonMessage>, CS_DBLCLKS},
    {"EDIT", ControlProc<Kind::Edit, editMessage>, CS_DBLCLKS},
    {"STATIC", ControlProc<Kind::Static, staticMessage>, 0},
    {"COMBOBOX", ControlProc<Kind::ComboBox, comboMessage>, CS_DBLCLKS},
    {"LISTBOX", ControlProc<Kind::ListBox, listMessage>, CS_DBLCLKS},
};

// This runs once during static initialisation, registering each built-in class before any dialog
// can create one.
const bool kRegistered = [] {
    for (const auto& b : kBuiltins) {
        WNDCLASS wc{};
        wc.style = b.style;
        wc.lpfnWndProc = b.proc;
        wc.lpszClassName = b.name;
        RegisterClass(&wc);
    }
    return true;
}();

// lParam packs client coordinates as two signed 16-bit halves, so a release left of or above the
// control gives negative values. For example, 0x0005FFFE gives x = -2 and y = 5, which is outside;
// the right and bottom edges are exclusive.
bool inside(HWND wnd, LPARAM lParam) {
    auto x = static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lParam)));
    auto y = static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lParam)));
    RECT r;
    GetClientRect(wnd, &r);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Focus notices and click-to-focus of the edit, combo and list boxes;
// answers true when handled.
bool focusMessage(HWND wnd, UINT msg, WORD setFocusCode, WORD killFocusCode) {
    // Returning true tells the caller to answer 0 without passing the message on to DefWindowProc.
    switch (msg) {
    case WM_SETFOCUS:
        Notify(wnd, setFocusCode);
        return true;
    case WM_KILLFOCUS:
        Notify(wnd, killFocusCode);
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(wnd);
        return true;
    default:
        return false;
    }
}

// The siblings of an auto radio button that share its group.
std::vector<HWND> radioGroup(HWND button) {
    // The group runs back from the button to the nearest sibling with WS_GROUP (or the first
    // child), then forward until the next WS_GROUP sibling. Only auto radio buttons are collected.
    // For example, with siblings A(WS_GROUP), B, C(WS_GROUP), D, the group of B is A and B.
    std::vector<HWND> group;
    HWND parent = GetParent(button);
    if (!parent)
        return {button};
    const auto& all = parent->children;
    auto self = std::find(all.begin(), all.end(), button);
    auto first = self;
    while (first != all.begin() && !((*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != all.end(); ++it) {
        if (it != first && ((*it)->style & WS_GROUP))
            break;
        if (KindOf(*it) == Kind::Button && ButtonType(*it) == BS_AUTORADIOBUTTON)
            group.push_back(*it);
    }
    return group;
}

LRESULT buttonMessage(HWND wnd, ControlData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD type = ButtonType(wnd);
    switch (msg) {
    case BM_GETCHECK:
        return d->check;
    case BM_SETCHECK:
        // Push buttons and group boxes keep their check state; the message answers 0 either way.
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX) {
            d->check = static_cast<UINT>(wParam);
            InvalidateRect(wnd, nullptr, FALSE);
        }
        return 0;
    // A click is simulated as a press and release at client point (1,1). Because the press takes
    // the capture, the release counts as a click whenever the control is at least 2 pixels wide
    // and high.
    case BM_CLICK:
        if (IsWindowEnabled(wnd)) {
            SendMessage(wnd, WM_LBUTTONDOWN, 0, MAKELONG(1, 1));
            SendMessage(wnd, WM_LBUTTONUP, 0, MAKELONG(1, 1));
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A group box returns before taking focus or capture, so it never produces a click.
        if (type == BS_GROUPBOX)
            return 0;
        SetFocus(wnd);
        d->pressed = true;
        SetCapture(wnd);
        return 0;
    case WM_LBUTTONUP: {
        // A click counts only if the press began on this button, the capture is still held, and
        // the release lands inside. The capture is released whether or not it was a click.
        bool click = d->pressed && GetCapture() == wnd && inside(wnd, lParam);
        d->pressed = false;
        if (GetCapture() == wnd)
            ReleaseCapture();
        if (!click)
            return 0;
        if (type == BS_AUTOCHECKBOX) {
            // Any nonzero state, including indeterminate, becomes unchecked, and an unchecked box
            // becomes checked.
            d->check = d->check ? BST_UNCHECKED : BST_CHECKED;
        } else if (type == BS_AUTORADIOBUTTON) {
            // The other buttons are unchecked through BM_SETCHECK, so each of them repaints.
            for (HWND other : radioGroup(wnd))
                if (other != wnd)
                    SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
            d->check = BST_CHECKED;
        }
        // Every completed click on a button other than a group box notifies the parent, whatever
        // the button's type.
        Notify(wnd, BN_CLICKED);
        return 0;
    }
    default:
        return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

LRESULT editMessage(HWND wnd, ControlData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (focusMessage(wnd, msg, EN_SETFOCUS, EN_KILLFOCUS))
        return 0;
    // The length is the window text's size in bytes, which bounds the selection below.
    int length = static_cast<int>(wnd->text.size());
    switch (msg) {
    case EM_LIMITTEXT:
        // The limit is only stored here; nothing in this file applies it to typed text.
        d->limit = static_cast<int>(wParam);
        return 0;
    case EM_SETSEL: {
        // A negative start puts an empty selection at the end of the text. An end that is negative
        // or past the text becomes the length, and reversed ends are swapped. With "hello", (4,1)
        // selects 1 to 4 and (2,-1) selects 2 to 5.
        int start = static_cast<int>(wParam), end = static_cast<int>(lParam);
        if (start < 0) {
            d->selStart = d->selEnd = length;
            return 0;
        }
        if (end < 0 || end > length)
            end = length;
        start = std::min(start, length);
        d->selStart = std::min(start, end);
        d->selEnd = std::max(start, end);
        return 0;
    }
    case EM_GETSEL:
        // Each end is written only to a pointer that was given. The return value packs both ends,
        // each cut to 16 bits.
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(d->selStart);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(d->selEnd);
        return static_cast<LRESULT>(
            MAKELONG(static_cast<WORD>(d->selStart), static_cast<WORD>(d->selEnd)));
    case WM_SETTEXT:
        // The selection goes back to 0, so it cannot point past the end of the new text.
        d->selStart = d->selEnd = 0;
        return DefWindowProc(wnd, msg, wParam, lParam);
    default:
        return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

LRESULT staticMessage(HWND wnd, ControlData*, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(wnd, msg, wParam, lParam);
}

// Shared item handling of combo and list boxes.
bool less(const std::string& a, const std::string& b) {
    // Items are ordered ignoring case, so "apple" sorts before "Banana".
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

int insertItem(ControlData* d, int index, const char* text, bool sorted) {
    // A null text is stored as an empty item.
    std::string s = text ? text : "";
    int count = static_cast<int>(d->items.size());
    if (sorted) {
        // A sorted insert goes after every item that is not greater than the new one, so equal
        // items keep their order of arrival. For example, "banana" goes in at 1 among "apple" and
        // "Cherry".
        index = 0;
        while (index < count && !less(s, d->items[static_cast<size_t>(index)].text))
            ++index;
    } else if (index < 0) {
        index = count;
    } else if (index > count) {
        // An explicit index past the end is refused, while -1 appends.
        return -1;
    }
    d->items.insert(d->items.begin() + index, Item{std::move(s), 0});
    // The selection moves with its item, so the same entry stays selected.
    if (d->selection >= index)
        ++d->selection;
    return index;
}

int deleteItem(ControlData* d, int index) {
    int count = static_cast<int>(d->items.size());
    if (index < 0 || index >= count)
        return -1;
    d->items.erase(d->items.begin() + index);
    // Deleting the selected item clears the selection. The return value is the number of items
    // left.
    if (d->selection == index)
        d->selection = -1;
    else if (d->selection > index)
        --d->selection;
    return count - 1;
}

int findItem(const ControlData* d, int start, const char* text, bool exact) {
    if (!text)
        return -1;
    int count = static_cast<int>(d->items.size());
    size_t n = std::strlen(text);
    // The search starts just after `start` and wraps around, checking each item once. With 4 items
    // and start 2, it checks 3, 0, 1, 2. With no items the loop never runs, so the modulo never
    // divides by zero.
    for (int k = 1; k <= count; ++k) {
        int i = ((start < 0 ? -1 : start) + k) % count;
        const std::string& item = d->items[static_cast<size_t>(i)].text;
        bool match =
            exact ? strcasecmp(item.c_str(), text) == 0 : strncasecmp(item.c_str(), text, n) == 0;
        if (match)
            return i;
    }
    return -1;
}

LRESULT copyItem(const ControlData* d, int index, LPARAM buffer) {
    if (index < 0 || index >= static_cast<int>(d->items.size()) || !buffer)
        return -1;
    const std::string& s = d->items[static_cast<size_t>(index)].text;
    // The copy includes the terminator, so the caller's buffer must hold the length plus one; the
    // return value excludes it.
    std::memcpy(reinterpret_cast<char*>(buffer), s.c_str(), s.size() + 1);
    return static_cast<LRESULT>(s.size());
}

// Item messages common to both kinds.
enum class ItemOp {
    Add,
    Insert,
    Delete,
    Reset,
    Count,
    GetSel,
    SetSel,
    GetText,
    GetTextLen,
    Find,
    FindExact,
    SelectString,
    GetData,
    SetData,
    // None marks a message that is not an item message, so the caller handles it elsewhere.
    None
};

LRESULT itemMessage(HWND wnd, ControlData* d, ItemOp op, WPARAM wParam, LPARAM lParam,
                    bool sorted) {
    int count = static_cast<int>(d->items.size());
    int index = static_cast<int>(wParam);
    switch (op) {
    case ItemOp::Add:
        return insertItem(d, -1, reinterpret_cast<const char*>(lParam), sorted);
    case ItemOp::Insert:
        // An explicit insert ignores sorting and places the item at the given index.
        return insertItem(d, index, reinterpret_cast<const char*>(lParam), false);
    case ItemOp::Delete:
        return deleteItem(d, index);
    case ItemOp::Reset:
        d->items.clear();
        d->selection = -1;
        // Emptying a combo box also clears its shown text, as no item is left selected.
        if (d->kind == Kind::ComboBox)
            wnd->text.clear();
        return 0;
    case ItemOp::Count:
        return count;
    case ItemOp::GetSel:
        return d->selection;
    case ItemOp::SetSel:
        // An out-of-range index clears the selection and answers -1.
        Select(wnd, index >= 0 && index < count ? index : -1);
        return index >= 0 && index < count ? index : -1;
    case ItemOp::GetText:
        return copyItem(d, index, lParam);
    case ItemOp::GetTextLen:
        return index >= 0 && index < count
                   ? static_cast<LRESULT>(d->items[static_cast<size_t>(index)].text.size())
                   : -1;
    case ItemOp::Find:
        return findItem(d, index, reinterpret_cast<const char*>(lParam), false);
    case ItemOp::FindExact:
        return findItem(d, index, reinterpret_cast<const char*>(lParam), true);
    case ItemOp::SelectString: {
        int found = findItem(d, index, reinterpret_cast<const char*>(lParam), false);
        if (found >= 0)
            Select(wnd, found);
        return found;
    }
    case ItemOp::GetData:
        return index >= 0 && index < count ? d->items[static_cast<size_t>(index)].data : -1;
    case ItemOp::SetData:
        if (index < 0 || index >= count)
            return -1;
        d->items[static_cast<size_t>(index)].data = lParam;
        return 0;
    case ItemOp::None:
        break;
    }
    return 0;
}

// The item messages of both kinds: the combo box's code and the list box's.
struct ItemMessage {
    UINT combo;
    UINT list;
    ItemOp op;
};
// Each row maps the combo box's message code and the list box's code to one shared operation.
constexpr ItemMessage kItemMessages[] = {
    {CB_ADDSTRING, LB_ADDSTRING, ItemOp::Add},
    {CB_INSERTSTRING, LB_INSERTSTRING, ItemOp::Insert},
    {CB_DELETESTRING, LB_DELETESTRING, ItemOp::Delete},
    {CB_RESETCONTENT, LB_RESETCONTENT, ItemOp::Reset},
    {CB_GETCOUNT, LB_GETCOUNT, ItemOp::Count},
    {CB_GETCURSEL, LB_GETCURSEL, ItemOp::GetSel},
    {CB_SETCURSEL, LB_SETCURSEL, ItemOp::SetSel},
    {CB_GETLBTEXT, LB_GETTEXT, ItemOp::GetText},
    {CB_GETLBTEXTLEN, LB_GETTEXTLEN, ItemOp::GetTextLen},
    {CB_FINDSTRING, LB_FINDSTRING, ItemOp::Find},
    {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT, ItemOp::FindExact},
    {CB_SELECTSTRING, LB_SELECTSTRING, ItemOp::SelectString},
    {CB_GETITEMDATA, LB_GETITEMDATA, ItemOp::GetData},
    {CB_SETITEMDATA, LB_SETITEMDATA, ItemOp::SetData},
};

ItemOp itemOp(UINT msg, Kind kind) {
    for (const auto& m : kItemMessages)
        if ((kind == Kind::ComboBox ? m.combo : m.list) == msg)
            return m.op;
    return ItemOp::None;
}

LRESULT comboMessage(HWND wnd, ControlData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Item messages are handled before focus messages and the control's own messages.
    if (ItemOp op = itemOp(msg, Kind::ComboBox); op != ItemOp::None)
        return itemMessage(wnd, d, op, wParam, lParam, (wnd->style & CBS_SORT) != 0);
    if (focusMessage(wnd, msg, CBN_SETFOCUS, CBN_KILLFOCUS))
        return 0;
    switch (msg) {
    case CB_LIMITTEXT:
        d->limit = static_cast<int>(wParam);
        // The limit is only stored, and the message answers TRUE.
        return TRUE;
    case WM_SETTEXT:
        if (!HasEditField(wnd)) {
            // A drop-down list shows only its entries.
            int found = findItem(d, -1, reinterpret_cast<const char*>(lParam), true);
            if (found < 0)
                return CB_ERR;
            Select(wnd, found);
            return TRUE;
        }
        return DefWindowProc(wnd, msg, wParam, lParam);
    default:
        return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

LRESULT listMessage(HWND wnd, ControlData* d, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ItemOp op = itemOp(msg, Kind::ListBox); op != ItemOp::None)
        return itemMessage(wnd, d, op, wParam, lParam, (wnd->style & LBS_SORT) != 0);
    if (focusMessage(wnd, msg, LBN_SETFOCUS, LBN_KILLFOCUS))
        return 0;
    switch (msg) {
    case LB_SETTABSTOPS: {
        d->tabStops.clear();
        const int* stops = reinterpret_cast<const int*>(lParam);
        // wParam stops are copied from the array at lParam; a null array leaves the list of stops
        // empty.
        for (WPARAM i = 0; stops && i < wParam; ++i)
            d->tabStops.push_back(stops[i]);
        return TRUE;
    }
    default:
        return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

} // namespace

ControlData* Data(HWND wnd) {
    if (!IsWindow(wnd))
        return nullptr;
    for (const auto& b : kBuiltins)
        if (wnd->proc == b.proc)
            return static_cast<ControlData*>(wnd->layerData);
    return nullptr;
}

Kind KindOf(HWND wnd) {
    ControlData* d = Data(wnd);
    return d ? d->kind : Kind::None;
}

void Notify(HWND control, WORD code) {
    HWND parent = GetParent(control);
    // wParam carries the control ID in its low word and the notification code in its high word; a
    // control without a parent notifies nobody.
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(control)), code),
                    reinterpret_cast<LPARAM>(control));
}

DWORD ButtonType(HWND wnd) {
    return static_cast<DWORD>(GetWindowLong(wnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool HasEditField(HWND combo) {
    // The low two style bits select the combo box type: any type other than a drop-down list has
    // an edit field.
    return (static_cast<DWORD>(GetWindowLong(combo, GWL_STYLE)) & 0x3) != CBS_DROPDOWNLIST;
}

void Select(HWND wnd, int index) {
    ControlData* d = Data(wnd);
    if (!d)
        return;
    int count = static_cast<int>(d->items.size());
    // An out-of-range index, including -1, clears the selection. A combo box then mirrors the
    // selected item in its text, or shows an empty text.
    d->selection = index >= 0 && index < count ? index : -1;
    if (d->kind == Kind::ComboBox)
        wnd->text = d->selection >= 0 ? d->items[static_cast<size_t>(d->selection)].text : "";
}

} // namespace plat::ctl
