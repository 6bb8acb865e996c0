/*
 * Lets one hardware module serve as up to three modules, one for each function: analog in, digital
 * out and counter in. At create, a port dialog joins the new module either to a new hardware
 * module or to an existing one with a function still free. The master instance's turn on the bus
 * runs ProcessHardwareIO over a task list held in the master's CycleState, which every instance
 * shares. Each instance's ProcessModule then handles its own function. The digital input and
 * counter reads of one period are paired through the pending, required and fresh fields, so that
 * both readings come from the same period.
 */
#include "families/analog/function_module.h"

#include "families/template/services.h"
#include "framework/scanlist.h"
#include "host/hostapi.h"
#include "platform/dialog.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace functions {
namespace {

// ---- the port dialog ----
struct PortChoice {
    // File-wide dialog state: JoinByFunction sets it before DialogBox, and PortDlgProc reads and
    // changes it.
    const tmpl::FamilyDesc* family = nullptr;
    const PortDialog* dialog = nullptr;
    // The index is into SharedInstances' full table, not into the combo list.
    int master = -1; // index in the instance table, -1 new, -2 cancelled
    int function = kAnalogIn;
} choice;

// The dialog's controls are consecutive from firstControl: new radio, existing radio, masters
// list, then one radio per function in function order.
int Id(int offset) {
    return choice.dialog->firstControl + offset;
}
int NewRadio() {
    return Id(0);
}
int ExistingRadio() {
    return Id(1);
}
int MastersList() {
    return Id(2);
}
int FunctionRadio(int function) {
    return Id(3 + function);
}

int32_t Taken(const ModuleRecord* module) {
    return tmpl::SharedField(choice.family->shared->portAssigned, module);
}

std::vector<ModuleRecord*> MastersWithRoom() {
    // Taken bits 1, 2 and 4 mark analog in, digital out and counter in. A master whose bits add up
    // to 7 has no free function and is left out.
    constexpr int32_t kAllFunctions = 7;
    std::vector<ModuleRecord*> masters;
    for (ModuleRecord* m : tmpl::SharedInstances(*choice.family))
        if (tmpl::IsSharedMaster(*choice.family, m) && Taken(m) < kAllFunctions)
            masters.push_back(m);
    return masters;
}
int IndexOf(const ModuleRecord* module) {
    const auto all = tmpl::SharedInstances(*choice.family);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == module)
            return static_cast<int>(i);
    return -1;
}
ModuleRecord* ChosenMaster() {
    const auto all = tmpl::SharedInstances(*choice.family);
    // -1 (new) and -2 (cancelled) both give no master.
    return choice.master >= 0 && choice.master < static_cast<int>(all.size())
               ? all[static_cast<size_t>(choice.master)]
               : nullptr;
}

void Choose(HWND dialog, int function) {
    // The function radios form one group, so checking one clears the others.
    CheckRadioButton(dialog, FunctionRadio(kAnalogIn), FunctionRadio(kCounterIn),
                     FunctionRadio(function));
    choice.function = function;
}

// The first free function of the chosen hardware module is preselected.
void UpdatePortChoices(HWND dialog) {
    const ModuleRecord* master = ChosenMaster();
    // A new hardware module has no taken functions, so every radio stays enabled.
    const int32_t taken = master ? Taken(master) : 0;
    for (int f : {kAnalogIn, kDigitalOut, kCounterIn})
        EnableWindow(GetDlgItem(dialog, FunctionRadio(f)), TRUE);
    // Chooses the first free function in order. For example, taken 1 chooses digital out, taken 3
    // chooses counter in, and taken 2 leaves analog in.
    Choose(dialog, kAnalogIn);
    if (taken & 1) {
        EnableWindow(GetDlgItem(dialog, FunctionRadio(kAnalogIn)), FALSE);
        Choose(dialog, kDigitalOut);
    }
    if (taken & 2) {
        EnableWindow(GetDlgItem(dialog, FunctionRadio(kDigitalOut)), FALSE);
        if (taken & 1)
            Choose(dialog, kCounterIn);
    }
    if (taken & 4)
        EnableWindow(GetDlgItem(dialog, FunctionRadio(kCounterIn)), FALSE);
}

