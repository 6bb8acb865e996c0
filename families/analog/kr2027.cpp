// kr2027: one hardware module with an analog input of selectable range, two
// digital outputs, and a digital input with an event counter, placed as up to
// three worksheet modules, one per function. The first one created is the
// master: it alone stands in the ScanList and runs the module's bus cycle,
// a list of tasks the instances ask for; every instance moves its values
// between its blocks and the master's run-time record, which they share.
#include "families/template/dialog_session.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "families/template/shared_module.h"
#include "framework/scanlist.h"
#include "host/hostapi.h"
#include "platform/dialog.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

#pragma pack(push, 1)
struct Link {
    BOOL IsMaster;
    int32_t Module_Type; // 0 analog input, 1 digital output, 2 digital input/counter
    int32_t Port_Mask;   // 1, 2 or 4
    BOOL IsInput;
    int32_t MasterID;
    float Excitation;         // stored only
    short ExcitationVariable; // stored only
    short unusedAfterVariable;
    int32_t Range; // 0..5, module type code Range + 8
    int32_t ConfigInput;
    int32_t PortAssigned;
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields, tmpl::NoFieldsAfterMask, Link>;

constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>(
    {}, {},
    std::array{
        TMPL_TAIL_FIELD(Settings, IsMaster, "BOOL"), TMPL_TAIL_FIELD(Settings, Module_Type, "int"),
        TMPL_TAIL_FIELD(Settings, Port_Mask, "int"), TMPL_TAIL_FIELD(Settings, IsInput, "BOOL"),
        TMPL_TAIL_FIELD(Settings, MasterID, "int"), TMPL_TAIL_FIELD(Settings, Excitation, "float"),
        TMPL_TAIL_FIELD(Settings, ExcitationVariable, "short"),
        TMPL_TAIL_FIELD(Settings, Range, "int"), TMPL_TAIL_FIELD(Settings, ConfigInput, "int"),
        TMPL_TAIL_FIELD(Settings, PortAssigned, "int")});
static_assert(sizeof(Settings) == 1616);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {392, 396, 432, 488, 1512}));
static_assert(tmpl::FieldOffset(kFieldTable, "IsMaster") == 1576);
static_assert(tmpl::FieldOffset(kFieldTable, "Module_Type") == 1580);
static_assert(tmpl::FieldOffset(kFieldTable, "Port_Mask") == 1584);
static_assert(tmpl::FieldOffset(kFieldTable, "IsInput") == 1588);
static_assert(tmpl::FieldOffset(kFieldTable, "MasterID") == 1592);
static_assert(tmpl::FieldOffset(kFieldTable, "Excitation") == 1596);
static_assert(tmpl::FieldOffset(kFieldTable, "ExcitationVariable") == 1600);
static_assert(tmpl::FieldOffset(kFieldTable, "Range") == 1604);
static_assert(tmpl::FieldOffset(kFieldTable, "ConfigInput") == 1608);
static_assert(tmpl::FieldOffset(kFieldTable, "PortAssigned") == 1612);

enum ModuleType { kAnalogIn = 0, kDigitalOut = 1, kCounterIn = 2 };
enum Task : int32_t { TASK_AINPUT = 1, TASK_DOUTPUT = 3, TASK_COUNTER = 4, TASK_DINPUT = 5 };
constexpr int kTaskCodes = 4;

// Each instance's record; the master's is the one all of them work on.
struct Runtime : tmpl::BasicRuntime {
    float analog;
    BYTE output;     // the two outputs to write
    BYTE lastOutput; // the outputs last asked to be written
    WORD counter;
    BYTE inputs[2]; // the input read: byte 0 the input, byte 1 the outputs
    int32_t analogHandle, outputHandle, counterHandle, inputHandle;
    tmpl::ActionRing actions;
    int32_t written; // outputs of the counter instance filled this period
    int32_t tasks[kTaskCodes + 1];
    int32_t analogFresh, counterFresh, inputFresh;
    int32_t started, required;
    int32_t outputOwed; // the outputs are written once after the start, changed or not
    double analogDue, ioDue, outputCheck;
};
constexpr int kRuntimeSize = 272;
static_assert(sizeof(Runtime) <= kRuntimeSize);

