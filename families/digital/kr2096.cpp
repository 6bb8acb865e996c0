// kr2096: one digital module with five ports (DI, A, B, CL, CH), placed as
// several worksheet modules that each serve some of its ports as inputs or as
// outputs. The first one of a hardware module is its master: it alone stands
// in the ScanList and reads all input lines and writes all output lines in
// one cycle; every instance moves its own lines between its blocks and the
// master's run-time record on each process call.
#include "families/digital/digital_input.h"
#include "families/template/services.h"
#include "families/template/shared_module.h"
#include "host/hostapi.h"

#include <cstdio>
#include <cstring>

namespace {

// ---- ports and channels ----

struct Port {
    int32_t bit;
    int lines;
    const char* name;
    int inputBit;  // first line's bit in the input word
    int outputBit; // in the output word; -1: input only
    int pin;       // SCSI-II pin of line 0; 0: none
};
// Input and output words do not follow the port order. In the input word, CL's lines sit at bits
// 28–31, above CH's at 24–27. In the output word, A and B take bytes 0 and 1, then CL takes bits
// 16–19 and CH bits 20–23. Pins follow the output order: A 1–8, B 9–16, CL 17–20, CH 21–24.
constexpr Port kPorts[] = {
    {1, 4, "DI", 0, -1, 0},   {2, 8, "A", 8, 0, 1},      {4, 8, "B", 16, 8, 9},
    {8, 4, "CL", 28, 16, 17}, {16, 4, "CH", 24, 20, 21},
};
// These equal the bit column of kPorts, so a mask built from them selects rows of that table in
// LineOf and ChannelsOf.
constexpr int32_t kDI = 1, kA = 2, kB = 4, kCL = 8, kCH = 16;
// The sum of the five port bits. With every port selected an instance has 4+8+8+4+4 = 28 channels.
constexpr int32_t kAllPorts = 31;

// A null port means the channel lies beyond the instance's ports, and every user checks for it
// before reading the port.
struct Line {
    const Port* port = nullptr;
    int line = 0;
};

// Channel c of an instance: the lines of its ports, in port order.
Line LineOf(int32_t portMask, int channel) {
    for (const Port& port : kPorts) {
        if (!(portMask & port.bit))
            continue;
        if (channel < port.lines)
            return {&port, channel};
        channel -= port.lines;
    }
    // A channel past the last selected line, or an empty mask, gives the empty Line.
    return {};
}

// Mask 12 (B and CL) gives 12 channels, and the full mask gives 28.
int ChannelsOf(int32_t portMask) {
    int n = 0;
    for (const Port& port : kPorts)
        if (portMask & port.bit)
            n += port.lines;
    return n;
}

// ---- records ----

struct Link {
    BOOL IsMaster;
    // The ports this instance serves. Its channels are their lines, in port order.
    int32_t Port_Mask;
    BOOL IsInput;
    // Instances with equal values share one hardware module, and AddRequests matches on it.
    int32_t MasterID;
    // In the master, DirectionCode and HardwareCycle read input ports as PortAssigned masked with
    // this.
    int32_t ConfigInput;
    // In the master, this holds the ports already given out. HasFreePort and UpdatePortChoices
    // compare it with kAllPorts.
    int32_t PortAssigned;
};
using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields, tmpl::NoFieldsAfterMask, Link>;
// The tail fills the record to 1600 bytes. The asserts below stop the build if a change to the
// template or to Link moves any field.
static_assert(sizeof(Settings) == 1600);

constexpr auto kFieldTable =
    tmpl::StandardFieldTable<Settings>({}, {},
                                       std::array{TMPL_TAIL_FIELD(Settings, IsMaster, "BOOL"),
                                                  TMPL_TAIL_FIELD(Settings, Port_Mask, "int"),
                                                  TMPL_TAIL_FIELD(Settings, IsInput, "BOOL"),
                                                  TMPL_TAIL_FIELD(Settings, MasterID, "int"),
                                                  TMPL_TAIL_FIELD(Settings, ConfigInput, "int"),
                                                  TMPL_TAIL_FIELD(Settings, PortAssigned, "int")});
// Thirty rows: the standard fields plus the six Link fields.
static_assert(tmpl::RowCount(kFieldTable) == 30);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {392, 396, 432, 488, 1512}));
// The six ints follow one another from byte 1576 and end exactly at the record's 1600th byte.
static_assert(tmpl::FieldOffset(kFieldTable, "IsMaster") == 1576 &&
              tmpl::FieldOffset(kFieldTable, "Port_Mask") == 1580 &&
              tmpl::FieldOffset(kFieldTable, "IsInput") == 1584 &&
              tmpl::FieldOffset(kFieldTable, "MasterID") == 1588 &&
              tmpl::FieldOffset(kFieldTable, "ConfigInput") == 1592 &&
              tmpl::FieldOffset(kFieldTable, "PortAssigned") == 1596);

