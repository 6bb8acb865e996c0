// The settings dialog frame every family shares: name and comment, channel
// bar with the current channel's name and unit, port, address, module test,
// measurement parameters, OK, Cancel and Help. It edits a working copy of the
// module's settings and changes the module only on OK. This file opens and
// closes the dialog and dispatches its messages to the other parts
// (dialog_session.h).
#include "families/template/bound_lists.h"
#include "families/template/dialog_session.h"
#include "families/template/services.h"
#include "families/template/slot_card.h"
#include "host/hostapi.h"
#include "platform/dialog.h"
#include "platform/ui.h"
#include "resources/frame_ids.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace tmpl {

namespace dialog {

// The one dialog's state. ShowSettingsDialog sets family before the dialog opens, InitDialog
// allocates work, and every way out frees it again.
Session session;

ModuleRecord* CurrentModule() {
    return *HostVars.CurrentModulePtr;
}
StandardView Work() {
    return View(session.family->layout, session.work);
}
// Records without a mask use the first n channels, with n being the bar's active count capped at
// 16. For example, 3 active channels give 0b111 and 16 give 0xFFFF.
WORD WorkMask() {
    if (const WORD* mask = Work().Channel_Mask)
        return *mask;
    return static_cast<WORD>((1u << std::min<unsigned>(ChannelBarState.active, kMaxChannels)) - 1);
}
// Does nothing for a record that has no mask.
void SetWorkMask(WORD mask) {
    if (WORD* stored = Work().Channel_Mask)
        *stored = mask;
}
bool InFieldRange(unsigned channel) {
    const StandardView w = Work();
    // A positive fieldRange limits the channels that have per-channel fields, never beyond the
    // record's slots. For example, fieldRange 8 with 16 slots accepts channels 0 to 7, and
    // fieldRange 0 accepts every slot.
    const int range = session.family->fieldRange > 0
                          ? std::min(session.family->fieldRange, w.Slots())
                          : w.Slots();
    return channel < static_cast<unsigned>(range);
}
void FocusTo(HWND dialog, int id) {
    SetFocus(GetDlgItem(dialog, id));
}

} // namespace dialog