Settings& Own(const ModuleRecord* module) {
    return tmpl::SettingsOf<Settings>(module->settings);
}
Link& LinkOf(const ModuleRecord* module) {
    return Own(module).FamilyTail;
}
Runtime& Rt(const ModuleRecord* module) {
    return tmpl::RuntimeOf<Runtime>(module);
}

extern const tmpl::FamilyDesc kKr2027;
constexpr int kNotDue = INT_MIN;

// The record the instances of the hardware module share; null without a master.
Runtime* Shared(const ModuleRecord* module) {
    return tmpl::MastersRuntime<Runtime>(kKr2027, module);
}
std::span<int32_t> Tasks(Runtime& shared) {
    return shared.tasks;
}

// ---- the port dialog ----
constexpr int IDC_NEW = 1330, IDC_EXISTING = 1331, IDC_MASTERS = 1332;
constexpr int IDC_ANALOG = 1333, IDC_OUTPUT = 1334, IDC_COUNTER = 1335;
constexpr int kHelpId = 1111;
constexpr int kAllFunctions = 7;

struct PortChoice {
    int master = -1; // index in the instance table, -1 new, -2 cancelled
    int32_t bit = 0;
    int32_t type = 0;
    bool isInput = true;
} choice;

std::vector<ModuleRecord*> MastersWithRoom() {
    std::vector<ModuleRecord*> masters;
    for (ModuleRecord* m : tmpl::SharedInstances(kKr2027))
        if (LinkOf(m).IsMaster && LinkOf(m).PortAssigned < kAllFunctions)
            masters.push_back(m);
    return masters;
}
int IndexOf(const ModuleRecord* module) {
    const auto all = tmpl::SharedInstances(kKr2027);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == module)
            return static_cast<int>(i);
    return -1;
}

void Choose(HWND dialog, int id) {
    CheckRadioButton(dialog, IDC_ANALOG, IDC_COUNTER, id);
    choice.type = id - IDC_ANALOG;
    choice.bit = 1 << choice.type;
    choice.isInput = choice.type != kDigitalOut;
}

// The first free function of the chosen hardware module is preselected.
void UpdatePortChoices(HWND dialog) {
    const auto all = tmpl::SharedInstances(kKr2027);
    const int32_t taken = choice.master >= 0 && choice.master < static_cast<int>(all.size())
                              ? LinkOf(all[static_cast<size_t>(choice.master)]).PortAssigned
                              : 0;
    for (int id : {IDC_ANALOG, IDC_OUTPUT, IDC_COUNTER})
        EnableWindow(GetDlgItem(dialog, id), TRUE);
    Choose(dialog, IDC_ANALOG);
    if (taken & 1) {
        EnableWindow(GetDlgItem(dialog, IDC_ANALOG), FALSE);
        Choose(dialog, IDC_OUTPUT);
    }
    if (taken & 2) {
        EnableWindow(GetDlgItem(dialog, IDC_OUTPUT), FALSE);
        if (taken & 1)
            Choose(dialog, IDC_COUNTER);
    }
    if (taken & 4)
        EnableWindow(GetDlgItem(dialog, IDC_COUNTER), FALSE);
}

void ListNoMaster(HWND dialog) {
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("- - -"));
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDC_MASTERS), FALSE);
}
// The masters with a free function; false when there is none.
bool ListMasters(HWND dialog) {
    const auto masters = MastersWithRoom();
    if (masters.empty())
        return false;
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_RESETCONTENT, 0, 0);
    for (ModuleRecord* m : masters)
        SendDlgItemMessage(dialog, IDC_MASTERS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m->name));
    SendDlgItemMessage(dialog, IDC_MASTERS, CB_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDC_MASTERS), TRUE);
    choice.master = IndexOf(masters.front());
    CheckRadioButton(dialog, IDC_NEW, IDC_EXISTING, IDC_EXISTING);
    return true;
}