// Both overloads hand out a writable Link, either from raw settings (as CheckLink and the dialog
// hooks get them) or from a module's record.
Link& LinkOf(const void* settings) {
    return static_cast<Settings*>(const_cast<void*>(settings))->FamilyTail;
}
Link& LinkOf(const ModuleRecord* module) {
    return LinkOf(module->settings);
}

// Tells HardwareCycle which request the master starts next and which one SS_READY has just
// finished.
enum Phase : int32_t { kReadPhase = 1, kWritePhase = 2 };

// The master's record is the hardware module's; a slave uses the basic part
// for its own time base only.
struct Runtime : tmpl::BasicRuntime {
    // The raw answer of the read, laid out by each port's inputBit.
    uint32_t inputWord;
    BYTE outputWord[4]; // A, B, then CL low and CH high; three bytes are sent
    // These are -1 when the module has no instance of that direction, as AddRequests sets them.
    int32_t readHandle;
    int32_t writeHandle;
    // AddRequests sets these when any instance with the master's MasterID is an input or an
    // output.
    int32_t hasInputs;
    int32_t hasOutputs;
    int32_t freshPorts;    // read, not yet handed on by their input instances
    int32_t reportedPorts; // output ports with new samples since the last write
    int32_t phase;
    // Nonzero until the first write is begun. That write waits until every output port has
    // reported.
    int32_t firstWritePending;
};
// Every instance gets this fixed size, and the assert stops the build if Runtime outgrows it.
constexpr int kRuntimeSize = 96;
static_assert(sizeof(Runtime) <= kRuntimeSize);

// Names the Link fields for the shared-module template, along with the texts it shows when its
// table is full and when an instance is deleted.
constexpr tmpl::SharedModule DescribeLink() {
    return {TMPL_LIST_FIELD(Settings, FamilyTail.IsMaster),
            TMPL_LIST_FIELD(Settings, FamilyTail.IsInput),
            TMPL_LIST_FIELD(Settings, FamilyTail.Port_Mask),
            TMPL_LIST_FIELD(Settings, FamilyTail.MasterID),
            TMPL_LIST_FIELD(Settings, FamilyTail.ConfigInput),
            TMPL_LIST_FIELD(Settings, FamilyTail.PortAssigned),
            "Max. number of 2096 modules supported by the driver reached",
            "Deleting 2096 module",
            tmpl::HandOver::MeasureOnly,
            tmpl::SlaveLists::OwnAddress};
}
constexpr tmpl::SharedModule kLink = DescribeLink();

// Declared ahead so the dialog and instance code can reach the family's instances and help id.
extern const tmpl::FamilyDesc kKr2096;

// ---- port dialog ----

constexpr int IDC_NEW_HARDWARE = 1300, IDC_SAME_AS = 1301, IDC_MASTERS = 1302;
// These ids belong to the port dialog. The settings dialog below reuses 1304–1306 for its own
// controls.
constexpr int IDC_INPUT = 1303, IDC_OUTPUT = 1304;
// Maps each port checkbox to its port bit. kPortBoxes follows the dialog's order, not that of
// kPorts.
struct PortBox {
    int id;
    int32_t bit;
};
constexpr PortBox kPortBoxes[] = {{1305, kA}, {1306, kB}, {1307, kCH}, {1308, kCL}, {1309, kDI}};
// Values of PortDialog::choice that are not table indexes.
constexpr int kNewHardware = -1, kCancelled = -2;

