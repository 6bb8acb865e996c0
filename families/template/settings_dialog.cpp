// The settings dialog frame every family shares: name and comment, channel
// bar with the current channel's name and unit, port, address, module test,
// measurement parameters, OK, Cancel and Help. It edits a working copy of the
// module's settings and changes the module only on OK.
#include "families/template/bound_lists.h"
#include "families/template/family.h"
#include "families/template/services.h"
#include "families/template/slot_card.h"
#include "host/hostapi.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "resources/frame_ids.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace tmpl {

namespace {

enum : UINT { MSG_COPY_NAME_IF_FOCUSED = 1031, MSG_COPY_NAME = 1032 };
constexpr unsigned kNoChannel = 0xFFFF;
constexpr int IDS_NO_PORTS = 1407;

// One settings dialog is open at a time: its state is the library's.
struct DialogState {
    const FamilyDesc* family = nullptr;
    void* work = nullptr; // working copy of the module's settings
    int helpFocusId = 0;  // HelpFocusId: the edit field that took the focus last
    bool noPortsNoticeShown = false;
};
DialogState dlg;

ModuleRecord* CurrentModule() {
    return *HostVars.CurrentModulePtr;
}
StandardView Work() {
    return View(dlg.family->layout, dlg.work);
}
// The channels in use in the working copy; a record without a mask uses the
// first ones, as many as the channel bar has active.
WORD WorkMask() {
    if (const WORD* mask = Work().Channel_Mask)
        return *mask;
    return static_cast<WORD>((1u << std::min<unsigned>(ChannelBarState.active, kMaxChannels)) - 1);
}
void SetWorkMask(WORD mask) {
    if (WORD* stored = Work().Channel_Mask)
        *stored = mask;
}
// Channels whose name and unit the dialog shows and saves.
bool InFieldRange(unsigned channel) {
    const StandardView w = Work();
    const int range =
        dlg.family->fieldRange > 0 ? std::min(dlg.family->fieldRange, w.Slots()) : w.Slots();
    return channel < static_cast<unsigned>(range);
}

HWND ChannelButton(HWND dialog, unsigned channel) {
    return GetDlgItem(dialog, IDC_CHBAR_FIRST + static_cast<int>(channel));
}
void SetButtonState(HWND dialog, unsigned channel, WORD state) {
    if (HWND button = ChannelButton(dialog, channel))
        SendMessage(button, CHBAR_SETSTATE, state, 0);
}
void FocusTo(HWND dialog, int id) {
    SetFocus(GetDlgItem(dialog, id));
}

// The focus goes back to the module name, but help stays on the channel
// bar: the name field's focus report must not take its place.
void FocusToNameAfterChannelBar(HWND dialog) {
    FocusTo(dialog, IDC_MODULE_NAME);
    dlg.helpFocusId = IDC_CHBAR_FIRST;
}

void FreeWork() {
    if (dlg.work)
        HOST_FREE(dlg.work);
    dlg.work = nullptr;
}

// Channel bar from Channel_Mask: active count, first channel current.
void InitChannelButtons(HWND dialog) {
    if (!Work().Channel_Mask) // the first channels in use, as many as the module has
        ChannelBarState.active = static_cast<unsigned>(ChannelCount(*dlg.family, CurrentModule()));
    const WORD mask = WorkMask();
    const unsigned n = static_cast<unsigned>(BarButtons(*dlg.family));
    ChannelBarState = ChannelBarStateRecord{n, 0, kNoChannel};
    for (unsigned i = 0; i < n; ++i)
        if (mask & (1u << i)) {
            ++ChannelBarState.active;
            if (ChannelBarState.current == kNoChannel)
                ChannelBarState.current = i;
        }
    for (unsigned i = 0; i < kMaxChannels; ++i) {
        WORD state = i >= n                         ? CHBTN_UNAVAILABLE
                     : i == ChannelBarState.current ? CHBTN_CURRENT
                     : (mask & (1u << i)) != 0      ? CHBTN_ON
                                                    : CHBTN_OFF;
        SetButtonState(dialog, i, state);
    }
}

void FillPortList(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_COM_PORT, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < NumComPorts; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "COM%d", ComPortTable[i].Port_Number);
        SendDlgItemMessage(dialog, IDC_COM_PORT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (ComPortTable[i].Port_Number == Work().Port.Port_Number)
            SendDlgItemMessage(dialog, IDC_COM_PORT, CB_SETCURSEL, i, 0);
    }
}

