// The frame's own controls of the settings dialog: port and address lists,
// Test, Measurement, the watchdog button, Help, and what the Brand and a
// running experiment change in the dialog.
#include "families/template/dialog_session.h"
#include "families/template/services.h"
#include "families/template/shared_module.h"
#include "families/template/slot_card.h"
#include "host/hostapi.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "resources/frame_ids.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tmpl::dialog {

namespace {

constexpr int IDS_NO_PORTS = 1407;

// Where each channel has its own module address, the list shows and sets the
// current channel's.
bool AddressPerChannel() {
    return Work().Module_Addresses.size() > 1;
}

BOOL PortListCommand(HWND dialog, WORD code) {
    // With no ports listed, focusing the port list shows the message once per dialog session;
    // session.noPortsNoticeShown stays set, so later focus changes stay silent.
    if (code == CBN_SETFOCUS && NumComPorts == 0) {
        if (!session.noPortsNoticeShown) {
            session.noPortsNoticeShown = true;
            char text[256] = "";
            LoadString(LibraryInstance, IDS_NO_PORTS, text, sizeof text);
            MessageBox(dialog, text, CurrentModule()->name, MB_OK | MB_ICONERROR);
        }
        return TRUE;
    }
    if (code == CBN_SELCHANGE) {
        const LRESULT index = SendDlgItemMessage(dialog, IDC_COM_PORT, CB_GETCURSEL, 0, 0);
        char text[32] = "";
        // An entry of 32 or more characters would not fit `text` with its terminator, so such an
        // entry, or no selection (index -1), leaves the port unchanged.
        if (index < 0 || SendDlgItemMessage(dialog, IDC_COM_PORT, CB_GETLBTEXTLEN, index, 0) >=
                             LRESULT{sizeof text})
            return TRUE;
        SendDlgItemMessage(dialog, IDC_COM_PORT, CB_GETLBTEXT, index,
                           reinterpret_cast<LPARAM>(text));
        // The port number is read from the first digit on. "COM12" gives 12. A text without digits
        // makes atoi return 0, and ClampInt is then given the bounds 1 and 16.
        const char* digits = text;
        while (*digits && !std::isdigit(static_cast<unsigned char>(*digits)))
            ++digits;
        int port = std::atoi(digits);
        ClampInt(&port, 1, 16);
        // The choice goes both into the working copy and into DefaultComPort.
        Work().Port.Port_Number = port;
        DefaultComPort = port;
    }
    return TRUE;
}

void AddressListCommand(HWND dialog, WORD code) {
    if (code != CBN_SELCHANGE)
        return;
    // The list's position is the address minus LowestModuleAddress, as FillAddressList builds it.
    // With a lowest address of 1, entry 4 stores 5.
    const unsigned channel = ChannelBarState.current;
    // With one address per channel, a channel outside the field range (such as kNoChannel) has no
    // address slot to write.
    if (AddressPerChannel() && !InFieldRange(channel))
        return; // no current channel: nothing to store
    const LRESULT index = SendDlgItemMessage(dialog, IDC_ADDRESS, CB_GETCURSEL, 0, 0);
    if (index >= 0)
        Work().AddressOf(static_cast<int>(channel)) = static_cast<int>(index) + LowestModuleAddress;
}

bool WatchdogButtonShown() {
    // The button needs watchdog lines under the current Brand and that Brand in the family's
    // watchdogButtonBrands. DressForBrand and FrameControlCommand both go by this.
    return WatchdogBits(*session.family) > 0 && session.family->watchdogButtonBrands.Has(Brand);
}

void SelectPort(HWND dialog, int port) {
    // The list holds ComPortTable in table order, so table index i is list entry i. A port not in
    // the table keeps -1, and CB_SETCURSEL with -1 clears the selection.
    WPARAM entry = WPARAM(-1);
    for (int i = 0; i < NumComPorts; ++i)
        if (ComPortTable[i].Port_Number == port)
            entry = static_cast<WPARAM>(i);
    SendDlgItemMessage(dialog, IDC_COM_PORT, CB_SETCURSEL, entry, 0);
}

void SelectAddress(HWND dialog, int address) {
    // Only LowestModuleAddress..255 have entries; any other address, such as the -1
    // LockSlaveControls passes for a missing master, clears the selection.
    const bool listed = address >= LowestModuleAddress && address <= 255;
    SendDlgItemMessage(dialog, IDC_ADDRESS, CB_SETCURSEL,
                       listed ? static_cast<WPARAM>(address - LowestModuleAddress) : WPARAM(-1), 0);
}

void Hide(HWND dialog, int id) {
    if (HWND control = GetDlgItem(dialog, id))
        ShowWindow(control, SW_HIDE);
}

// A channel button the Brand hides takes its label with it.
void HideWithLabel(HWND dialog, int id) {
    Hide(dialog, id);
    // Channel buttons and their labels are laid out in parallel from IDC_CHBAR_FIRST and
    // IDC_CHBAR_LABEL_FIRST. Any other id hides only the control itself.
    const int channel = id - IDC_CHBAR_FIRST;
    if (channel >= 0 && channel < kMaxChannels)
        Hide(dialog, IDC_CHBAR_LABEL_FIRST + channel);
}

} // namespace