// A single object shared by every creation. CreateInstance reads it once the modal dialog has
// ended.
struct PortDialog {
    int choice = kNewHardware; // InstanceTable index of the chosen master
    int32_t selection = 0;     // kept from one dialog to the next
    // 1 means input and 0 output. It is reset to input each time the dialog opens.
    int isInput = 1;
} portDialog;

// Only a master can offer ports, and only while some of the five remain untaken.
bool HasFreePort(const ModuleRecord* m) {
    return LinkOf(m).IsMaster && LinkOf(m).PortAssigned < kAllPorts;
}
// Returns an index into SharedInstances, or -1 when no master has a free port.
int FirstFreeMaster() {
    const auto instances = tmpl::SharedInstances(kKr2096);
    for (size_t i = 0; i < instances.size(); ++i)
        if (HasFreePort(instances[i]))
            return static_cast<int>(i);
    return kNewHardware;
}

// Available ports are those the chosen master has not given out, or all five for new hardware, and
// outputs lose DI. The kept selection is cut to these. If nothing remains, the lowest available
// bit is taken: available 28 (B, CL, CH) gives 28 & -28 = 4, port B. Boxes outside the available
// set are disabled and unchecked.
void UpdatePortChoices(HWND dialog) {
    int32_t available = kAllPorts;
    const auto instances = tmpl::SharedInstances(kKr2096);
    if (portDialog.choice >= 0 && portDialog.choice < static_cast<int>(instances.size()))
        available =
            ~LinkOf(instances[static_cast<size_t>(portDialog.choice)]).PortAssigned & kAllPorts;
    if (!portDialog.isInput)
        available &= ~kDI;
    portDialog.selection &= available;
    if (!portDialog.selection)
        portDialog.selection = available & -available; // the lowest one alone
    for (const PortBox& box : kPortBoxes) {
        const bool offered = available & box.bit;
        EnableWindow(GetDlgItem(dialog, box.id), offered);
        CheckDlgButton(dialog, box.id, offered && (portDialog.selection & box.bit));
    }
}

// Leaves the master list with one disabled placeholder entry for new hardware.
void ShowNoMaster(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("- - -"));
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDC_MASTERS), FALSE);
}

// Every master with a free port; each entry carries its master's table index,
// so the entry shown selected is the hardware module chosen, whatever the
// sorted order and however the masters are named.
void FillMasters(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_RESETCONTENT, 0, 0);
    const auto instances = tmpl::SharedInstances(kKr2096);
    for (size_t i = 0; i < instances.size(); ++i) {
        if (!HasFreePort(instances[i]))
            continue;
        const LRESULT at = SendDlgItemMessage(dialog, IDC_MASTERS, CB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(instances[i]->name));
        SendDlgItemMessage(dialog, IDC_MASTERS, CB_SETITEMDATA, static_cast<WPARAM>(at),
                           static_cast<LPARAM>(i));
    }
    // The entry selected is always the first free master, not an earlier choice. The loop finds
    // its list position through the item data.
    portDialog.choice = FirstFreeMaster();
    const LRESULT count = SendDlgItemMessage(dialog, IDC_MASTERS, CB_GETCOUNT, 0, 0);
    for (LRESULT at = 0; at < count; ++at)
        if (SendDlgItemMessage(dialog, IDC_MASTERS, CB_GETITEMDATA, static_cast<WPARAM>(at), 0) ==
            portDialog.choice)
            SendDlgItemMessage(dialog, IDC_MASTERS, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    EnableWindow(GetDlgItem(dialog, IDC_MASTERS), TRUE);
}