void FillAddressList(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_ADDRESS, CB_RESETCONTENT, 0, 0);
    for (int a = LowestModuleAddress; a <= 255; ++a) {
        char text[12];
        std::snprintf(text, sizeof text, "%d", a);
        SendDlgItemMessage(dialog, IDC_ADDRESS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    const int address = Work().Module_Address();
    if (address >= LowestModuleAddress && address <= 255)
        SendDlgItemMessage(dialog, IDC_ADDRESS, CB_SETCURSEL, address - LowestModuleAddress, 0);
}

void LockHardwareControls(HWND dialog) {
    for (int id : {IDC_COM_PORT, IDC_ADDRESS, IDC_TEST})
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    for (int id : dlg.family->hardwareControls)
        EnableWindow(GetDlgItem(dialog, id), FALSE);
}

BOOL InitDialog(HWND dialog) {
    ModuleRecord* module = CurrentModule();
    dlg.work = HOST_ALLOC(dlg.family->layout.size);
    if (!dlg.work) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    std::memcpy(dlg.work, module->settings, dlg.family->layout.size);
    SendDlgItemMessage(dialog, IDC_CHANNEL_NAME, EM_LIMITTEXT, kChannelNameEdited, 0);
    SendDlgItemMessage(dialog, IDC_MODULE_NAME, EM_LIMITTEXT, 12, 0);
    SetDlgItemText(dialog, IDC_MODULE_NAME, module->name);
    SendDlgItemMessage(dialog, IDC_COMMENT, EM_LIMITTEXT, 40, 0);
    SetDlgItemText(dialog, IDC_COMMENT, module->comment);
    FocusTo(dialog, IDC_MODULE_NAME);

    dlg.helpFocusId = 0;
    InitChannelButtons(dialog);
    CenterDialog(dialog, GetParent(dialog));
    FillPortList(dialog);
    FillAddressList(dialog);
    FillSlotList(dialog, Work());
    FillModuleLists(*dlg.family, dialog, dlg.work);
    if (dlg.family->hooks.dialogInit)
        dlg.family->hooks.dialogInit(*dlg.family, dialog, dlg.work);
    if (bExperimentIsRunning)
        LockHardwareControls(dialog);
    ShowChannelFields(dialog, ChannelBarState.current);
    const BrandRow* row = CurrentBrandRow(*dlg.family);
    if (Brand != BRAND_DEFAULT && row && row->caption)
        SetWindowText(dialog, row->caption);
    if (dlg.family->hooks.dialogLayout)
        dlg.family->hooks.dialogLayout(*dlg.family, dialog, dlg.work);
    dlg.noPortsNoticeShown = false;
    return FALSE; // the focus is set
}

void CloseWithOK(HWND dialog) {
    ModuleRecord* module = CurrentModule();
    FocusTo(dialog, IDOK);
    SaveChannelFields(dialog, ChannelBarState.current);
    char name[13];
    GetDlgItemText(dialog, IDC_MODULE_NAME, name, sizeof name);
    Host.ChangeModuleName(module, name);
    GetDlgItemText(dialog, IDC_COMMENT, module->comment, sizeof module->comment);
    const int active = static_cast<int>(ChannelBarState.active);
    const WORD mask = WorkMask();
    if (dlg.family->kind == FamilyKind::Input) {
        Host.ChangeModuleSize(module, 0, active);
        MapOutputChannels(module, mask);
    } else {
        Host.ChangeModuleSize(module, active, 0);
        MapInputChannels(module, mask);
    }
    std::memcpy(module->settings, dlg.work, dlg.family->layout.size);
    FreeWork();
    EndDialog(dialog, 1);
}

// Help on the fields every dialog shares comes from the host's help file,
// help on anything else from the family's topic in the driver's.
void ShowHelp() {
    struct HostTopic {
        int focusId;
        DWORD context;
    };
    static constexpr HostTopic kHostTopics[] = {{IDC_MODULE_NAME, 13020},
                                                {IDC_COMMENT, 13030},
                                                {IDC_CHANNEL_NAME, 14650},
                                                {IDC_CHBAR_FIRST, 10030}};
    const HostTopic* topic = nullptr;
    for (const HostTopic& t : kHostTopics)
        if (t.focusId == dlg.helpFocusId)
            topic = &t;
    if (topic)
        ShowHostHelp(HELP_CONTEXT, topic->context);
    else
        ShowDriverHelp(HELP_CONTEXT, static_cast<DWORD>(dlg.family->helpId));
    dlg.helpFocusId = 0;
}

BOOL PortListCommand(HWND dialog, WORD code) {
    if (code == CBN_SETFOCUS && NumComPorts == 0) {
        if (!dlg.noPortsNoticeShown) {
            dlg.noPortsNoticeShown = true;
            char text[256] = "";
            LoadString(LibraryInstance, IDS_NO_PORTS, text, sizeof text);
            MessageBox(dialog, text, CurrentModule()->name, MB_OK | MB_ICONERROR);
        }
        return TRUE;
    }
    if (code == CBN_SELCHANGE) {
        const LRESULT index = SendDlgItemMessage(dialog, IDC_COM_PORT, CB_GETCURSEL, 0, 0);
        char text[32] = "";
        if (index < 0 || SendDlgItemMessage(dialog, IDC_COM_PORT, CB_GETLBTEXTLEN, index, 0) >=
                             LRESULT{sizeof text})
            return TRUE;
        SendDlgItemMessage(dialog, IDC_COM_PORT, CB_GETLBTEXT, index,
                           reinterpret_cast<LPARAM>(text));
        const char* digits = text;
        while (*digits && !std::isdigit(static_cast<unsigned char>(*digits)))
            ++digits;
        int port = std::atoi(digits);
        ClampInt(&port, 1, 16);
        Work().Port.Port_Number = port;
        DefaultComPort = port;
    }
    return TRUE;
}

BOOL Command(HWND dialog, int id, WORD code) {
    if (code == EN_SETFOCUS && id != IDHELP) {
        dlg.helpFocusId = id;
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
        FreeWork();
        EndDialog(dialog, 0);
        return TRUE;
    case IDHELP:
        ShowHelp();
        return TRUE;
    case IDC_MEASUREMENT:
        ShowMessParamDialog(&Work().Measure);
        return TRUE;
    case IDC_COM_PORT:
        return PortListCommand(dialog, code);
    case IDC_ADDRESS:
        if (code == CBN_SELCHANGE) {
            LRESULT index = SendDlgItemMessage(dialog, IDC_ADDRESS, CB_GETCURSEL, 0, 0);
            if (index >= 0)
                Work().Module_Address() = static_cast<int>(index) + LowestModuleAddress;
        }
        return TRUE;
    case IDC_TEST:
        if (code == BN_CLICKED)
            TestModuleOrCard(*dlg.family, Work());
        return TRUE;
    case IDC_CHBAR_LESS:
    case IDC_CHBAR_MORE:
        SaveChannelFields(dialog, ChannelBarState.current);
        ChannelBarLessMore(dialog, id);
        ShowChannelFields(dialog, ChannelBarState.current);
        FocusToNameAfterChannelBar(dialog);
        return TRUE;
    default:
        if (SlotListCommand(dialog, Work(), id, code))
            return TRUE;
        if (ListCommand(*dlg.family, dialog, dlg.work, id, code))
            return TRUE;
        if (dlg.family->hooks.dialogCommand &&
            dlg.family->hooks.dialogCommand(*dlg.family, dialog, dlg.work, id, code))
            return TRUE;
        return FALSE;
    }
}

// Switches channels first..last (either order) on or off in the mask and the bar.
void SetChannelRange(HWND dialog, unsigned from, unsigned to, bool on) {
    if (from > to)
        std::swap(from, to);
    WORD mask = WorkMask();
    for (unsigned i = from; i <= to; ++i) {
        const WORD bit = static_cast<WORD>(1u << i);
        if (on && !(mask & bit))
            ++ChannelBarState.active;
        if (!on && (mask & bit))
            --ChannelBarState.active;
        mask = on ? (mask | bit) : (mask & ~bit);
        SetButtonState(dialog, i, on ? CHBTN_ON : CHBTN_OFF);
    }
    SetWorkMask(mask);
}

void MakeCurrent(HWND dialog, unsigned channel) {
    SetButtonState(dialog, channel, CHBTN_CURRENT);
    ChannelBarState.current = channel;
    ShowChannelFields(dialog, channel);
}

// A double-click with the left button switches channels on.
void ChannelsOn(HWND dialog, unsigned clicked, WORD state, bool ctrl) {
    if (!ctrl && state == CHBTN_OFF) {
        if (ChannelBarState.current != kNoChannel) {
            SendMessage(ChannelButton(dialog, ChannelBarState.current), CHBAR_DESELECT, 0, 0);
            SaveChannelFields(dialog, ChannelBarState.current);
        }
        SetChannelRange(dialog, clicked, clicked, true);
        MakeCurrent(dialog, clicked);
    } else if (ctrl && ChannelBarState.current != kNoChannel) {
        SaveChannelFields(dialog, ChannelBarState.current);
        SetChannelRange(dialog, ChannelBarState.current, clicked, true);
        MakeCurrent(dialog, clicked);
    }
    dlg.helpFocusId = IDC_CHBAR_FIRST;
}

// A double-click with the right button switches channels off.
void ChannelsOff(HWND dialog, unsigned clicked, WORD state, bool ctrl) {
    if (!ctrl && (state == CHBTN_CURRENT || state == CHBTN_ON)) {
        if (clicked == ChannelBarState.current) {
            SaveChannelFields(dialog, ChannelBarState.current);
            ChannelBarState.current = kNoChannel;
        }
        SetChannelRange(dialog, clicked, clicked, false);
    } else if (ctrl && ChannelBarState.current != kNoChannel) {
        SetChannelRange(dialog, ChannelBarState.current, clicked, false);
        SaveChannelFields(dialog, ChannelBarState.current);
        ChannelBarState.current = kNoChannel;
    }
}

// Messages 1031 and 1032: the current channel's name to the other active channels.
void CopyCurrentName(HWND dialog, bool onlyAfterNameFocus) {
    const unsigned current = ChannelBarState.current;
    if (current == kNoChannel)
        return;
    SaveChannelFields(dialog, current);
    if (!onlyAfterNameFocus)
        ShowChannelFields(dialog, current);
    if (!onlyAfterNameFocus || dlg.helpFocusId == IDC_CHANNEL_NAME) {
        StandardView w = Work();
        for (unsigned i = 0; i < ChannelBarState.active && InFieldRange(i); ++i)
            if (i != current)
                std::memcpy(w.Channel_Name[i], w.Channel_Name[current], kChannelNameWidth);
    }
    if (onlyAfterNameFocus)
        ShowChannelFields(dialog, current);
}

unsigned ButtonIndex(WPARAM button) {
    return static_cast<unsigned>(GetDlgCtrlID(reinterpret_cast<HWND>(button)) - IDC_CHBAR_FIRST);
}

} // namespace