void FillPortList(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_COM_PORT, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < NumComPorts; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "COM%d", ComPortTable[i].Port_Number);
        SendDlgItemMessage(dialog, IDC_COM_PORT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Runs after the list is rebuilt, because CB_RESETCONTENT drops the selection.
    SelectPort(dialog, Work().Port.Port_Number);
}

void FillAddressList(HWND dialog, unsigned channel) {
    SendDlgItemMessage(dialog, IDC_ADDRESS, CB_RESETCONTENT, 0, 0);
    for (int a = LowestModuleAddress; a <= 255; ++a) {
        char text[12];
        std::snprintf(text, sizeof text, "%d", a);
        SendDlgItemMessage(dialog, IDC_ADDRESS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // `channel` matters only where AddressPerChannel holds.
    SelectAddress(dialog, Work().AddressOf(static_cast<int>(channel)));
}

void LockHardwareControls(HWND dialog) {
    // Measurement is not in this set, so its settings stay editable during a run;
    // LockSlaveControls locks it for slaves.
    for (int id : {IDC_COM_PORT, IDC_ADDRESS, IDC_TEST})
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    for (int id : session.family->hardwareControls)
        EnableWindow(GetDlgItem(dialog, id), FALSE);
}

void LockSlaveControls(HWND dialog) {
    const FamilyDesc& family = *session.family;
    const ModuleRecord* module = CurrentModule();
    const ModuleRecord* master = MasterOf(family, module);
    // A module that is its own master keeps its lists. A slave without master (null) goes on and
    // shows nothing of a master.
    if (master == module)
        return;
    // A family without shared modules falls back to Masters.
    switch (family.shared ? family.shared->slaveLists : SlaveLists::Masters) {
    case SlaveLists::Masters:
        SelectPort(dialog, master ? View(family, master).Port.Port_Number : 0);
        SelectAddress(dialog, master ? View(family, master).Module_Address() : -1);
        break;
    case SlaveLists::Empty:
        SendDlgItemMessage(dialog, IDC_ADDRESS, CB_RESETCONTENT, 0, 0);
        // Empty clears the address list, then shares OwnAddress's clearing of the port list.
        // OwnAddress keeps the slave's own address shown.
        [[fallthrough]];
    case SlaveLists::OwnAddress:
        SendDlgItemMessage(dialog, IDC_COM_PORT, CB_RESETCONTENT, 0, 0);
        break;
    }
    for (int id : {IDC_COM_PORT, IDC_ADDRESS, IDC_TEST, IDC_MEASUREMENT})
        EnableWindow(GetDlgItem(dialog, id), FALSE);
}

void DressForBrand(HWND dialog) {
    const BrandRow* row = CurrentBrandRow(*session.family);
    // The default Brand keeps the resource's caption even when its row has one.
    if (Brand != BRAND_DEFAULT && row && row->caption)
        SetWindowText(dialog, row->caption);
    if (row)
        for (int id : row->hiddenControls)
            HideWithLabel(dialog, id);
    // A shownButtons.count of 0 leaves the bar as the setup made it.
    if (row && row->shownButtons.count > 0) {
        ShowFirstChannelButtons(dialog, ChannelBarState.buttons, row->shownButtons.count,
                                row->shownButtons.shift);
        if (row->shownButtons.overHost)
            CenterDialog(dialog, HostWindow);
    }
    // Only a family that has watchdog lines hides the button and its group, and only where
    // WatchdogButtonShown says no.
    if (WatchdogBits(*session.family) > 0 && !WatchdogButtonShown()) {
        Hide(dialog, IDC_WATCHDOG_GROUP);
        Hide(dialog, IDC_WATCHDOG);
    }
}

bool FrameControlCommand(HWND dialog, int id, WORD code) {
    switch (id) {
    case IDC_MEASUREMENT:
        ShowMessParamDialog(&Work().Measure);
        return true;
    case IDC_COM_PORT:
        // A known id answers true whatever the notification, so the caller stops looking for
        // another handler.
        PortListCommand(dialog, code);
        return true;
    case IDC_ADDRESS:
        AddressListCommand(dialog, code);
        return true;
    case IDC_TEST:
        if (code != BN_CLICKED)
            return true;
        // A record with a slot card tests through the controller; otherwise port, address (the
        // current channel's where each has one) and the Brand's test model.
        if (Work().Module_Slot)
            TestModuleOrCard(*session.family, Work());
        else // where each channel has its own module, the current channel's
            TestModule(Work().Port.Port_Number,
                       Work().AddressOf(static_cast<int>(ChannelBarState.current)),
                       TestModel(*session.family));
        return true;
    case IDC_WATCHDOG:
        // A hidden watchdog button is treated as none of the frame's controls.
        if (!WatchdogButtonShown())
            return false;
        if (code == BN_CLICKED)
            ShowWatchdogDialog(&Work().Measure, WatchdogBits(*session.family));
        return true;
    default:
        return false;
    }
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
    // The last entry that matches wins; no match sends help to the family's topic in the driver's
    // file.
    for (const HostTopic& t : kHostTopics)
        if (t.focusId == session.helpFocusId)
            topic = &t;
    if (topic)
        ShowHostHelp(HELP_CONTEXT, topic->context);
    else
        ShowDriverHelp(HELP_CONTEXT, static_cast<DWORD>(session.family->helpId));
    // Cleared after each call, so a later help request goes by the focus the user gives next.
    session.helpFocusId = 0;
}

} // namespace tmpl::dialog