// With no free master, only new hardware is offered and the selection starts as A and B. Otherwise
// the first free master is preselected and the previous selection is kept for UpdatePortChoices to
// clip.
void OpenPortDialog(HWND dialog) {
    CenterDialog(dialog, HostWindow);
    if (FirstFreeMaster() == kNewHardware) {
        portDialog.choice = kNewHardware;
        ShowNoMaster(dialog);
        EnableWindow(GetDlgItem(dialog, IDC_SAME_AS), FALSE);
        CheckRadioButton(dialog, IDC_NEW_HARDWARE, IDC_SAME_AS, IDC_NEW_HARDWARE);
        portDialog.selection = kA | kB;
    } else {
        FillMasters(dialog);
        CheckRadioButton(dialog, IDC_NEW_HARDWARE, IDC_SAME_AS, IDC_SAME_AS);
    }
    portDialog.isInput = 1;
    CheckRadioButton(dialog, IDC_INPUT, IDC_OUTPUT, IDC_INPUT);
    UpdatePortChoices(dialog);
}

// Keeps the selection to DI alone, to A and B, or to CL and CH, never a mix across these groups.
// Example: with A and B selected, clicking CL gives (A|B|CL) & (CL|CH) = CL alone. Unchecking a
// box just drops its bit.
void PortBoxClicked(HWND dialog, const PortBox& box) {
    if (!IsDlgButtonChecked(dialog, box.id))
        portDialog.selection &= ~box.bit;
    else if (box.bit == kDI)
        portDialog.selection = kDI;
    else if (box.bit & (kA | kB))
        portDialog.selection = (portDialog.selection | box.bit) & (kA | kB);
    else
        portDialog.selection = (portDialog.selection | box.bit) & (kCL | kCH);
}