void ListNoMaster(HWND dialog) {
    // Shows a single "- - -" entry in a disabled list while no existing master applies.
    SendDlgItemMessage(dialog, MastersList(), CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, MastersList(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("- - -"));
    SendDlgItemMessage(dialog, MastersList(), CB_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(dialog, MastersList()), FALSE);
}
// The masters with a free function; false when there is none.
bool ListMasters(HWND dialog) {
    const auto masters = MastersWithRoom();
    if (masters.empty())
        return false;
    SendDlgItemMessage(dialog, MastersList(), CB_RESETCONTENT, 0, 0);
    for (ModuleRecord* m : masters)
        SendDlgItemMessage(dialog, MastersList(), CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(m->name));
    SendDlgItemMessage(dialog, MastersList(), CB_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(dialog, MastersList()), TRUE);
    // The first listed master is preselected and "existing" is checked to match.
    choice.master = IndexOf(masters.front());
    CheckRadioButton(dialog, NewRadio(), ExistingRadio(), ExistingRadio());
    return true;
}

void MasterPicked(HWND dialog) {
    // A list entry holds a module name, so it is matched back to its master by name.
    char name[sizeof(ModuleRecord::name)] = "";
    const LRESULT at = SendDlgItemMessage(dialog, MastersList(), CB_GETCURSEL, 0, 0);
    SendDlgItemMessage(dialog, MastersList(), CB_GETLBTEXT, static_cast<WPARAM>(at),
                       reinterpret_cast<LPARAM>(name));
    for (ModuleRecord* m : MastersWithRoom())
        if (std::strcmp(m->name, name) == 0) {
            choice.master = IndexOf(m);
            break;
        }
}

BOOL PortDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        if (!ListMasters(dialog)) {
            ListNoMaster(dialog);
            // With no master that has a free function, only "new" can be chosen.
            CheckRadioButton(dialog, NewRadio(), ExistingRadio(), NewRadio());
            EnableWindow(GetDlgItem(dialog, ExistingRadio()), FALSE);
        }
        UpdatePortChoices(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == NewRadio()) {
        // Choosing "new" forgets the picked master and empties the list.
        if (choice.master >= 0) {
            choice.master = -1;
            ListNoMaster(dialog);
        }
        UpdatePortChoices(dialog);
    } else if (id == ExistingRadio()) {
        // The list is built again only when no master is chosen yet.
        if (choice.master < 0)
            ListMasters(dialog);
        UpdatePortChoices(dialog);
    } else if (id == MastersList()) {
        if (code == CBN_SELCHANGE) {
            MasterPicked(dialog);
            UpdatePortChoices(dialog);
        }
    } else if (id >= FunctionRadio(kAnalogIn) && id <= FunctionRadio(kCounterIn)) {
        // The offset from the first function radio is the function value.
        Choose(dialog, id - FunctionRadio(kAnalogIn));
    } else if (id == IDOK) {
        EndDialog(dialog, 1);
    } else if (id == IDCANCEL) {
        // Cancel is told apart from "new" (-1) by -2, which JoinByFunction refuses.
        choice.master = -2;
        EndDialog(dialog, 0);
    } else if (id == IDHELP) {
        ShowDriverHelp(1, choice.dialog->helpId);
    } else {
        return FALSE;
    }
    return TRUE;
}

double Now() {
    return Host.CurrentExperimentTime(1);
}

void Trace(const BusCycle& cycle, const char* line) {
    if (cycle.traced)
        tmpl::Trace(line);
}

int32_t ReadBit(const BusCycle& cycle, int32_t task) {
    // Pending bit of a read task: 2 for the counter, 1 for the digital input, matching the mask
    // bits that `required` copies.
    return task == cycle.taskCounter ? 2 : 1;
}