BOOL PortDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        choice = {};
        if (!ListMasters(dialog)) {
            ListNoMaster(dialog);
            CheckRadioButton(dialog, IDC_NEW, IDC_EXISTING, IDC_NEW);
            EnableWindow(GetDlgItem(dialog, IDC_EXISTING), FALSE);
        }
        UpdatePortChoices(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case IDC_NEW:
        if (choice.master >= 0) {
            choice.master = -1;
            ListNoMaster(dialog);
        }
        UpdatePortChoices(dialog);
        return TRUE;
    case IDC_EXISTING:
        if (choice.master < 0)
            ListMasters(dialog);
        UpdatePortChoices(dialog);
        return TRUE;
    case IDC_MASTERS:
        if (code == CBN_SELCHANGE) {
            char name[sizeof(ModuleRecord::name)] = "";
            const LRESULT at = SendDlgItemMessage(dialog, IDC_MASTERS, CB_GETCURSEL, 0, 0);
            SendDlgItemMessage(dialog, IDC_MASTERS, CB_GETLBTEXT, static_cast<WPARAM>(at),
                               reinterpret_cast<LPARAM>(name));
            for (ModuleRecord* m : MastersWithRoom())
                if (std::strcmp(m->name, name) == 0) {
                    choice.master = IndexOf(m);
                    break;
                }
            UpdatePortChoices(dialog);
        }
        return TRUE;
    case IDC_ANALOG:
    case IDC_OUTPUT:
    case IDC_COUNTER:
        Choose(dialog, id);
        return TRUE;
    case IDOK:
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        choice.master = -2;
        EndDialog(dialog, 0);
        return TRUE;
    case IDHELP:
        ShowDriverHelp(1, kHelpId);
        return TRUE;
    default:
        return FALSE;
    }
}

// The port dialog's choice links the new module, to a new hardware module or
// to a chosen one's; it enters the instance table once the create succeeded.
int BeforeCreate(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    if (!tmpl::SharedTableRoom(family, module))
        return 0;
    DialogBox(LibraryInstance, "DLG_PORT_2027", HostWindow, PortDlgProc);
    if (choice.master < -1 || choice.bit == 0)
        return 0;
    const auto all = tmpl::SharedInstances(family);
    ModuleRecord* master = choice.master >= 0 && choice.master < static_cast<int>(all.size())
                               ? all[static_cast<size_t>(choice.master)]
                               : nullptr;
    LinkOf(module).Module_Type = choice.type;
    Rt(module).actions = tmpl::ActionRing{};
    return tmpl::JoinSharedModule(family, module, master, choice.bit, choice.isInput);
}

tmpl::FamilyKind KindByFunction(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    return LinkOf(module).IsInput ? tmpl::FamilyKind::Input : tmpl::FamilyKind::Output;
}

// Names and units by function; the analog instance starts at the first range.
void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    Settings& s = tmpl::SettingsOf<Settings>(settings);
    if (s.FamilyTail.Module_Type == kCounterIn) {
        std::snprintf(s.Channel_Name[0], sizeof s.Channel_Name[0], "DI");
        std::snprintf(s.Unit[0], sizeof s.Unit[0], "V");
        std::snprintf(s.Channel_Name[1], sizeof s.Channel_Name[1], "Counter");
        std::snprintf(s.Unit[1], sizeof s.Unit[1], "#");
        return;
    }
    const char* head = s.FamilyTail.Module_Type == kAnalogIn ? "AI" : "DO";
    for (int i = 0; i < 16; ++i) {
        std::snprintf(s.Channel_Name[i], sizeof s.Channel_Name[i], "%s %d", head, i);
        std::snprintf(s.Unit[i], sizeof s.Unit[i], "V");
        s.Copy_Channel_Name[i] = 0;
    }
    if (s.FamilyTail.Module_Type == kAnalogIn)
        s.FamilyTail.Range = 0;
}

const char* CheckSettings(const tmpl::FamilyDesc&, const void* settings) {
    const Link& link = static_cast<const Settings*>(settings)->FamilyTail;
    if (link.Module_Type < kAnalogIn || link.Module_Type > kCounterIn)
        return "Module_Type";
    return nullptr;
}