// Returns TRUE for messages it handles and FALSE otherwise.
BOOL PortDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        OpenPortDialog(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == IDC_MASTERS) {
        // The item data holds the master's table index, as FillMasters set it. A negative
        // CB_GETCURSEL result keeps the old choice.
        if (code == CBN_SELCHANGE) {
            const LRESULT at = SendDlgItemMessage(dialog, IDC_MASTERS, CB_GETCURSEL, 0, 0);
            if (at >= 0)
                portDialog.choice = static_cast<int>(SendDlgItemMessage(
                    dialog, IDC_MASTERS, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
            UpdatePortChoices(dialog);
        }
        return TRUE;
    }
    if (code != BN_CLICKED)
        return FALSE;
    switch (id) {
    case IDC_NEW_HARDWARE:
        // Acts only when switching away from a master, so clicking the already checked button
        // changes nothing.
        if (portDialog.choice >= 0) {
            portDialog.choice = kNewHardware;
            ShowNoMaster(dialog);
            UpdatePortChoices(dialog);
        }
        return TRUE;
    case IDC_SAME_AS:
        // Acts only when switching away from new hardware, and refills the list from the current
        // table.
        if (portDialog.choice == kNewHardware) {
            FillMasters(dialog);
            CheckRadioButton(dialog, IDC_NEW_HARDWARE, IDC_SAME_AS, IDC_SAME_AS);
            UpdatePortChoices(dialog);
        }
        return TRUE;
    case IDC_INPUT:
    case IDC_OUTPUT:
        portDialog.isInput = id == IDC_INPUT;
        UpdatePortChoices(dialog);
        return TRUE;
    // choice and selection stay as they are for CreateInstance to read.
    case IDOK:
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        // Marks the cancel so that CreateInstance refuses the instance.
        portDialog.choice = kCancelled;
        EndDialog(dialog, 0);
        return TRUE;
    // 9 is the Win32 IDHELP button.
    case 9:
        ShowDriverHelp(1, kKr2096.helpId);
        return TRUE;
    default:
        break;
    }
    // Any other clicked control is either one of the port checkboxes or left unhandled.
    for (const PortBox& box : kPortBoxes)
        if (box.id == id) {
            PortBoxClicked(dialog, box);
            UpdatePortChoices(dialog);
            return TRUE;
        }
    return FALSE;
}

// ---- life of an instance ----

int CreateInstance(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    // A refusal here returns before the dialog opens.
    if (!tmpl::SharedTableRoom(family, module))
        return 0;
    // The call is modal and returns after EndDialog, leaving the answer in portDialog.
    DialogBox(LibraryInstance, "DLG_PORT_2096", HostWindow, PortDlgProc);
    // The selection is empty only when the chosen master has no free port for the chosen
    // direction. Example: every port but DI is taken and output is chosen.
    if (portDialog.choice == kCancelled || portDialog.selection == 0)
        return 0;
    const auto instances = tmpl::SharedInstances(family);
    // A choice outside the table, such as kNewHardware, passes a null master for new hardware.
    ModuleRecord* master =
        portDialog.choice >= 0 && portDialog.choice < static_cast<int>(instances.size())
            ? instances[static_cast<size_t>(portDialog.choice)]
            : nullptr;
    return tmpl::JoinSharedModule(family, module, master, portDialog.selection,
                                  portDialog.isInput != 0);
}

tmpl::FamilyKind KindOfInstance(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    // The kind is chosen per instance from its direction, although the family is built as an input
    // family.
    return LinkOf(module).IsInput ? tmpl::FamilyKind::Input : tmpl::FamilyKind::Output;
}

// A worksheet's ports and channels must fit each other before they index the
// port table or a word.
tmpl::Refusal CheckLink(const tmpl::FamilyDesc&, const void* settings) {
    // Examples of refused masks: an output instance with mask 3 (DI and A), a mask of 0 and a mask
    // of 32. Mask 12 gives 12 lines, so lines is 0xFFF and any Channel_Mask bit from 12 up is
    // refused. With all ports ChannelsOf is 28, so the shift stays below 32.
    const int32_t ports = LinkOf(settings).Port_Mask;
    const bool input = LinkOf(settings).IsInput;
    if (ports <= 0 || (ports & ~kAllPorts) || (!input && (ports & kDI)))
        return tmpl::Unusable("Port_Mask", std::to_string(ports),
                              input ? "the bits 1 DI, 2 A, 4 B, 8 CL and 16 CH, at least one"
                                    : "the bits 2 A, 4 B, 8 CL and 16 CH, at least one");
    const unsigned lines = (1u << ChannelsOf(ports)) - 1;
    const WORD mask = static_cast<const Settings*>(settings)->Channel_Mask;
    if (mask & ~lines)
        return tmpl::Unusable("Channel_Mask", std::to_string(mask),
                              "its ports have " + std::to_string(ChannelsOf(ports)) + " lines");
    return {};
}

// ---- start ----

// Bit 3 A, 2 B, 1 CL, 0 CH: set for a port taken and configured as input.
int DirectionCode(const Link& master) {
    // DI has no direction bit. Example: ports configured as input A and CL (10) give code 8|2 =
    // 10, sent as "$05S0A" to address 5.
    const int32_t inputs = master.PortAssigned & master.ConfigInput;
    return (inputs & kA ? 8 : 0) | (inputs & kB ? 4 : 0) | (inputs & kCL ? 2 : 0) |
           (inputs & kCH ? 1 : 0);
}

// Uses the master's address and link whichever instance starts, with '!' and the checksum setting
// passed to ProcessCommand.
int SetDirections(const tmpl::StartContext& start) {
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02XS%02X",
                        tmpl::View(start.family, start.master).Module_Address(),
                        DirectionCode(LinkOf(start.master)));
    return tmpl::ProcessCommand(start.family, start.master, buffer, '!', start.checksum, 0);
}