// The request of the task, or kNotDue. The input and counter reads of a
// period go together: the period begins when the first of them is due, and
// each is asked until it came (a failed one again, whatever the time), so a
// count is never paired with the input of another period.
int RequestOf(ModuleRecord* master, int com, CycleState& rt, const BusCycle& cycle, int32_t task) {
    // Tasks other than the two paired reads go to the family's own request hook.
    if (task != cycle.taskCounter && task != cycle.taskInput)
        return cycle.request(master, task);
    // The time is checked only when this read is not already pending. A pending read, including a
    // failed one, is asked again at once.
    if (!(rt.pending & ReadBit(cycle, task))) {
        tmpl::SkipMissedBlocks(com, rt.ioDue, Now(), tmpl::Runtime(master));
        if (Now() < rt.ioDue)
            return kNotDue;
        // A new period starts: both required reads become pending, and the next period's due time
        // is set one block later.
        rt.pending = rt.required;
        rt.ioDue += tmpl::Runtime(master).blockDuration;
    }
    // A returned handle of -1 is the CycleState::Clear value, meaning the read was never added.
    return task == cycle.taskCounter ? rt.counterHandle : rt.inputHandle;
}

bool Ready(ModuleRecord* master, CycleState& rt, const BusCycle& cycle, int32_t task) {
    if (task != cycle.taskCounter && task != cycle.taskInput)
        return cycle.ready(master, task);
    (task == cycle.taskCounter ? rt.counterFresh : rt.inputFresh) = 1;
    rt.pending &= ~ReadBit(cycle, task);
    return true;
}

// The master's turn: its tasks in order until one waits for the bus.
void ProcessHardwareIO(const tmpl::FamilyDesc& family, ModuleRecord* master, CycleState& rt,
                       const BusCycle& cycle) {
    tmpl::BasicRuntime& basic = tmpl::Runtime(master);
    const int com = tmpl::View(family, master).Port.Port_Number;
    // Loops while a step finishes at once. It returns when the bus is busy or the turn passes to
    // the next module.
    for (;;) {
        switch (ScanStep(com)) {
        case SS_IDLE: {
            Trace(cycle, "ProcessHardwareIO: SS_IDLE\n");
            // Checked before ErrorWaitOver, which may end the wait.
            const bool waited = basic.errorWait != 0;
            if (!tmpl::ErrorWaitOver(family, master)) {
                ScanListNext(com);
                return;
            }
            // After an error wait, analog reads are due now instead of one block after their old
            // due time.
            if (waited)
                rt.analogDue = Now();
            switch (tmpl::SendQueuedActions(family, master)) {
            case tmpl::ActionProgress::UnderWay:
                // An action command now under way is followed through by the next ScanStep.
                continue; // the same call sends the command
            case tmpl::ActionProgress::HeldBack:
                // A failed action stopped the experiment or paused the module.
                ScanListNext(com);
                return;
            case tmpl::ActionProgress::Done:
                break;
            }
            const int32_t task = tmpl::CurrentTask(rt.tasks);
            // An empty task list passes the turn.
            if (task == 0) {
                ScanListNext(com);
                return;
            }
            // A snapshot, so a resting scan can tell whether the analog request moved the due time
            // forward.
            const double analogDue = rt.analogDue;
            const int handle = RequestOf(master, com, rt, cycle, task);
            if (handle == kNotDue) {
                // A read that is not due leaves the list for this turn, and the loop tries the
                // next task.
                tmpl::TaskDone(rt.tasks, task);
                continue;
            }
            const int begun = ScanBegin(handle, master);
            // A request that began goes back to ScanStep to follow its progress.
            if (begun == 1)
                continue;
            if (begun == SCAN_RESTING) {
                // Its neighbours go on. An analog read that began its period
                // leaves it due for the rest's end, the blocks it skipped
                // skipped; the input and counter reads stay pending.
                if (rt.analogDue != analogDue)
                    rt.analogDue -= basic.blockDuration;
                ScanListNext(com);
                return;
            }
            // Any other non-negative result keeps the turn and task and returns.
            if (begun < 0) {
                // A request the scheduler does not know is the module's error:
                // the task goes, and the turn with it.
                tmpl::TaskDone(rt.tasks, task);
                ScanListNext(com);
            }
            return;
        }
        case SS_BUSY:
            Trace(cycle, "Proze\xDF"
                         "HardwareIO:  SS_BUSY\n");
            return;
        case SS_READY: {
            Trace(cycle, "Proze\xDF"
                         "HardwareIO:  SS_READY\n");
            // The bus is freed before the reply's task is marked done.
            ScanRelease(com);
            const int32_t task = tmpl::CurrentTask(rt.tasks);
            if (task == 0)
                HOST_INTERNAL_ERROR("Impossible case");
            else if (Ready(master, rt, cycle, task))
                tmpl::TaskDone(rt.tasks, task);
            continue;
        }
        case SS_ERROR:
            // The task stays first and is tried again; the turn passes first.
            ScanError(com, &tmpl::View(family, master).Measure, &basic.errorWait, &basic.waitUntil);
            ScanListNext(com);
            return;
        default:
            return;
        }
    }
}