// ---- start ----
// The analog-input instance of the master's hardware module, master or slave.
const ModuleRecord* AnalogInstance(const ModuleRecord* master) {
    for (const ModuleRecord* m : tmpl::SharedInstances(kKr2027))
        if (LinkOf(m).MasterID == LinkOf(master).MasterID && LinkOf(m).Module_Type == kAnalogIn)
            return m;
    return nullptr;
}

// Once per experiment, with the master's port and address: the range of the
// instance that holds the analog input, and the shared record made new.
int Configure(const tmpl::StartContext& start) {
    ModuleRecord* master = start.module;
    const int address = Own(master).Module_Address;
    if (const ModuleRecord* analog = AnalogInstance(master)) {
        const int range = LinkOf(analog).Range;
        char buffer[40];
        tmpl::FormatCommand(buffer, "$%02X2", address);
        if (!tmpl::ProcessCommand(start.family, master, buffer, '!', start.checksum, 0))
            return 0;
        if (tmpl::ReplyByteAt(buffer, 3) != range + 8) {
            tmpl::FormatCommand(buffer, "%%%02X%02X%02X%02X%02X", address, address, range + 8,
                                Own(master).Port.Baud_Rate + 3, start.checksum ? 0x40 : 0);
            if (!tmpl::ProcessCommand(start.family, master, buffer, '!', start.checksum, 7000))
                return 0;
        }
    }
    Runtime& shared = Rt(master);
    shared.written = 0;
    shared.counter = 0;
    shared.inputs[0] = shared.inputs[1] = 0;
    shared.analogFresh = shared.counterFresh = shared.inputFresh = 0;
    shared.started = shared.required = 0;
    shared.analogHandle = shared.outputHandle = shared.counterHandle = shared.inputHandle = -1;
    shared.analogDue = shared.ioDue = shared.outputCheck = 0;
    shared.outputOwed = 1;
    shared.actions = tmpl::ActionRing{};
    tmpl::ClearTaskList(Tasks(shared));
    return 1;
}

constexpr int IDS_TOO_MANY_CHANNELS = 1179;

// The instance's own requests on the shared record, by its function.
int AddRequests(const tmpl::StartContext& start) {
    Runtime& shared = Rt(start.master);
    const tmpl::StandardView bus = tmpl::View(start.family, start.master);
    const int com = bus.Port.Port_Number;
    const int address = bus.Module_Address();
    const WORD mask = *tmpl::View(start.family, start.module).Channel_Mask;
    switch (LinkOf(start.module).Module_Type) {
    case kAnalogIn:
        shared.analogHandle = ScanAddReadAi(com, address, -1, &shared.analog, start.checksum);
        return shared.analogHandle >= 0;
    case kDigitalOut:
        shared.outputHandle = ScanAddWriteDo0xKr2027(com, address, &shared.output, start.checksum);
        return shared.outputHandle >= 0;
    default:
        break;
    }
    if (mask & 1)
        shared.inputHandle = ScanAddReadDio(com, address, shared.inputs, start.checksum);
    if (mask & 2)
        shared.counterHandle =
            ScanAddReadEventKr2027(com, address, &shared.counter, start.checksum);
    if (((mask & 1) && shared.inputHandle < 0) || ((mask & 2) && shared.counterHandle < 0)) {
        ShowWarningId(start.module->name, IDS_TOO_MANY_CHANNELS);
        return 0;
    }
    if (mask & 2) {
        char buffer[40];
        tmpl::FormatCommand(buffer, "@%02XCE", address);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
            return 0;
    }
    shared.required = mask & 3;
    return 1;
}

// ---- the bus cycle of the hardware module ----
double Now() {
    return Host.CurrentExperimentTime(1);
}

// The request of the task, or kNotDue for a read not due yet (dropped; its
// instance asks again).
int RequestOf(Runtime& rt, int32_t task) {
    switch (task) {
    case TASK_AINPUT:
        if (Now() < rt.analogDue)
            return kNotDue;
        rt.analogDue += rt.blockDuration;
        return rt.analogHandle;
    case TASK_DOUTPUT:
        tmpl::Trace("ProcessHardwareIO: SS_IDLE->TASK_DOUTPUT\n");
        return rt.outputHandle;
    case TASK_COUNTER:
    case TASK_DINPUT:
        if (Now() < rt.ioDue)
            return kNotDue;
        rt.started |= task == TASK_COUNTER ? 2 : 1;
        return task == TASK_COUNTER ? rt.counterHandle : rt.inputHandle;
    default:
        return kNotDue;
    }
}