// The master's one read of all input lines and one write of all output lines.
int AddRequests(const tmpl::StartContext& start) {
    // Other instances add no requests. They read and write through the master's record.
    if (start.module != start.master)
        return 1;
    Runtime& rt = tmpl::RuntimeOf<Runtime>(start.module);
    const Link& link = LinkOf(start.module);
    // Walks the whole table, the master included, to learn which of the two requests are needed.
    rt.hasInputs = rt.hasOutputs = 0;
    for (const ModuleRecord* m : tmpl::SharedInstances(start.family))
        if (LinkOf(m).MasterID == link.MasterID)
            (LinkOf(m).IsInput ? rt.hasInputs : rt.hasOutputs) = 1;
    const tmpl::StandardView s = tmpl::View(start.family, start.module);
    rt.readHandle = rt.writeHandle = -1;
    if (rt.hasInputs) {
        // The whole input word comes in one request. If adding either request fails, the start
        // fails.
        rt.readHandle = ScanAddReadDi32(s.Port.Port_Number, s.Module_Address(),
                                        reinterpret_cast<DWORD*>(&rt.inputWord), start.checksum);
        if (rt.readHandle < 0)
            return 0;
    }
    if (rt.hasOutputs) {
        rt.writeHandle = ScanAddWriteDoT24(s.Port.Port_Number, s.Module_Address(), rt.outputWord,
                                           start.checksum);
        if (rt.writeHandle < 0)
            return 0;
    }
    // A module with only outputs starts, and stays, in the write phase.
    rt.phase = rt.hasInputs ? kReadPhase : kWritePhase;
    rt.freshPorts = rt.reportedPorts = 0;
    // All output lines begin off. firstWritePending holds the first write until each output port
    // has reported, so no port is sent before its instance has set it.
    std::memset(rt.outputWord, 0, sizeof rt.outputWord);
    rt.firstWritePending = 1;
    return 1;
}

// ---- the bus cycle ----

// The master's cycle at its turn: a read of the inputs once per block
// duration, a write of the outputs after each read and whenever an output
// instance brought new samples. While it waits for its instances it passes
// the turn, and a write does not move the reads' due time.
void HardwareCycle(const tmpl::FamilyDesc& family, ModuleRecord* master) {
    Runtime& rt = tmpl::RuntimeOf<Runtime>(master);
    const Link& link = LinkOf(master);
    const int32_t outputs = link.PortAssigned & ~link.ConfigInput;
    const int com = tmpl::View(family, master).Port.Port_Number;
    // The loop repeats only after a request was begun with result 1, or after a read that leads
    // straight into the write phase.
    for (;;) {
        switch (ScanStep(com)) {
        case SS_IDLE: {
            if (!tmpl::ErrorWaitOver(family, master)) {
                ScanListNext(com);
                return;
            }
            // Example for the first write: with outputs A and CL (10) and only A reported (2), it
            // waits. Later writes go out on any report.
            const bool writeReady = rt.phase == kWritePhase &&
                                    (rt.firstWritePending ? (rt.reportedPorts & outputs) == outputs
                                                          : rt.reportedPorts != 0);
            // nextDue is caught up over missed blocks only when no read data is still waiting to
            // be handed on.
            if (rt.hasInputs && rt.freshPorts == 0)
                tmpl::SkipMissedBlocks(com, rt.nextDue, tmpl::Now(family, master), rt);
            // A read waits until every input instance has taken the last one (freshPorts is 0).
            const bool readDue =
                rt.hasInputs && rt.freshPorts == 0 && tmpl::Now(family, master) >= rt.nextDue;
            int request;
            // A ready write goes before a due read.
            if (writeReady) {
                rt.firstWritePending = 0;
                request = rt.writeHandle;
            } else if (readDue) {
                rt.phase = kReadPhase;
                request = rt.readHandle;
            } else {
                ScanListNext(com);
                return;
            }
            const int begun = ScanBegin(request, master);
            if (begun == SCAN_RESTING) {
                // Its neighbours go on; a read due stays due for the rest's end.
                ScanListNext(com);
                return;
            }
            // Only a read that was begun moves nextDue by one block.
            if (!writeReady)
                rt.nextDue += rt.blockDuration;
            // Any result other than 1 ends this call without passing the turn.
            if (begun != 1)
                return;
            // Back to the top to look at the new request's state.
            continue;
        }
        case SS_READY:
            ScanRelease(com);
            if (rt.phase == kReadPhase) {
                // Marks all input ports fresh for InputPorts. With outputs present, the write
                // phase starts at once and the loop checks whether a write is ready.
                rt.freshPorts = link.PortAssigned & link.ConfigInput;
                if (rt.hasOutputs) {
                    rt.phase = kWritePhase;
                    continue;
                }
            } else {
                // A finished write clears the reports, so the next write needs new samples.
                rt.reportedPorts = 0;
                if (rt.hasInputs)
                    rt.phase = kReadPhase;
            }
            ScanListNext(com);
            return;
        case SS_ERROR:
            // The same request again after the pause; the others on the bus go on.
            ScanError(com, &tmpl::View(family, master).Measure, &rt.errorWait, &rt.waitUntil);
            ScanListNext(com);
            return;
        // Any other state keeps the turn for a later call.
        default:
            return;
        }
    }
}