// The digital input and counter instance: the period's readings into its
// blocks once both came, and the reads asked again.
void ProcessInputPort(const tmpl::FamilyDesc& family, ModuleRecord* module, CycleState& shared,
                      const BusCycle& cycle) {
    // Only bit 0 (digital input) and bit 1 (counter) count for this instance.
    const WORD mask = *tmpl::View(family, module).Channel_Mask & 3u;
    // Both readings of the period are taken together, or neither.
    bool waiting = false;
    // A missing reading has its read queued, and the blocks wait for it.
    if ((mask & 1) && !shared.inputFresh) {
        tmpl::QueueTask(shared.tasks, cycle.taskInput);
        waiting = true;
    }
    if ((mask & 2) && !shared.counterFresh) {
        tmpl::QueueTask(shared.tasks, cycle.taskCounter);
        waiting = true;
    }
    if (waiting)
        return;
    // Flags are cleared before the block check. If blocks are missing, this period's readings are
    // dropped, and the next call queues both reads again.
    shared.inputFresh = shared.counterFresh = 0;
    if (!AllBlocksThere(module))
        return;
    int k = 0;
    // Outputs fill in order, so with only the counter chosen, the counter goes to output 0. Input
    // bit 0 becomes 5 V when set and 0 V when clear.
    if ((mask & 1) && k < module->outputCount)
        Fill(module, k++, shared.ioDue, shared.inputs[0] & 1 ? 5.0f : 0.0f);
    if ((mask & 2) && k < module->outputCount)
        Fill(module, k++, shared.ioDue, shared.counter);
    // Reads for the next period are queued only after the blocks are filled.
    if (mask & 1)
        tmpl::QueueTask(shared.tasks, cycle.taskInput);
    if (mask & 2)
        tmpl::QueueTask(shared.tasks, cycle.taskCounter);
}

// SharedTableRoom, the port dialog, then JoinSharedModule with the chosen
// function: the function, or -1 when the create is refused or cancelled.
int JoinByFunction(const tmpl::FamilyDesc& family, ModuleRecord* module, const PortDialog& dialog) {
    if (!tmpl::SharedTableRoom(family, module))
        return -1;
    // Default member values reset the master to -1 (new) and the function to analog in.
    choice = {&family, &dialog};
    DialogBox(LibraryInstance, dialog.resource, HostWindow, PortDlgProc);
    // Only -2 (cancelled) is refused; -1 joins a new hardware module.
    if (choice.master < -1)
        return -1;
    const int function = choice.function;
    // ChosenMaster gives null for a new hardware module. The function's taken bit is 1 <<
    // function, and the last argument is true for every function except digital out.
    if (!tmpl::JoinSharedModule(family, module, ChosenMaster(), 1 << function,
                                function != kDigitalOut))
        return -1;
    return function;
}

} // namespace

const Functions& FunctionsOf(const tmpl::FamilyDesc& family) {
    // `family.data` must point to this family's Functions.
    return *static_cast<const Functions*>(family.data);
}

int32_t FunctionOf(const tmpl::FamilyDesc& family, const ModuleRecord* module) {
    return tmpl::FieldAt(FunctionsOf(family).moduleType, module->settings);
}

const ModuleRecord* InstanceWith(const tmpl::FamilyDesc& family, const ModuleRecord* master,
                                 int32_t function) {
    const tmpl::FieldRef& id = family.shared->masterId;
    // The instance with the same masterId as `master` and the function asked for; null when none.
    for (const ModuleRecord* m : tmpl::SharedInstances(family))
        if (tmpl::SharedField(id, m) == tmpl::SharedField(id, master) &&
            FunctionOf(family, m) == function)
            return m;
    return nullptr;
}