void ProcessHardwareIO(const tmpl::FamilyDesc& family, ModuleRecord* master) {
    Runtime& rt = Rt(master);
    for (;;) {
        switch (ScanStep()) {
        case SS_IDLE: {
            tmpl::Trace("ProcessHardwareIO: SS_IDLE\n");
            const bool waited = rt.errorWait != 0;
            if (!tmpl::ErrorWaitOver(family, master)) {
                ScanListNext();
                return;
            }
            if (waited)
                rt.analogDue = Now();
            tmpl::SendQueuedActions(family, master);
            const int32_t task = tmpl::CurrentTask(Tasks(rt));
            if (task == 0) {
                ScanListNext();
                return;
            }
            const int handle = RequestOf(rt, task);
            if (handle == kNotDue) {
                tmpl::TaskDone(Tasks(rt), task);
                continue;
            }
            if (rt.required && (rt.started & rt.required) == rt.required) {
                rt.ioDue += rt.blockDuration;
                rt.started = 0;
            }
            const int begun = ScanBegin(handle, master);
            if (begun == 1)
                continue;
            if (begun < 0) {
                // A request the scheduler does not know is the module's error:
                // the task goes, and the turn with it.
                tmpl::TaskDone(Tasks(rt), task);
                ScanListNext();
            }
            return;
        }
        case SS_BUSY:
            tmpl::Trace("Proze\xDF"
                        "HardwareIO:  SS_BUSY\n");
            return;
        case SS_READY: {
            tmpl::Trace("Proze\xDF"
                        "HardwareIO:  SS_READY\n");
            ScanRelease();
            const int32_t task = tmpl::CurrentTask(Tasks(rt));
            if (task == TASK_AINPUT)
                rt.analogFresh = 1;
            else if (task == TASK_COUNTER)
                rt.counterFresh = 1;
            else if (task == TASK_DINPUT)
                rt.inputFresh = 1;
            else if (task == 0)
                HOST_INTERNAL_ERROR("Impossible case");
            tmpl::TaskDone(Tasks(rt), task);
            continue;
        }
        case SS_ERROR:
            // The task stays first and is tried again; the turn passes first.
            ScanError(&tmpl::View(family, master).Measure, &rt.errorWait, &rt.waitUntil);
            ScanListNext();
            return;
        default:
            return;
        }
    }
}

// Every sample of the block the reading, stamped `due`.
bool Fill(ModuleRecord* module, int output, double due, float value) {
    OutputConnector* connector = module->outputConnector[output];
    DataBlock* block = Host.GetCurrentOutputBlock(connector);
    if (!block)
        return false;
    tmpl::BasicRuntime stamp = tmpl::Runtime(module);
    stamp.nextDue = due;
    tmpl::FillBlock(*block, stamp, value);
    Host.NewReleaseOutputBlock(connector, __FILE__, __LINE__);
    return true;
}

bool AllBlocksThere(ModuleRecord* module) {
    for (int k = 0; k < module->outputCount && k < tmpl::kMaxChannels; ++k)
        if (!Host.GetCurrentOutputBlock(module->outputConnector[k]))
            return false;
    return true;
}

void ProcessAnalogPort(ModuleRecord* module, Runtime& shared) {
    if (shared.analogFresh) {
        shared.analogFresh = 0;
        if (!AllBlocksThere(module))
            return; // this reading is not delivered
        for (int k = 0; k < module->outputCount && k < tmpl::kMaxChannels; ++k)
            Fill(module, k, shared.analogDue, shared.analog);
    }
    tmpl::QueueTask(Tasks(shared), TASK_AINPUT);
}