bool InputWordBit(const Runtime& master, const Line& line) {
    return (master.inputWord >> (line.port->inputBit + line.line)) & 1u;
}

void SetOutputWordBit(Runtime& master, const Line& line, bool on) {
    const int bit = line.port->outputBit + line.line;
    const BYTE mask = static_cast<BYTE>(1u << (bit % 8));
    BYTE& byte = master.outputWord[bit / 8];
    byte = on ? static_cast<BYTE>(byte | mask) : static_cast<BYTE>(byte & ~mask);
}

// An input instance hands on the lines of its ports once per read, all
// outputs at once or none.
void InputPorts(const tmpl::FamilyDesc& family, ModuleRecord* module, Runtime& master) {
    const Link& link = LinkOf(module);
    // Nothing happens until the master's read has marked one of this instance's ports as fresh.
    if (!(master.freshPorts & link.Port_Mask))
        return;
    const int outputs = std::min(static_cast<int>(module->outputCount), tmpl::kMaxChannels);
    DataBlock* blocks[tmpl::kMaxChannels] = {};
    // All output blocks are fetched first. If any is missing, the call returns with the ports
    // still fresh, so the next call tries again and the master holds back its next read.
    for (int k = 0; k < outputs; ++k)
        if (!(blocks[k] = Host.GetCurrentOutputBlock(module->outputConnector[k])))
            return;
    tmpl::BasicRuntime times = tmpl::Runtime(module);
    // The blocks take the master's read timing, not the instance's own.
    times.nextDue = master.nextDue;
    const WORD used = tmpl::UsedChannels(family, module);
    for (int k = 0; k < outputs; ++k) {
        const Line line = LineOf(link.Port_Mask, tmpl::ChannelOfConnection(used, k));
        // An off line, or a channel beyond the ports, gives 0 V; an on line gives 5 V.
        tmpl::FillBlock(*blocks[k], times, line.port && InputWordBit(master, line) ? 5.0f : 0.0f);
        Host.NewReleaseOutputBlock(module->outputConnector[k], __FILE__, __LINE__);
    }
    // Only this instance's ports are cleared, so another input instance's ports stay fresh.
    master.freshPorts &= ~link.Port_Mask;
}

// An output instance sets the lines of its ports from its inputs' newest samples.
void OutputPorts(const tmpl::FamilyDesc& family, ModuleRecord* module, Runtime& master) {
    const Link& link = LinkOf(module);
    // Only channels with a new sample set a bit. The others keep their last value in the output
    // word.
    for (int j = 0; j < module->inputCount && j < tmpl::kMaxChannels; ++j) {
        const Line line = LineOf(link.Port_Mask, tmpl::HardwareChannel(family, module, j));
        float value = 0;
        if (!line.port || line.port->outputBit < 0 || !tmpl::NewestInputSample(module, j, value))
            continue;
        // Example: a sample of 2.0 turns the line on, and 1.0 turns it off.
        SetOutputWordBit(master, line, value > 1.5f);
        // The instance's whole port mask is reported, so any new sample makes the master's next
        // write ready.
        master.reportedPorts |= link.Port_Mask;
    }
}

int Process(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    // An instance without a master does nothing and reports success.
    ModuleRecord* master = tmpl::FindMaster(family, module);
    if (!master)
        return 1;
    // The master drives the bus only on its ScanList turn. It runs before the lines are moved, so
    // a read that just finished is handed on in the same call.
    if (master == module && ScanListCurrent(tmpl::View(family, module).Port.Port_Number) == module)
        HardwareCycle(family, module);
    Runtime& shared = tmpl::RuntimeOf<Runtime>(master);
    if (LinkOf(module).IsInput)
        InputPorts(family, module, shared);
    else
        OutputPorts(family, module, shared);
    return 1;
}