void DefaultNames(const tmpl::FamilyDesc& family, void* settings) {
    const tmpl::StandardView s = tmpl::View(family.layout, settings);
    const int32_t function = tmpl::FieldAt(FunctionsOf(family).moduleType, settings);
    const auto name = [&](int k, const char* text, const char* unit) {
        std::snprintf(s.Channel_Name[static_cast<size_t>(k)],
                      sizeof s.Channel_Name[static_cast<size_t>(k)], "%s", text);
        std::snprintf(s.Unit[static_cast<size_t>(k)], sizeof s.Unit[static_cast<size_t>(k)], "%s",
                      unit);
    };
    // The counter function has exactly two channels: the digital input in V, then the count in
    // "#".
    if (function == kCounterIn) {
        name(0, "DI", "V");
        name(1, "Counter", "#");
        return;
    }
    const char* head = function == kAnalogIn ? "AI" : "DO";
    for (int k = 0; k < s.Slots(); ++k) {
        char text[24];
        // Slots are numbered from 0, for example "AI 0", "AI 1".
        std::snprintf(text, sizeof text, "%s %d", head, k);
        name(k, text, "V");
        if (s.HasCopyFlag(k))
            s.Copy_Channel_Name[static_cast<size_t>(k)] = 0;
    }
}

// The port dialog links the new module to a new hardware module or to a
// chosen one's; it enters the instance table once the create succeeded.
int BeforeCreate(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    // The action ring is emptied before the dialog, even when the create is then refused.
    tmpl::RuntimeOf<FunctionRuntime>(module).cycle.actions = tmpl::ActionRing{};
    const Functions& f = FunctionsOf(family);
    const int function = JoinByFunction(family, module, f.portDialog);
    // Returning 0 refuses the create.
    if (function < 0)
        return 0;
    tmpl::FieldAt(f.moduleType, module->settings) = function;
    return 1;
}

tmpl::FamilyKind KindOf(const tmpl::FamilyDesc& family, const ModuleRecord* module) {
    return tmpl::SharedField(family.shared->isInput, module) ? tmpl::FamilyKind::Input
                                                             : tmpl::FamilyKind::Output;
}

tmpl::Refusal CheckSettings(const tmpl::FamilyDesc& family, const void* settings) {
    // The cast is needed because FieldAt takes a writable pointer; the value is only read.
    const int32_t function =
        tmpl::FieldAt(FunctionsOf(family).moduleType, const_cast<void*>(settings));
    if (function < kAnalogIn || function > kCounterIn)
        return tmpl::OutOfRange("Module_Type", function, kAnalogIn, kCounterIn);
    return {};
}

const char* DialogOf(const tmpl::FamilyDesc& family, const ModuleRecord* module) {
    const int32_t function = FunctionOf(family, module);
    return function >= kAnalogIn && function <= kCounterIn ? FunctionsOf(family).dialogs[function]
                                                           : nullptr;
}

int ButtonsOf(const tmpl::FamilyDesc& family, const ModuleRecord* module) {
    // Buttons per portMask bit 0 to 4. For example, portMask 3 gives 4 + 8 = 12.
    constexpr int kPerFunction[] = {4, 8, 8, 4, 4};
    const int32_t portMask = tmpl::SharedField(family.shared->portMask, module);
    int buttons = 0;
    for (int bit = 0; bit < 5; ++bit)
        if (portMask & (1 << bit))
            buttons += kPerFunction[bit];
    return buttons;
}

// The ring the master's cycle empties, whichever instance the action came to.
tmpl::ActionRing* MastersRing(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    auto* shared = tmpl::MastersRuntime<FunctionRuntime>(family, module);
    // Null while no master runtime is there.
    return shared ? &shared->cycle.actions : nullptr;
}

bool Offered(const tmpl::FamilyDesc& family, const ModuleRecord* module, WPARAM index) {
    // Only the counter function offers actions, and only indices 0 and 1.
    return FunctionOf(family, module) == kCounterIn && index < 2;
}

void SendResetCounter(const tmpl::FamilyDesc& family, ModuleRecord* module, int code) {
    if (code != kResetCounter)
        return;
    char command[40];
    // "@AACE" on the module's own address is handed to SendActionCommand.
    std::snprintf(command, sizeof command, "@%02XCE", tmpl::View(family, module).Module_Address());
    tmpl::SendActionCommand(family, module, command);
}

