/*
 * Plays a person using dialogs in tests. Immediate actions first check that the control exists and
 * can be reached. They then send the mouse, command and notification messages that a click, typed
 * text or list choice would produce, and note in a shared log whatever the person could not do.
 * All state sits in one static User: the queued script, the log, the stack of open modal dialogs
 * and whether Ctrl is held. RunModal is the loop a modal dialog runs in: it paints pending
 * windows, hands each queued step to the dialog, and answers Escape or Enter once the script runs
 * out.
 */
#include "platform/testing_ui.h"

#include "platform/controls_impl.h"
#include "platform/dialog.h"
#include "platform/dialog_runner.h"
#include "platform/ui.h"

#include <deque>

namespace plat::ui {

namespace {

// Built on first use through user(); shared by every action, by the step wrappers and by RunModal.
struct User {
    std::deque<Step> script;
    std::vector<std::string> log;
    // RunModal pushes and pops its dialog here; TopDialog drops entries whose windows were
    // destroyed.
    std::vector<HWND> modal; // open modal dialogs, innermost last
    bool ctrl = false;
    // The answer RunModal gives a dialog when the script is empty; ClearScript leaves it as set.
    RunOut runOut = RunOut::Escape;
};

User& user() {
    static User u;
    return u;
}

void note(const std::string& what) {
    user().log.push_back(what);
}

std::string describe(HWND dialog, int id) {
    return DialogName(dialog) + " control " + std::to_string(id);
}

// A person reaches a window only when it and all its parents are shown and enabled.
bool reachable(HWND wnd) {
    // Up the child chain only: a dialog's owner is disabled while it runs.
    for (HWND w = wnd; IsWindow(w); w = w->parent)
        if (!IsWindowEnabled(w) || !IsWindowVisible(w))
            return false;
    // The loop ends at the first non-window, so a handle that is no window skips it and is refused
    // here.
    return IsWindow(wnd) != FALSE;
}

// Looks up a control for an action; null means the action is skipped, with the reason noted in the
// log.
HWND item(HWND dialog, int id, const char* action) {
    HWND wnd = GetDlgItem(dialog, id);
    if (!wnd) {
        note(std::string(action) + ": no " + describe(dialog, id));
        return nullptr;
    }
    if (!reachable(wnd)) {
        note(std::string(action) + ": " + describe(dialog, id) + " is disabled or hidden");
        return nullptr;
    }
    return wnd;
}

// While HoldCtrl holds Ctrl, MK_CONTROL is added to the button flags so handlers see a Ctrl-click.
WPARAM keys(WPARAM button) {
    return button | (user().ctrl ? static_cast<WPARAM>(MK_CONTROL) : 0u);
}

// Looks up the registered class by name; only classes with CS_DBLCLKS get a double-click message.
bool hasDoubleClicks(HWND wnd) {
    WNDCLASS wc;
    return GetClassInfo(nullptr, GetWindowClassName(wnd), &wc) && (wc.style & CS_DBLCLKS);
}

// The pointer rests one pixel inside `over`; the message goes to the capture
// window when there is one, in its client coordinates.
void mouse(HWND over, UINT msg, WPARAM button) {
    HWND target = GetCapture() ? GetCapture() : over;
    RECT o, t;
    GetWindowRect(over, &o);
    GetWindowRect(target, &t);
    // Example: `over` at (100,50) and the capture window at (90,40) give the point (11,11).
    int x = o.left + 1 - t.left, y = o.top + 1 - t.top;
    SendMessage(target, msg, keys(button),
                static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
}

// A null window, which item() refused, answers false. Otherwise the answer is true, even when a
// handler destroyed the window part-way and the remaining messages were skipped.
bool doubleClick(HWND wnd, bool right) {
    if (!wnd)
        return false;
    UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    UINT up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
    UINT dbl = right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
    WPARAM button = right ? MK_RBUTTON : MK_LBUTTON;
    mouse(wnd, down, button);
    mouse(wnd, up, 0);
    // A handler of the first click may close the window, for instance by ending the dialog.
    if (!IsWindow(wnd))
        return true;
    // Classes without CS_DBLCLKS get a second button-down, as Windows sends them.
    mouse(wnd, hasDoubleClicks(wnd) ? dbl : down, button);
    if (IsWindow(wnd))
        mouse(wnd, up, 0);
    return true;
}

// Sends BN_CLICKED to the dialog directly, without focus or mouse messages. A missing button still
// gets the command; only a present, disabled one refuses.
bool press(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        note("key for " + describe(dialog, id) + ": button is disabled");
        return false;
    }
    SendMessage(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(button));
    return true;
}

// ctl::Data is null for windows that are no controls of this layer. The entry index must lie
// within the items, otherwise the pick is noted and refused.
bool pick(HWND wnd, int index, bool notify) {
    auto* d = ctl::Data(wnd);
    if (!d || (d->kind != ctl::Kind::ComboBox && d->kind != ctl::Kind::ListBox)) {
        note("pick: " + std::to_string(GetDlgCtrlID(wnd)) + " is no list");
        return false;
    }
    if (index < 0 || index >= static_cast<int>(d->items.size())) {
        note("pick: no entry " + std::to_string(index) + " in " +
             std::to_string(GetDlgCtrlID(wnd)));
        return false;
    }
    SetFocus(wnd);
    ctl::Select(wnd, index);
    // A combo box always reports the change; a list box does so only with LBS_NOTIFY.
    bool listNotifies = (GetWindowLong(wnd, GWL_STYLE) & LBS_NOTIFY) != 0;
    if (notify && (d->kind == ctl::Kind::ComboBox || listNotifies))
        ctl::Notify(wnd, d->kind == ctl::Kind::ComboBox ? CBN_SELCHANGE : LBN_SELCHANGE);
    return true;
}

} // namespace

// An unreachable window is still accepted while a window holds the capture, since the message goes
// to the capture window.
bool MouseDown(HWND wnd, bool right) {
    if (!reachable(wnd) && GetCapture() == nullptr) {
        note("mouse down: window is disabled or hidden");
        return false;
    }
    mouse(wnd, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON);
    return true;
}

// A release needs only an existing window, so a drag can end over a disabled or hidden one.
bool MouseUp(HWND wnd, bool right) {
    if (!IsWindow(wnd))
        return false;
    mouse(wnd, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0);
    return true;
}

// The button-up is skipped when the button-down's handler destroyed the window.
bool ClickWindow(HWND wnd) {
    if (!reachable(wnd)) {
        note("click: window is disabled or hidden");
        return false;
    }
    mouse(wnd, WM_LBUTTONDOWN, MK_LBUTTON);
    if (IsWindow(wnd))
        mouse(wnd, WM_LBUTTONUP, 0);
    return true;
}

bool Click(HWND dialog, int id) {
    HWND wnd = item(dialog, id, "click");
    return wnd && ClickWindow(wnd);
}

bool DoubleClick(HWND dialog, int id) {
    return doubleClick(item(dialog, id, "double-click"), false);
}

bool RightDoubleClick(HWND dialog, int id) {
    return doubleClick(item(dialog, id, "right double-click"), true);
}

// Only a writable edit field or a combo box with an edit field takes text.
bool Type(HWND dialog, int id, std::string_view text) {
    HWND wnd = item(dialog, id, "type");
    if (!wnd)
        return false;
    ctl::Kind kind = ctl::KindOf(wnd);
    bool editable = (kind == ctl::Kind::Edit && !(GetWindowLong(wnd, GWL_STYLE) & ES_READONLY)) ||
                    (kind == ctl::Kind::ComboBox && ctl::HasEditField(wnd));
    if (!editable) {
        note("type: " + describe(dialog, id) + " takes no typing");
        return false;
    }
    SetFocus(wnd);
    auto* d = ctl::Data(wnd);
    std::string typed(text);
    // A limit of 0 means none. Example: limit 4 with "2.500" leaves "2.50".
    if (d->limit > 0 && typed.size() > static_cast<size_t>(d->limit))
        typed.resize(static_cast<size_t>(d->limit));
    // The text is set directly, not keyed in, and the caret goes to its end.
    wnd->text = typed;
    d->selStart = d->selEnd = static_cast<int>(typed.size());
    ctl::Notify(wnd, kind == ctl::Kind::Edit ? EN_CHANGE : CBN_EDITCHANGE);
    return true;
}

bool Pick(HWND dialog, int id, int index) {
    HWND wnd = item(dialog, id, "pick");
    return wnd && pick(wnd, index, true);
}

// Picks the first entry whose text matches exactly. A window without control data finds none and
// is noted like a missing entry.
bool PickText(HWND dialog, int id, std::string_view text) {
    HWND wnd = item(dialog, id, "pick");
    if (!wnd)
        return false;
    auto* d = ctl::Data(wnd);
    for (size_t i = 0; d && i < d->items.size(); ++i)
        if (d->items[i].text == text)
            return pick(wnd, static_cast<int>(i), true);
    note("pick: no entry \"" + std::string(text) + "\" in " + describe(dialog, id));
    return false;
}

bool DoubleClickEntry(HWND dialog, int id, int index) {
    HWND wnd = item(dialog, id, "double-click entry");
    if (!wnd || !pick(wnd, index, true))
        return false;
    // After the pick, only a notifying list box also gets LBN_DBLCLK; a combo box takes the pick
    // alone.
    if (ctl::KindOf(wnd) == ctl::Kind::ListBox && (GetWindowLong(wnd, GWL_STYLE) & LBS_NOTIFY))
        ctl::Notify(wnd, LBN_DBLCLK);
    return true;
}

bool Focus(HWND dialog, int id) {
    HWND wnd = item(dialog, id, "focus");
    if (!wnd)
        return false;
    SetFocus(wnd);
    return true;
}

bool PressOK(HWND dialog) {
    return press(dialog, IDOK);
}
bool PressCancel(HWND dialog) {
    return press(dialog, IDCANCEL);
}
bool PressHelp(HWND dialog) {
    return Click(dialog, IDHELP);
}

// Keeps the mouse flag and the key state seen by GetKeyState in step.
void HoldCtrl(bool down) {
    user().ctrl = down;
    SetKeyDown(VK_CONTROL, down);
}

void PaintPending() {
    // Iterates over a copy, and IsWindow is checked again, because painting may create or destroy
    // windows.
    std::vector<HWND> all = AllWindows();
    for (HWND w : all)
        if (IsWindow(w) && w->invalid && IsWindowVisible(w))
            UpdateWindow(w);
}

// A missing control answers exists false with every other field at its default; check, selection,
// items and limit are read only from controls with data.
ControlState Read(HWND dialog, int id) {
    ControlState s;
    s.id = id;
    HWND wnd = GetDlgItem(dialog, id);
    if (!wnd)
        return s;
    s.exists = true;
    s.className = GetWindowClassName(wnd);
    s.text = wnd->text;
    s.enabled = IsWindowEnabled(wnd) != FALSE;
    s.visible = IsWindowVisible(wnd) != FALSE;
    s.focused = GetFocus() == wnd;
    s.font = reinterpret_cast<HFONT>(SendMessage(wnd, WM_GETFONT, 0, 0));
    if (auto* d = ctl::Data(wnd)) {
        s.check = d->check;
        s.selection = d->selection;
        for (const auto& i : d->items)
            s.items.push_back(i.text);
        s.limit = d->limit;
    }
    return s;
}

// One state per direct child of the dialog, in child order; an invalid dialog answers an empty
// list.
std::vector<ControlState> ReadAll(HWND dialog) {
    std::vector<ControlState> all;
    if (!IsWindow(dialog))
        return all;
    for (HWND c : dialog->children)
        all.push_back(Read(dialog, c->id));
    return all;
}

// Drops dialogs destroyed while still on the stack before answering the innermost.
HWND TopDialog() {
    auto& m = user().modal;
    while (!m.empty() && !IsWindow(m.back()))
        m.pop_back();
    return m.empty() ? nullptr : m.back();
}

std::string DialogName(HWND dialog) {
    return DialogTemplateName(dialog);
}

// Steps go after those still waiting, so a script can be extended while dialogs run.
void Script(std::vector<Step> steps) {
    for (auto& s : steps)
        user().script.push_back(std::move(s));
}

// The modal stack and the run-out answer are kept.
void ClearScript() {
    user().script.clear();
    user().log.clear();
    HoldCtrl(false);
}

void SetScriptRunOut(RunOut answer) {
    user().runOut = answer;
}

size_t StepsLeft() {
    return user().script.size();
}
const std::vector<std::string>& Log() {
    return user().log;
}

namespace step {
// Each step keeps its arguments by value and drops the action's result; a failure shows only in
// Log().
Step Click(int id) {
    return [id](HWND d) { ui::Click(d, id); };
}
Step DoubleClick(int id) {
    return [id](HWND d) { ui::DoubleClick(d, id); };
}
Step RightDoubleClick(int id) {
    return [id](HWND d) { ui::RightDoubleClick(d, id); };
}
Step Type(int id, std::string text) {
    return [id, text](HWND d) { ui::Type(d, id, text); };
}
Step Pick(int id, int index) {
    return [id, index](HWND d) { ui::Pick(d, id, index); };
}
Step PickText(int id, std::string text) {
    return [id, text](HWND d) { ui::PickText(d, id, text); };
}
Step DoubleClickEntry(int id, int index) {
    return [id, index](HWND d) { ui::DoubleClickEntry(d, id, index); };
}
Step Focus(int id) {
    return [id](HWND d) { ui::Focus(d, id); };
}
Step OK() {
    return [](HWND d) { ui::PressOK(d); };
}
Step Cancel() {
    return [](HWND d) { ui::PressCancel(d); };
}
Step Help() {
    return [](HWND d) { ui::PressHelp(d); };
}
Step HoldCtrl(bool down) {
    return [down](HWND) { ui::HoldCtrl(down); };
}
Step AnswerMessageBox(int answer) {
    return [answer](HWND) { QueueMessageBoxAnswer(answer); };
}
Step Inspect(std::function<void(HWND)> check) {
    return check;
}
// The check runs when the step runs, against whichever dialog receives it.
Step In(std::string dialogName, Step inner) {
    return [dialogName, inner](HWND d) {
        if (DialogName(d) != dialogName) {
            note("step for " + dialogName + " came to " + DialogName(d));
            return;
        }
        inner(d);
    };
}
} // namespace step

} // namespace plat::ui

