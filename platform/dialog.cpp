// The dialog manager: templates to windows, the modal loop handed to the
// scripted user, and the dialog item helpers.
#include "platform/dialog.h"

#include "platform/controls_impl.h"
#include "platform/dialog_runner.h"
#include "platform/dialog_template.h"
#include "platform/gdi.h"
#include "platform/resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr const char* kDialogClass = "#32770";

// Per-dialog state, owned by the dialog window through layerData and deleted when the window gets
// WM_NCDESTROY.
struct DialogData {
    DLGPROC proc = nullptr;
    std::string templateName;
    // Set only by EndDialog; the modal loop in DialogBoxParam polls this flag, and result is read
    // only when it is true.
    bool ended = false;
    INT_PTR result = 0;
    HFONT ownFont = nullptr; // made from the template; deleted with the dialog
};

// Templates added by tests, per instance; searched before the resources.
std::map<HINSTANCE, std::vector<plat::DialogTemplate>>& addedTemplates() {
    // A function-local static is built on first call, so the map exists even when
    // AddDialogTemplates is called from another file's static initialiser.
    static std::map<HINSTANCE, std::vector<plat::DialogTemplate>> t;
    return t;
}

// Indexed by the low byte of a virtual-key code; a held key stores 0x8000, which reads back as a
// negative short.
short g_keys[256];

// Checking the class name first means layerData is read as a DialogData only for windows of the
// dialog class.
DialogData* dialogData(HWND wnd) {
    if (!IsWindow(wnd) || wnd->className != kDialogClass)
        return nullptr;
    return static_cast<DialogData*>(wnd->layerData);
}

// The dialog procedure sees each message first; a nonzero return is taken as handled and passed
// back as the result, so the defaults below run only for messages it declines.
LRESULT DialogWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogData* d = dialogData(wnd);
    if (d && d->proc) {
        if (BOOL handled = d->proc(wnd, msg, wParam, lParam))
            return handled;
    }
    switch (msg) {
    case WM_CLOSE:
        // Closing a dialog from its frame is Escape.
        SendMessage(wnd, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_NCDESTROY:
        if (d) {
            if (d->ownFont)
                DeleteObject(d->ownFont);
            delete d;
            // Clearing the pointer makes later dialogData calls on this window return null instead
            // of a freed object.
            wnd->layerData = nullptr;
        }
        return 0;
    default:
        return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

// Runs during static initialisation, so the dialog class exists before any dialog is made.
const bool kRegistered = [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DialogWndProc;
    wc.lpszClassName = kDialogClass;
    RegisterClass(&wc);
    return true;
}();

// Every match is copied, not just the first, so the last one wins. Added templates are scanned
// after the resources and so override them. A file that fails to parse still contributes the
// dialogs completed before its bad line.
bool findTemplate(HINSTANCE instance, const char* name, plat::DialogTemplate* out) {
    if (!name)
        return false;
    bool found = false;
    auto take = [&](const std::vector<plat::DialogTemplate>& list) {
        for (const auto& t : list)
            if (t.name == name) {
                *out = t;
                found = true;
            }
    };
    for (const plat::ResourceFile* file : plat::FindResourceFiles(instance, ".dlg")) {
        std::vector<plat::DialogTemplate> parsed;
        std::string error;
        if (!plat::ParseDialogTemplates(file->content, parsed, &error))
            std::fprintf(stderr, "dialog resource %s: %s\n", file->name.c_str(), error.c_str());
        take(parsed);
    }
    if (auto it = addedTemplates().find(instance); it != addedTemplates().end())
        take(it->second);
    return found;
}

// Follows the children's order, which is the template's control order, and skips disabled or
// hidden stops.
HWND firstTabStop(HWND dialog) {
    for (HWND c : dialog->children)
        if ((c->style & WS_TABSTOP) && c->enabled && c->visible)
            return c;
    return nullptr;
}

HWND makeDialog(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
    plat::DialogTemplate t;
    if (!findTemplate(instance, name, &t))
        return nullptr;
    // The window is made hidden whatever the template says, so each caller decides when to show
    // it. It has no parent; the owner is set below.
    HWND dlg = CreateWindowEx(0, kDialogClass, t.caption.c_str(), t.style & ~WS_VISIBLE, t.x, t.y,
                              t.width, t.height, nullptr, 0, instance, nullptr);
    if (!dlg)
        return nullptr;
    // A dialog belongs to its owner without being its child.
    dlg->owner = owner;
    auto* d = new DialogData;
    d->templateName = t.name;
    dlg->layerData = d;
    if (t.hasFont) {
        LOGFONT lf{};
        lf.lfHeight = t.fontHeight;
        lf.lfWeight = t.fontWeight;
        // snprintf truncates a face name longer than lfFaceName and always terminates it.
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", t.fontFace.c_str());
        d->ownFont = CreateFontIndirect(&lf);
        dlg->font = d->ownFont;
    }
    for (const auto& c : t.controls) {
        HWND ctl =
            CreateWindowEx(0, c.className.c_str(), c.text.c_str(), c.style, c.x, c.y, c.width,
                           c.height, dlg, static_cast<UINT>(c.id), instance, nullptr);
        if (!ctl) {
            std::fprintf(stderr, "dialog %s: no window class \"%s\"\n", name, c.className.c_str());
            // Destroying the dialog sends WM_NCDESTROY, which frees d and the font, so nothing
            // leaks on this path.
            DestroyWindow(dlg);
            return nullptr;
        }
        SendMessage(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(dlg->font), 0);
    }
    // The procedure is attached only after the controls exist, so the creation and WM_SETFONT
    // traffic never reaches it and WM_INITDIALOG is the first message it gets.
    d->proc = proc;
    HWND focus = firstTabStop(dlg);
    // WM_INITDIALOG carries the first tab stop as wParam. A nonzero answer asks for focus to go
    // there; zero means the procedure placed the focus itself.
    if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) &&
        IsWindowEnabled(focus))
        SetFocus(focus);
    return dlg;
}

} // namespace