int ProcessModule(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    auto* shared = tmpl::MastersRuntime<FunctionRuntime>(family, module);
    // Without a master runtime there is nothing to run, and the module still reports success.
    if (!shared)
        return 1;
    const BusCycle& cycle = *FunctionsOf(family).cycle;
    // Only the master drives the bus, and only while the scan list has it current. Every instance
    // then does its own function's part.
    if (tmpl::SharedField(family.shared->isMaster, module) &&
        ScanListCurrent(tmpl::View(family, module).Port.Port_Number) == module)
        ProcessHardwareIO(family, module, shared->cycle, cycle);
    switch (FunctionOf(family, module)) {
    case kAnalogIn:
        cycle.analogPort(family, module, *shared);
        break;
    case kDigitalOut:
        cycle.outputPort(family, module, *shared);
        break;
    case kCounterIn:
        ProcessInputPort(family, module, shared->cycle, cycle);
        break;
    default:
        HOST_INTERNAL_ERROR("Impossible case");
        break;
    }
    return 1;
}

void CycleState::Clear() {
    counter = 0;
    inputs[0] = inputs[1] = 0;
    // -1 marks a read that was never added, which AddInputRequests checks for.
    counterHandle = inputHandle = -1;
    actions = tmpl::ActionRing{};
    tmpl::ClearTaskList(tasks);
    analogFresh = counterFresh = inputFresh = 0;
    pending = required = 0;
    analogDue = ioDue = 0;
}

constexpr int IDS_TOO_MANY_CHANNELS = 1179;

int AddInputRequests(const tmpl::StartContext& start, CycleState& shared, ReadCounter read) {
    // The scan requests go to the master's port and address, while the mask comes from this
    // instance.
    const tmpl::StandardView bus = tmpl::View(start.family, start.master);
    const int com = bus.Port.Port_Number;
    const int address = bus.Module_Address();
    const WORD mask = *tmpl::View(start.family, start.module).Channel_Mask;
    if (mask & 1)
        shared.inputHandle = ScanAddReadDio(com, address, shared.inputs, start.checksum);
    if (mask & 2)
        shared.counterHandle = read(com, address, &shared.counter, start.checksum);
    // A negative handle means the scan list had no room, so the start is refused with a warning.
    if (((mask & 1) && shared.inputHandle < 0) || ((mask & 2) && shared.counterHandle < 0)) {
        ShowWarningId(start.module->name, IDS_TOO_MANY_CHANNELS);
        return 0;
    }
    if (mask & 2) {
        char buffer[40];
        // With a counter in use, it is reset ("@AACE") before the run so the count starts at the
        // run's start.
        tmpl::FormatCommand(buffer, "@%02XCE", address);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
            return 0;
    }
    // Sets which reads form a period from now on: for example, mask 3 pairs both, and mask 2 pairs
    // the counter only.
    shared.required = mask & 3;
    return 1;
}

bool AnalogDue(CycleState& rt, const tmpl::BasicRuntime& basic, int com) {
    // The same period rule as RequestOf, for the analog reads: missed blocks are skipped, then the
    // next due time is one block on.
    tmpl::SkipMissedBlocks(com, rt.analogDue, Now(), basic);
    if (Now() < rt.analogDue)
        return false;
    rt.analogDue += basic.blockDuration;
    return true;
}

bool Fill(ModuleRecord* module, int output, double due, float value) {
    OutputConnector* connector = module->outputConnector[output];
    DataBlock* block = Host.GetCurrentOutputBlock(connector);
    if (!block)
        return false;
    // A copy, so only the block's stamp gets `due` and the module's own runtime is left as it is.
    tmpl::BasicRuntime stamp = tmpl::Runtime(module);
    stamp.nextDue = due;
    tmpl::FillBlock(*block, stamp, value);
    Host.NewReleaseOutputBlock(connector, __FILE__, __LINE__);
    return true;
}

bool AllBlocksThere(ModuleRecord* module) {
    // Capped at kMaxChannels even when outputCount is higher.
    for (int k = 0; k < module->outputCount && k < tmpl::kMaxChannels; ++k)
        if (!Host.GetCurrentOutputBlock(module->outputConnector[k]))
            return false;
    return true;
}

} // namespace functions
