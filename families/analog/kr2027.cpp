// kr2027: one hardware module with an analog input of selectable range, two
// digital outputs, and a digital input with an event counter, placed as up to
// three worksheet modules, one per function.
#include "families/analog/function_module.h"
#include "families/template/dialog_session.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "families/template/shared_module.h"
#include "framework/scanlist.h"
#include "host/hostapi.h"
#include "platform/dialog.h"

#include <array>
#include <cstdio>

namespace {

#pragma pack(push, 1)
// Packed tail after the standard fields. It links an instance to its master and records which
// function it carries; the asserts below pin each field's offset.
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
// The tail starts at 1576, right after the standard fields. Any change to Link fails the build
// rather than shifting stored settings.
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

using functions::kAnalogIn;
using functions::kCounterIn;
using functions::kDigitalOut;
// Task codes kept in the shared task list. TASK_COUNTER and TASK_DINPUT reach the pattern through
// kCycle; RequestOf and Ready handle only the analog and output tasks.
enum Task : int32_t { TASK_AINPUT = 1, TASK_DOUTPUT = 3, TASK_COUNTER = 4, TASK_DINPUT = 5 };

// Each instance's record; the master's is the one all of them work on.
struct Runtime : functions::FunctionRuntime {
    // Written by the analog read request that AddRequests registers; only the master's copy is
    // used.
    float analog;
    BYTE output;     // the two outputs to write
    BYTE lastOutput; // the outputs last asked to be written
    // Start at -1 in Configure and hold a scan-list handle once AddRequests succeeds.
    int32_t analogHandle, outputHandle;
    int32_t outputOwed; // the outputs are written once after the start, changed or not
    // Experiment time that must pass before ProcessOutputPort takes new output bits. It is 0 at
    // start and advances one block duration per check.
    double outputCheck;
    functions::OutputWrite outputWrite;
};
// Room the host gives each instance's run-time record; the assert keeps Runtime within it.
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

constexpr int kHelpId = 1111;

// Names and units by function; the analog instance starts at the first range.
void SetDefaults(const tmpl::FamilyDesc& family, void* settings) {
    Settings& s = tmpl::SettingsOf<Settings>(settings);
    functions::DefaultNames(family, settings);
    // Only the analog instance has a range, so the other functions keep whatever Range already
    // holds.
    if (s.FamilyTail.Module_Type == kAnalogIn)
        s.FamilyTail.Range = 0;
}

// ---- start ----
// Once per experiment, with the master's port and address: the range of the
// instance that holds the analog input, and the shared record made new.
int Configure(const tmpl::StartContext& start) {
    // Runs with the master only. The range comes from whichever instance holds the analog input;
    // with no such instance, no type is read or written.
    ModuleRecord* master = start.module;
    const int address = Own(master).Module_Address;
    if (const ModuleRecord* analog = functions::InstanceWith(start.family, master, kAnalogIn)) {
        const int range = LinkOf(analog).Range;
        char buffer[40];
        tmpl::FormatCommand(buffer, "$%02X2", address);
        if (!tmpl::ProcessCommand(start.family, master, buffer, '!', start.checksum, 0))
            return 0;
        // Range 0..5 is sent as type code 8..13; for example, Range 3 writes 0x0B. The baud index
        // plus 3 and the 0x40 flag match kBaudCodeOffset and kChecksumFormat in input_type.h.
        if (tmpl::ReplyByteAt(buffer, 3) != range + 8) {
            tmpl::FormatCommand(buffer, "%%%02X%02X%02X%02X%02X", address, address, range + 8,
                                Own(master).Port.Baud_Rate + 3, start.checksum ? 0x40 : 0);
            if (!tmpl::ProcessCommand(start.family, master, buffer, '!', start.checksum, 7000))
                return 0;
        }
    }
    Runtime& shared = Rt(master);
    // Reached only after the type is settled. A failed command returns before this, leaving the
    // shared record as it was.
    shared.cycle.Clear();
    shared.analogHandle = shared.outputHandle = -1;
    shared.outputCheck = 0;
    // Forces one output write after the start, even when the outputs equal their old value.
    shared.outputOwed = 1;
    return 1;
}

// The instance's own requests on the shared record, by its function.
int AddRequests(const tmpl::StartContext& start) {
    // The instance registers its request on the master's record with the master's port and
    // address, so the single bus cycle serves every function.
    Runtime& shared = Rt(start.master);
    const tmpl::StandardView bus = tmpl::View(start.family, start.master);
    const int com = bus.Port.Port_Number;
    const int address = bus.Module_Address();
    switch (LinkOf(start.module).Module_Type) {
    case kAnalogIn:
        // A negative handle means the request was not added, and the instance then reports 0.
        shared.analogHandle = ScanAddReadAi(com, address, -1, &shared.analog, start.checksum);
        return shared.analogHandle >= 0;
    case kDigitalOut:
        shared.outputHandle = ScanAddWriteDo0xKr2027(com, address, &shared.output, start.checksum);
        return shared.outputHandle >= 0;
    default:
        // The digital input/counter function goes to the pattern's shared input requests, using
        // this family's event read.
        return functions::AddInputRequests(start, shared.cycle, ScanAddReadEventKr2027);
    }
}

// ---- the bus cycle of the hardware module ----
double Now() {
    // The current experiment time, used to pace the output checks.
    return Host.CurrentExperimentTime(1);
}

// The pattern's bus cycle asks here for the request handle of one of its tasks, or for kNotDue
// when nothing is to be sent now.
int RequestOf(ModuleRecord* master, int32_t task) {
    Runtime& rt = Rt(master);
    switch (task) {
    case TASK_AINPUT:
        // The analog read goes out only when AnalogDue reports the period's reading due. Otherwise
        // the task is dropped, and ProcessAnalogPort queues it again.
        return functions::AnalogDue(rt.cycle, rt, Own(master).Port.Port_Number)
                   ? rt.analogHandle
                   : functions::kNotDue;
    case TASK_DOUTPUT:
        tmpl::Trace("ProcessHardwareIO: SS_IDLE->TASK_DOUTPUT\n");
        // Records the output byte this write begins with, so that Ready can see a change made
        // while the reply was awaited.
        return rt.outputWrite.Begin(rt.output, rt.outputHandle);
    default:
        return functions::kNotDue;
    }
}

// An analog reply marks the reading fresh for ProcessAnalogPort. An output task is done only when
// the outputs still equal the value written; otherwise it stays for another write. Every other
// task is done on its reply.
bool Ready(ModuleRecord* master, int32_t task) {
    Runtime& rt = Rt(master);
    if (task == TASK_AINPUT)
        rt.cycle.analogFresh = 1;
    return task != TASK_DOUTPUT || rt.outputWrite.Done(rt.output);
}

void ProcessAnalogPort(const tmpl::FamilyDesc&, ModuleRecord* module,
                       functions::FunctionRuntime& base) {
    auto& shared = static_cast<Runtime&>(base);
    // A fresh reading is used once. The flag is cleared before the block check, so a reading that
    // finds blocks missing is dropped, not kept for later.
    if (shared.cycle.analogFresh) {
        shared.cycle.analogFresh = 0;
        if (!functions::AllBlocksThere(module))
            return; // this reading is not delivered
        // Every output of the module gets the same single reading, stamped with the period's due
        // time.
        for (int k = 0; k < module->outputCount && k < tmpl::kMaxChannels; ++k)
            functions::Fill(module, k, shared.cycle.analogDue, shared.analog);
    }
    // Queued on every call, so the analog task comes back after each reading.
    tmpl::QueueTask(shared.cycle.tasks, TASK_AINPUT);
}

void ProcessOutputPort(const tmpl::FamilyDesc& family, ModuleRecord* module,
                       functions::FunctionRuntime& base) {
    auto& shared = static_cast<Runtime&>(base);
    // An input without a new block keeps its output as it was.
    unsigned word = shared.output;
    bool any = false;
    // Each input with a new sample sets or clears the bit of its hardware channel, where above 1.5
    // means on. Example: 2.0 on channel 1 turns 0x01 into 0x03.
    for (int i = 0; i < module->inputCount && i < tmpl::kMaxChannels; ++i) {
        float value = 0;
        if (!tmpl::NewestInputSample(module, i, value))
            continue;
        const int bit = tmpl::HardwareChannel(family, module, i);
        if (bit < 0)
            continue;
        word = value > 1.5f ? word | (1u << bit) : word & ~(1u << bit);
        any = true;
    }
    // With no new sample, nothing is queued and the check time does not move.
    if (!any)
        return;
    const double now = Now();
    char line[80];
    std::snprintf(line, sizeof line, "DO Timecheck: Next=%6.3f, Current=%6.3f\n",
                  shared.outputCheck, now);
    tmpl::Trace(line);
    // New bits are taken at most once per check time. Until it has passed, the changed bits wait
    // for a later call.
    if (!(shared.outputCheck < now))
        return;
    std::snprintf(line, sizeof line, "DO-ValueCheck: Current=0x%2X, Last=0x%2X\n", shared.output,
                  shared.lastOutput);
    tmpl::Trace(line);
    tmpl::Trace("Next is less than Current\n");
    // Only the two low bits are outputs, so higher channel bits are dropped.
    const BYTE bits = static_cast<BYTE>(word & 3u);
    // A write is queued only on a change, or once after the start. lastOutput follows the value
    // queued, for the trace.
    if (shared.outputOwed || shared.output != bits) {
        tmpl::Trace("NewValueFound\n");
        shared.output = bits;
        shared.outputOwed = 0;
        tmpl::QueueTask(shared.cycle.tasks, TASK_DOUTPUT);
        shared.lastOutput = shared.output;
    }
    // Advances by a fixed step rather than from now, so after a late call the following calls
    // catch up one block at a time.
    shared.outputCheck += shared.blockDuration;
}

// The counter and input task codes, the hooks above, and traced set, so the pattern writes trace
// lines of its steps.
constexpr functions::BusCycle kCycle{TASK_COUNTER,      TASK_DINPUT,       RequestOf, Ready,
                                     ProcessAnalogPort, ProcessOutputPort, true};
// The function field, the port dialog with its controls from 1330, and one settings dialog per
// function in kAnalogIn, kDigitalOut, kCounterIn order.
constexpr functions::Functions kFunctions{TMPL_LIST_FIELD(Settings, FamilyTail.Module_Type),
                                          {"DLG_PORT_2027", 1330, kHelpId},
                                          {"DLG_KR2027I", "DLG_KR2027DO", "DLG_KR2027C"},
                                          &kCycle};

// ---- actions ----
bool IsCounterInstance(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM) {
    // Offers the reset-counter action only on the instance that carries the counter.
    return LinkOf(module).Module_Type == kCounterIn;
}
constexpr tmpl::ActionRow kActions[] = {
    {13, "KR2027_RESET_COUNTER", 1330, functions::kResetCounter, IsCounterInstance},
};

// ---- dialog ----
constexpr int IDC_RANGE = 1054;
constexpr int IDC_MODULE_LABEL = 1305;
// Codes here are the stored Range 0..5, not module codes; Configure adds 8. With unitChannels 1,
// the unit goes to the single channel.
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
constexpr int kHardwareControls[] = {IDC_MEASUREMENT, IDC_RANGE};

void DialogInit(const tmpl::FamilyDesc&, HWND dialog, void*) {
    // Shows the name of the instance being edited; with no current module, the label is left as it
    // is.
    if (const ModuleRecord* module = tmpl::dialog::CurrentModule())
        SetDlgItemText(dialog, IDC_MODULE_LABEL, module->name);
}

// Points the pattern's shared-module logic at the Link fields for the master flag, direction, port
// mask, master id and assignment, with the two messages it shows.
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

// Starts from the pattern's base and sets this family's own fields at compile time. The model rule
// matches numbers whose remainder by 100 is 27, such as 5027.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc family = functions::BaseFamily();
    family.restartNote = "Restart 5027";
    family.modelNumber = 2027;
    family.modelRule = {.modulus = 100, .remainder = 27};
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = kRuntimeSize;
    family.actions = functions::ResetCounterActions(kActions);
    family.shared = &kLink;
    family.dialogName = "DLG_KR2027I";
    family.hardwareControls = kHardwareControls;
    family.lists = kLists;
    family.helpId = kHelpId;
    family.menuCommand = 2989;
    family.nameId = 1161;
    family.iconBitmap = "KR2027_ICO";
    family.brands = kBrands;
    // functions::Hooks adds the pattern's beforeCreate, checkSettings, process, dialog and kind
    // hooks to these family hooks.
    family.hooks = functions::Hooks({.setDefaults = SetDefaults,
                                     .configure = Configure,
                                     .addRequests = AddRequests,
                                     .dialogInit = DialogInit});
    // The pattern's hooks read kFunctions through family.data for the function field, the dialogs
    // and the bus cycle.
    family.data = &kFunctions;
    return family;
}
constexpr tmpl::FamilyDesc kKr2027 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2027, kKr2027)