// ---- settings dialog ----

constexpr int IDC_PORTS = 1304, IDC_MASTER_NAME = 1305, IDC_LINE = 1306;

// The bar shows exactly the instance's lines. Example: A and B give 16 buttons, CL alone gives 4.
int BarButtons(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    return ChannelsOf(LinkOf(module).Port_Mask);
}

// Builds a text such as "Port A + B". Even all five names, "Port DI + A + B + CL + CH", fit in 40
// characters. The master's name comes from the current module.
void ShowPortsAndMaster(const tmpl::FamilyDesc& family, HWND dialog, void* work) {
    char text[40] = "";
    for (const Port& port : kPorts)
        if (LinkOf(work).Port_Mask & port.bit)
            std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text),
                          text[0] ? " + %s" : "Port %s", port.name);
    SetDlgItemText(dialog, IDC_PORTS, text);
    const ModuleRecord* module = *HostVars.CurrentModulePtr;
    if (const ModuleRecord* master = module ? tmpl::FindMaster(family, module) : nullptr)
        SetDlgItemText(dialog, IDC_MASTER_NAME, NameText(master).data());
}

void ShowLine(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
    const Line line = LineOf(LinkOf(work).Port_Mask, channel);
    char text[64] = "- - -";
    if (line.port && line.port->pin)
        std::snprintf(text, sizeof text, "Port %s, Line %d (SCSI-II Pin %d)", line.port->name,
                      line.line, line.port->pin + line.line);
    else if (line.port)
        std::snprintf(text, sizeof text, "Port %s, Line %d", line.port->name, line.line);
    SetDlgItemText(dialog, IDC_LINE, text);
}

// ---- the type ----

constexpr int kLockedWhileRunning[] = {IDC_MEASUREMENT};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2096_MODULE", nullptr, "KR2096_IN", nullptr, 2096},
    {BRAND_XX05, "O2096_MODULE", "O2096-00", "TVL2096_IN", "TVL-2096", 2096},
};

constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc f = digital::InputFamily();
    f.restartNote = "Restart 2096";
    // Sixteen channels in the bar, while BarButtons gives each instance its own count.
    f.channels = 16;
    f.modelNumber = 2096;
    // Accepts reported model numbers that end in 96, such as 2096.
    f.modelRule = {.modulus = 100, .remainder = 96};
    f.modelTexts = tmpl::kTextsWithChecksumHint;
    f.layout = tmpl::LayoutOf<Settings>();
    f.fieldTable = kFieldTable.data();
    // Reserves 96 bytes of run-time record per instance.
    f.runtimeSize = kRuntimeSize;
    f.exchangesNames = false;
    f.answer172 = 0;
    f.shared = &kLink;
    f.dialogName = "DLG_KR2096";
    f.hardwareControls = kLockedWhileRunning;
    f.helpId = 1175;
    f.channelBar = tmpl::ChannelBar::MaskFromOff;
    f.okNeedsChannel = true;
    f.menuCommand = 2975;
    f.nameId = 1122;
    f.iconBitmap = "KR2096_ICO";
    f.brands = kBrands;
    f.registrationHelpId = 1140;
    // WithSharedModuleSteps joins the template's shared-module steps to these hooks.
    f.hooks = tmpl::WithSharedModuleSteps({.checkSettings = CheckLink,
                                           .beforeCreate = CreateInstance,
                                           .configure = SetDirections,
                                           .addRequests = AddRequests,
                                           .process = Process,
                                           .dialogInit = ShowPortsAndMaster,
                                           .showChannel = ShowLine,
                                           .barButtons = BarButtons,
                                           .instanceKind = KindOfInstance});
    return f;
}
// Built at compile time. The forward declaration and the entry points refer to this object.
constexpr tmpl::FamilyDesc kKr2096 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2096, kKr2096)