INT_PTR DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, templateName, owner, proc, 0);
}

INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param) {
    HWND previousFocus = GetFocus();
    HWND previousActive = GetActiveWindow();
    // Remembers whether this call disabled the owner, so only that case is re-enabled afterwards.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    HWND dlg = makeDialog(instance, templateName, owner, proc, param);
    INT_PTR result = -1;
    if (dlg) {
        DialogData* d = dialogData(dlg);
        // A procedure that calls EndDialog during WM_INITDIALOG ends the dialog before it is ever
        // shown or run.
        if (!d->ended) {
            ShowWindow(dlg, SW_SHOW);
            SetActiveWindow(dlg);
            // Activation takes the focus from the owner even when the dialog
            // gave it to none of its controls.
            HWND focus = GetFocus();
            // Climbs from the focused window through its parents; reaching null means the focus
            // lies outside the dialog.
            while (focus && focus != dlg)
                focus = focus->parent;
            if (!focus)
                SetFocus(dlg);
            // The lambda keeps the raw pointer d, which stays valid until DestroyWindow below.
            plat::RunModal(dlg, [d] { return d->ended; });
        }
        // The result is read before DestroyWindow because destruction deletes d. A dialog still
        // open after RunModal returns yields -1.
        result = d->ended ? d->result : -1;
        DestroyWindow(dlg);
    }
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    SetActiveWindow(previousActive);
    // The previously focused window may have been destroyed while the dialog ran, hence the
    // IsWindow check.
    if (IsWindow(previousFocus))
        SetFocus(previousFocus);
    return result;
}

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParam(instance, templateName, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param) {
    HWND dlg = makeDialog(instance, templateName, owner, proc, param);
    if (dlg && (dlg->style & WS_VISIBLE))
        ShowWindow(dlg, SW_SHOW);
    return dlg;
}

// Only marks the dialog as ended; a modal dialog is destroyed by DialogBoxParam once its loop sees
// the flag. A modeless one stays open.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogData* d = dialogData(dialog);
    if (!d)
        return FALSE;
    d->ended = true;
    d->result = result;
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), msg, wParam, lParam);
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int capacity) {
    // Clearing the buffer first leaves an empty string when the item is missing.
    if (capacity > 0)
        buffer[0] = '\0';
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(GetWindowText(item, buffer, capacity)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // 16 bytes hold the longest output, "-2147483648" (11 characters) plus the terminator. When
    // signed, 0xFFFFFFFF prints as "-1".
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    // Text beyond 63 characters is cut off before parsing.
    char text[64];
    GetDlgItemText(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (isSigned && *p == '-') {
        negative = true;
        ++p;
    }
    // Only digits, up to the end or trailing blanks, count as a number.
    bool ok = *p >= '0' && *p <= '9';
    unsigned long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= 0xFFFFFFFFull)
            v = v * 10 + static_cast<unsigned>(*p - '0');
    while (*p == ' ' || *p == '\t')
        ++p;
    ok = ok && *p == '\0' &&
         (isSigned ? v <= (negative ? 0x80000000ull : 0x7FFFFFFFull) : v <= 0xFFFFFFFFull);
    if (translated)
        *translated = ok ? TRUE : FALSE;
    if (!ok)
        return 0;
    // Negating in long long and narrowing gives two's complement: v = 5 with a minus sign returns
    // 0xFFFFFFFB.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    // The range is inclusive and missing ids are skipped. A checkId outside the range leaves every
    // button unchecked.
    for (int id = firstId; id <= lastId; ++id)
        if (HWND item = GetDlgItem(dialog, id))
            SendMessage(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

short GetKeyState(int virtualKey) {
    // Masking keeps any key code inside the 256-entry table.
    return g_keys[virtualKey & 0xFF];
}

namespace plat {

void AddDialogTemplates(HINSTANCE instance, std::string_view text) {
    std::vector<DialogTemplate> parsed;
    std::string error;
    if (!ParseDialogTemplates(text, parsed, &error))
        std::fprintf(stderr, "dialog templates: %s\n", error.c_str());
    // Even a partly failed parse appends what it finished. Because findTemplate keeps the last
    // match, a later call overrides an earlier template of the same name.
    auto& list = addedTemplates()[instance];
    list.insert(list.end(), parsed.begin(), parsed.end());
}

const char* DialogTemplateName(HWND dialog) {
    DialogData* d = dialogData(dialog);
    return d ? d->templateName.c_str() : "";
}

void SetKeyDown(int virtualKey, bool down) {
    g_keys[virtualKey & 0xFF] = down ? static_cast<short>(0x8000) : 0;
}

} // namespace plat