namespace {

using namespace dialog;

// Private messages, handled in SettingsDlgProc, that copy the current channel's name. One copies
// only if the control is focused, the other copies in every case.
enum : UINT { MSG_COPY_NAME_IF_FOCUSED = 1031, MSG_COPY_NAME = 1032 };

void FreeWork() {
    if (session.work)
        HOST_FREE(session.work);
    session.work = nullptr;
}

void EndWith(HWND dialog, int result) {
    FreeWork();
    EndDialog(dialog, result);
}

// The work copy is made first because every later fill reads from it. If the allocation fails, the
// dialog ends at once with 0.
BOOL InitDialog(HWND dialog) {
    ModuleRecord* module = CurrentModule();
    const FamilyDesc& family = *session.family;
    session.work = HOST_ALLOC(family.layout.size);
    if (!session.work) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    std::memcpy(session.work, module->settings, family.layout.size);
    SendDlgItemMessage(dialog, IDC_CHANNEL_NAME, EM_LIMITTEXT, kChannelNameEdited, 0);
    SendDlgItemMessage(dialog, IDC_MODULE_NAME, EM_LIMITTEXT, 12, 0);
    SetDlgItemText(dialog, IDC_MODULE_NAME, module->name);
    SendDlgItemMessage(dialog, IDC_COMMENT, EM_LIMITTEXT, 40, 0);
    SetDlgItemText(dialog, IDC_COMMENT, module->comment);
    FocusTo(dialog, IDC_MODULE_NAME);

    session.helpFocusId = 0;
    // The channel bar must be set up before the address list and the channel fields, which read
    // ChannelBarState.current. A failure here frees the work copy.
    if (!SetUpChannelBar(dialog)) {
        EndWith(dialog, 0);
        return TRUE;
    }
    CenterDialog(dialog, GetParent(dialog));
    FillPortList(dialog);
    FillAddressList(dialog, ChannelBarState.current);
    LockSlaveControls(dialog);
    FillSlotList(dialog, Work());
    FillModuleLists(family, dialog, session.work);
    if (family.hooks.dialogInit)
        family.hooks.dialogInit(family, dialog, session.work);
    // While an experiment runs, the hardware controls are locked after the lists and the family's
    // own init have filled them.
    if (bExperimentIsRunning)
        LockHardwareControls(dialog);
    ShowChannelFields(dialog, ChannelBarState.current);
    DressForBrand(dialog);
    if (family.hooks.dialogLayout)
        family.hooks.dialogLayout(family, dialog, session.work);
    session.noPortsNoticeShown = false;
    // Returning FALSE keeps the focus that FocusTo gave the name field.
    return FALSE; // the focus is set
}

// A family's dialogOk hook can refuse, leaving the dialog open and the module untouched. Otherwise
// the current channel's edits are saved into the work copy before the mask is trimmed and the
// module is changed.
void CloseWithOK(HWND dialog) {
    ModuleRecord* module = CurrentModule();
    const FamilyDesc& family = *session.family;
    if (family.hooks.dialogOk && !family.hooks.dialogOk(family, dialog, session.work))
        return;
    FocusTo(dialog, IDOK);
    SaveChannelFields(dialog, ChannelBarState.current);
    // Only channels of the bar's buttons are counted into the module's size,
    // so only they stay in the mask (a worksheet's may hold others).
    const WORD mask = static_cast<WORD>(WorkMask() & ((1u << ChannelBarState.buttons) - 1));
    SetWorkMask(mask);
    // By this point the trimmed mask is already in the work copy but not in the module.
    if (family.okNeedsChannel && mask == 0)
        return; // a module without a channel is refused: the dialog stays open
    // 13 bytes hold the 12 characters that InitDialog allows plus the terminator.
    char name[13];
    GetDlgItemText(dialog, IDC_MODULE_NAME, name, sizeof name);
    Host.ChangeModuleName(module, name);
    GetDlgItemText(dialog, IDC_COMMENT, module->comment, sizeof module->comment);
    const int active = static_cast<int>(ChannelBarState.active);
    // Without a mask the channels are the first ones in order: nothing to map.
    const bool mapped = Work().Channel_Mask != nullptr && family.numbering != Numbering::Never;
    // An input family's module is sized by the active count in the second position, an output
    // family's in the first. Channels are mapped only when the record has a mask and the family
    // numbers them.
    if (KindOf(family, module) == FamilyKind::Input) {
        Host.ChangeModuleSize(module, 0, active);
        if (mapped)
            MapOutputChannels(module, mask);
    } else {
        Host.ChangeModuleSize(module, active, 0);
        if (mapped)
            MapInputChannels(module, mask);
    }
    // The settings are copied last, after the name, size and mapping, and then the work copy is
    // freed.
    std::memcpy(module->settings, session.work, family.layout.size);
    EndWith(dialog, 1);
}

BOOL Command(HWND dialog, int id, WORD code) {
    const FamilyDesc& family = *session.family;
    // Every control but Help that gains focus becomes the help target. An edit box also gets all
    // its text selected and the message ends there, while other controls go on to the switch.
    if (code == EN_SETFOCUS && id != IDHELP) {
        session.helpFocusId = id;
        if (strcasecmp(GetWindowClassName(GetDlgItem(dialog, id)), "EDIT") == 0) {
            SendDlgItemMessage(dialog, id, EM_SETSEL, 0, -1);
            return TRUE;
        }
    }
    switch (id) {
    case IDOK:
        CloseWithOK(dialog);
        return TRUE;
    case IDCANCEL:
        FocusTo(dialog, IDCANCEL);
        EndWith(dialog, 0);
        return TRUE;
    case IDHELP:
        ShowHelp();
        return TRUE;
    case IDC_CHBAR_LESS:
    case IDC_CHBAR_MORE:
        return LessMore(dialog, id) ? TRUE : FALSE;
    case IDC_COPY_NAME:
        // Families without a copy box leave this id to the handlers below.
        if (family.copyBox == CopyBox::None)
            break;
        if (code == BN_CLICKED)
            CopyBoxClicked(dialog);
        return TRUE;
    default:
        break;
    }
    // The handlers are tried in order, and the first to claim the command ends the search.
    if (FrameControlCommand(dialog, id, code))
        return TRUE;
    if (SlotListCommand(dialog, Work(), id, code))
        return TRUE;
    if (ListCommand(family, dialog, session.work, id, code))
        return TRUE;
    if (family.hooks.dialogCommand &&
        family.hooks.dialogCommand(family, dialog, session.work, id, code))
        return TRUE;
    return FALSE;
}

// A family hook may choose the resource. Otherwise ByBrand is asked, with the family's dialogName
// passed as the default.
const char* DialogResource(const FamilyDesc& family, const ModuleRecord* module) {
    if (family.hooks.dialogResource)
        return family.hooks.dialogResource(family, module);
    return ByBrand(family, &BrandRow::dialogName, family.dialogName);
}

} // namespace

unsigned CurrentChannel() {
    return ChannelBarState.current;
}

BOOL SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return InitDialog(dialog);
    case WM_COMMAND:
        return Command(dialog, LOWORD(wParam), HIWORD(wParam));
    case MSG_COPY_NAME_IF_FOCUSED:
        CopyCurrentName(dialog, true);
        return FALSE;
    case MSG_COPY_NAME:
        CopyCurrentName(dialog, false);
        return FALSE;
    default:
        // Every other message goes to the channel bar, whose result is returned.
        return ChannelBarMessage(dialog, message, wParam, lParam);
    }
}

// The result is always 1. If no resource is found, no dialog is shown.
int ShowSettingsDialog(const FamilyDesc& family, ModuleRecord* module) {
    session.family = &family;
    if (const char* resource = DialogResource(family, module))
        DialogBox(LibraryInstance, resource, module->ownerWindow, SettingsDlgProc);
    FreeWork(); // a dialog that ended some other way leaves nothing behind
    return 1;
}

} // namespace tmpl