void ProcessOutputPort(ModuleRecord* module, Runtime& shared) {
    // An input without a new block keeps its output as it was.
    unsigned word = shared.output;
    bool any = false;
    const WORD mask = *tmpl::View(kKr2027, module).Channel_Mask;
    for (int i = 0; i < module->inputCount && i < tmpl::kMaxChannels; ++i) {
        float value = 0;
        if (!tmpl::NewestInputSample(module, i, value))
            continue;
        const int bit = tmpl::ChannelOfConnection(mask, i);
        if (bit < 0)
            continue;
        word = value > 1.5f ? word | (1u << bit) : word & ~(1u << bit);
        any = true;
    }
    if (!any)
        return;
    const double now = Now();
    char line[80];
    std::snprintf(line, sizeof line, "DO Timecheck: Next=%6.3f, Current=%6.3f\n",
                  shared.outputCheck, now);
    tmpl::Trace(line);
    if (!(shared.outputCheck < now))
        return;
    std::snprintf(line, sizeof line, "DO-ValueCheck: Current=0x%2X, Last=0x%2X\n", shared.output,
                  shared.lastOutput);
    tmpl::Trace(line);
    tmpl::Trace("Next is less than Current\n");
    const BYTE bits = static_cast<BYTE>(word & 3u);
    if (shared.outputOwed || shared.output != bits) {
        tmpl::Trace("NewValueFound\n");
        shared.output = bits;
        shared.outputOwed = 0;
        tmpl::QueueTask(Tasks(shared), TASK_DOUTPUT);
        shared.lastOutput = shared.output;
    }
    shared.outputCheck += shared.blockDuration;
}

void ProcessInputPort(ModuleRecord* module, Runtime& shared) {
    const WORD mask = *tmpl::View(kKr2027, module).Channel_Mask & 3u;
    // Both readings of the period are taken together, or neither.
    bool waiting = false;
    if ((mask & 1) && !shared.inputFresh) {
        tmpl::QueueTask(Tasks(shared), TASK_DINPUT);
        waiting = true;
    }
    if ((mask & 2) && !shared.counterFresh) {
        tmpl::QueueTask(Tasks(shared), TASK_COUNTER);
        waiting = true;
    }
    if (waiting)
        return;
    shared.inputFresh = shared.counterFresh = 0;
    if (!AllBlocksThere(module))
        return;
    int k = 0;
    if ((mask & 1) && k < module->outputCount)
        Fill(module, k++, shared.ioDue, shared.inputs[0] & 1 ? 5.0f : 0.0f);
    if ((mask & 2) && k < module->outputCount)
        Fill(module, k++, shared.ioDue, shared.counter);
    shared.written = 0;
    if (mask & 1)
        tmpl::QueueTask(Tasks(shared), TASK_DINPUT);
    if (mask & 2)
        tmpl::QueueTask(Tasks(shared), TASK_COUNTER);
}

int ProcessModule(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    Runtime* shared = Shared(module);
    if (!shared)
        return 1;
    if (LinkOf(module).IsMaster && ScanListCurrent() == module)
        ProcessHardwareIO(family, module);
    switch (LinkOf(module).Module_Type) {
    case kAnalogIn:
        ProcessAnalogPort(module, *shared);
        break;
    case kDigitalOut:
        ProcessOutputPort(module, *shared);
        break;
    case kCounterIn:
        ProcessInputPort(module, *shared);
        break;
    default:
        HOST_INTERNAL_ERROR("Impossible case");
        break;
    }
    return 1;
}

// ---- actions ----
constexpr int kResetCounter = 13;
bool IsCounterInstance(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM) {
    return LinkOf(module).Module_Type == kCounterIn;
}
bool Offered(const tmpl::FamilyDesc&, const ModuleRecord* module, WPARAM index) {
    return LinkOf(module).Module_Type == kCounterIn && index < 2;
}
// The ring the master's cycle empties, whichever instance the action came to.
tmpl::ActionRing* MastersRing(ModuleRecord* module) {
    Runtime* shared = Shared(module);
    return shared ? &shared->actions : nullptr;
}
void SendAction(const tmpl::FamilyDesc& family, ModuleRecord* module, int code) {
    if (code != kResetCounter)
        return;
    char command[40];
    std::snprintf(command, sizeof command, "@%02XCE", Own(module).Module_Address);
    tmpl::SendActionCommand(family, module, command);
}
constexpr tmpl::ActionRow kActions[] = {
    {13, "KR2027_RESET_COUNTER", 1330, kResetCounter, IsCounterInstance},
};