namespace plat {

// Runs until `ended` answers true, taking one step per turn.
void RunModal(HWND dialog, const std::function<bool()>& ended) {
    auto& u = ui::user();
    u.modal.push_back(dialog);
    while (!ended()) {
        ui::PaintPending();
        if (u.script.empty()) {
            // Enter takes the dialog's default choice, as a person who
            // accepts what it proposes.
            if (u.runOut == ui::RunOut::Enter && ui::PressOK(dialog) && ended())
                break;
            ui::note(ui::DialogName(dialog) + ": script ran out, Escape");
            // Sent with no control handle, so unlike PressCancel a disabled Cancel button does not
            // refuse it.
            SendMessage(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
            if (!ended())
                ui::note(ui::DialogName(dialog) + ": still open after Escape");
            // Leaves even when the dialog stays open, so a test without steps cannot hang.
            break;
        }
        ui::Step next = std::move(u.script.front());
        u.script.pop_front();
        // A step that opens a nested dialog enters a nested RunModal, which takes the following
        // steps before this loop goes on.
        next(dialog);
    }
    // Prunes destroyed dialogs above this one; this dialog is popped only when it is then on top.
    ui::TopDialog();
    if (!u.modal.empty() && u.modal.back() == dialog)
        u.modal.pop_back();
}

} // namespace plat