void SaveChannelFields(HWND dialog, unsigned channel) {
    if (!dlg.work || !InFieldRange(channel))
        return;
    StandardView w = Work();
    GetDlgItemText(dialog, IDC_CHANNEL_NAME, w.Channel_Name[channel], kChannelNameEdited + 1);
    GetDlgItemText(dialog, IDC_UNIT, w.Unit[channel], kUnitWidth);
}

void ShowChannelFields(HWND dialog, unsigned channel) {
    if (!dlg.work || !InFieldRange(channel))
        return;
    StandardView w = Work();
    SetDlgItemText(dialog, IDC_CHANNEL_NAME, w.Channel_Name[channel]);
    Host.FillUnitList(dialog, IDC_UNIT, w.Unit[channel]);
    FillChannelLists(*dlg.family, dialog, dlg.work, static_cast<int>(channel));
    if (dlg.family->hooks.showChannel)
        dlg.family->hooks.showChannel(*dlg.family, dialog, dlg.work, static_cast<int>(channel));
}

unsigned CurrentChannel() {
    return ChannelBarState.current;
}

BOOL SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (message) {
    case WM_INITDIALOG:
        return InitDialog(dialog);
    case WM_COMMAND:
        return Command(dialog, LOWORD(wParam), HIWORD(wParam));
    case CHBAR_LDOWN:
        if (lParam == CHBTN_ON) {
            SaveChannelFields(dialog, ChannelBarState.current);
            ChannelBarSelect(dialog, reinterpret_cast<HWND>(wParam));
            ShowChannelFields(dialog, ChannelBarState.current);
        }
        FocusToNameAfterChannelBar(dialog);
        return TRUE;
    case CHBAR_LDBLCLK:
    case CHBAR_RDBLCLK: {
        const unsigned clicked = ButtonIndex(wParam);
        if (clicked >= static_cast<unsigned>(BarButtons(*dlg.family)))
            return FALSE;
        if (message == CHBAR_LDBLCLK)
            ChannelsOn(dialog, clicked, static_cast<WORD>(lParam), ctrl);
        else
            ChannelsOff(dialog, clicked, static_cast<WORD>(lParam), ctrl);
        return FALSE;
    }
    case MSG_COPY_NAME_IF_FOCUSED:
        CopyCurrentName(dialog, true);
        return FALSE;
    case MSG_COPY_NAME:
        CopyCurrentName(dialog, false);
        return FALSE;
    default:
        return FALSE;
    }
}

int ShowSettingsDialog(const FamilyDesc& family, ModuleRecord* module) {
    dlg.family = &family;
    DialogBox(LibraryInstance, family.dialogName, module->ownerWindow, SettingsDlgProc);
    FreeWork(); // a dialog that ended some other way leaves nothing behind
    return 1;
}

} // namespace tmpl