// ---- dialog ----
constexpr int IDC_RANGE = 1054;
constexpr int IDC_MODULE_LABEL = 1305;
constexpr tmpl::ListChoice kRanges[] = {
    {0, "+/- 10 V", "V"},    {1, "+/- 5 V", "V"},     {2, "+/- 1 V", "V"},
    {3, "+/- 500 mV", "mV"}, {4, "+/- 150 mV", "mV"}, {5, "+/- 20 mA", "mA"},
};
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RANGE,
     .field = TMPL_LIST_FIELD(Settings, FamilyTail.Range),
     .choices = kRanges,
     .unitChannels = 1},
};
constexpr int kHardwareControls[] = {IDC_RANGE};

const char* DialogOf(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    switch (LinkOf(module).Module_Type) {
    case kAnalogIn:
        return "DLG_KR2027I";
    case kDigitalOut:
        return "DLG_KR2027DO";
    case kCounterIn:
        return "DLG_KR2027C";
    default:
        return nullptr;
    }
}
int ButtonsOf(const tmpl::FamilyDesc&, const ModuleRecord* module) {
    constexpr int kPerFunction[] = {4, 8, 8, 4, 4};
    int buttons = 0;
    for (int bit = 0; bit < 5; ++bit)
        if (LinkOf(module).Port_Mask & (1 << bit))
            buttons += kPerFunction[bit];
    return buttons;
}
void DialogInit(const tmpl::FamilyDesc&, HWND dialog, void*) {
    if (const ModuleRecord* module = tmpl::dialog::CurrentModule())
        SetDlgItemText(dialog, IDC_MODULE_LABEL, module->name);
}

constexpr tmpl::SharedModule kLink{TMPL_LIST_FIELD(Settings, FamilyTail.IsMaster),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.IsInput),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.Port_Mask),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.MasterID),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.ConfigInput),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.PortAssigned),
                                   "Max. number of 2027 modules supported by the driver reached",
                                   "Deleting 2027 module"};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_QARL, "I5027_MODULE", "I5027-00", "I5027I_IN", "QARD-5027", 1162},
};

extern const tmpl::FamilyDesc kKr2027{
    .restartNote = "Restart 5027",
    .kind = tmpl::FamilyKind::Input,
    .channels = 16,
    .modelNumber = 2027,
    .acceptedModels = {},
    .modelRule = {.modulus = 100, .remainder = 27},
    .noAnswer = tmpl::NoAnswer::Stop,
    .modelTexts = tmpl::kTextsWithChecksumHint,
    .stopOnWrongModel = false,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .runtimeSize = kRuntimeSize,
    .defaultChannelName = "AI %d",
    .defaultUnit = "V",
    .exchangesNames = false,
    .answer172 = 0,
    .actions = {.rows = kActions, .ring = MastersRing, .send = SendAction, .offered = Offered},
    .shared = &kLink,
    .dialogName = "DLG_KR2027I",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = kHelpId,
    .channelBar = tmpl::ChannelBar::MaskFromOff,
    .okNeedsChannel = true,
    .menuCommand = 2989,
    .nameId = 1161,
    .iconBitmap = "KR2027_ICO",
    .brands = kBrands,
    .registrationHelpId = 1140,
    .hooks = {.setDefaults = SetDefaults,
              .checkSettings = CheckSettings,
              .beforeCreate = BeforeCreate,
              .beforeLoad = tmpl::SharedTableRoom,
              .afterCreate = tmpl::EnterSharedModule,
              .afterLoad = tmpl::RejoinSharedModule,
              .afterDelete = tmpl::LeaveSharedModule,
              .listed = tmpl::IsSharedMaster,
              .timeBaseOf = tmpl::MastersTimeBase,
              .configure = Configure,
              .addRequests = AddRequests,
              .process = ProcessModule,
              .dialogInit = DialogInit,
              .dialogResource = DialogOf,
              .barButtons = ButtonsOf,
              .instanceKind = KindByFunction,
              .masterOf = tmpl::FindMaster},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2027, kKr2027)
