// The scripted user: what a person does with dialogs, for tests.
//
// Immediate actions act on an open dialog at once and answer false when the
// person could not do it (control missing, disabled or hidden; no such entry).
// A modal DialogBox runs the script: a queue of steps, each given the innermost
// open dialog. Steps that open a nested dialog let it take the following steps,
// so one script reads in the order a person would act:
//
//   plat::ui::Script({
//       ui::step::Type(1007, "2.5"),
//       ui::step::Click(1138),            // opens the copy dialog ...
//       ui::step::Pick(1139, 1),          // ... which takes these two steps
//       ui::step::OK(),
//       ui::step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 1007).text, "1.00"); }),
//       ui::step::OK(),
//   });
//   ShowMessParamDialog(&params);
//
// A step the person cannot do is noted in Log(). With no steps left a modal
// dialog gets Escape (or Enter, see SetScriptRunOut); Escape is noted too. Message boxes are not
// dialogs of this layer: queue their answers with plat::ui::QueueMessageBoxAnswer (platform/ui.h).
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ui {

// ---- immediate actions ----
// Mouse click (down and up) on a control; buttons take the focus and report BN_CLICKED.
bool Click(HWND dialog, int id);
bool ClickWindow(HWND wnd);
// Windows' sequence: down, up, double-click (down for classes without CS_DBLCLKS), up.
bool DoubleClick(HWND dialog, int id);
bool RightDoubleClick(HWND dialog, int id);
// Single mouse events. The release goes to the window holding the capture, if
// any, with the pointer over `wnd`.
bool MouseDown(HWND wnd, bool right = false);
bool MouseUp(HWND wnd, bool right = false);
// Focus into an edit field (or an editable combo box) and replace its text,
// keeping the field's length limit; the focus stays there.
bool Type(HWND dialog, int id, std::string_view text);
// Focus into a combo or list box and choose entry `index` (CBN_/LBN_SELCHANGE).
bool Pick(HWND dialog, int id, int index);
bool PickText(HWND dialog, int id, std::string_view text);
// Double-click on a list box entry (selects it, then LBN_DBLCLK).
bool DoubleClickEntry(HWND dialog, int id, int index);
// Moves the keyboard focus as a Tab or a click would.
bool Focus(HWND dialog, int id);
// Enter: IDOK to the dialog without moving the focus. Escape: IDCANCEL.
// Refused when the dialog's OK / Cancel button is disabled.
bool PressOK(HWND dialog);
bool PressCancel(HWND dialog);
// Click on the Help button (id 9).
bool PressHelp(HWND dialog);
// Ctrl held down or released, for the mouse messages and GetKeyState.
void HoldCtrl(bool down);
// Paints every window that waits for it, as an idle message loop would.
void PaintPending();

// ---- reading back ----
struct ControlState {
    int id = 0;
    std::string className;
    std::string text;
    bool exists = false;
    bool enabled = false;
    bool visible = false;
    bool focused = false;
    unsigned check = 0; // buttons
    int selection = -1; // combo and list boxes: index or -1
    std::vector<std::string> items;
    int limit = 0; // edit fields: 0 for none
    HFONT font = nullptr;
};
ControlState Read(HWND dialog, int id);
std::vector<ControlState> ReadAll(HWND dialog);
// The innermost open dialog, or none.
HWND TopDialog();
// Template name of a dialog ("DLG_MESSPARAM").
std::string DialogName(HWND dialog);

// ---- the script ----
using Step = std::function<void(HWND dialog)>;
void Script(std::vector<Step> steps); // appended to what is left
void ClearScript();                   // also releases Ctrl and clears the log
size_t StepsLeft();
// What a modal dialog gets once the script has run out: Escape, or Enter (its
// default choice; Escape after all when it refuses OK or stays open).
enum class RunOut { Escape, Enter };
void SetScriptRunOut(RunOut answer);
// What the person could not do, and dialogs that ran out of script.
const std::vector<std::string>& Log();

namespace step {
Step Click(int id);
Step DoubleClick(int id);
Step RightDoubleClick(int id);
Step Type(int id, std::string text);
Step Pick(int id, int index);
Step PickText(int id, std::string text);
Step DoubleClickEntry(int id, int index);
Step Focus(int id);
Step OK();
Step Cancel();
Step Help();
Step HoldCtrl(bool down);
// Queues the answer of the next message box (before the step that shows it).
Step AnswerMessageBox(int answer);
Step Inspect(std::function<void(HWND dialog)> check);
// Runs `inner` only when the dialog is the named one; notes a mismatch.
Step In(std::string dialogName, Step inner);
} // namespace step

} // namespace plat::ui
