// kr2085: a bridge measurement module with two selectable inputs, a bridge
// excitation voltage, four digital outputs and a digital input with an event
// counter, placed as up to three worksheet modules, one per function. The
// excitation is a number or a host global variable, written whenever the
// value to apply changes.
#include "families/analog/function_module.h"
#include "families/template/dialog_session.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "families/template/shared_module.h"
#include "framework/scanlist.h"
#include "host/hostapi.h"
#include "host/numtext.h"
#include "platform/dialog.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

#pragma pack(push, 1)
// The packed family tail that each instance's settings end with. Fields tied into kLink (IsMaster,
// IsInput, Port_Mask, MasterID, ConfigInput, PortAssigned) are handled by the shared-module code.
// The rest are set by SetDefaults and the dialog, and read at start and in the bus cycle.
struct Link {
    BOOL IsMaster;
    int32_t
        Module_Type;   // 0 analog input with excitation, 1 digital output, 2 digital input/counter
    int32_t Port_Mask; // 1, 2 or 4
    BOOL IsInput;
    int32_t MasterID;
    int32_t InputHardwareChannel; // shown and stored only
    float Excitation;             // V, when no variable gives it
    short ExcitationVariable;     // the host global variable that gives it; 0 none
    short unusedAfterVariable;
    int32_t Range; // the module's type code
    int32_t ConfigInput;
    int32_t PortAssigned;
    int32_t unusedAtEnd;
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields, tmpl::NoFieldsAfterMask, Link>;

// Lists each tail field with its type name, leaving out the two unused ints. Only listed fields
// get an offset that the asserts can check.
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>(
    {}, {},
    std::array{
        TMPL_TAIL_FIELD(Settings, IsMaster, "BOOL"), TMPL_TAIL_FIELD(Settings, Module_Type, "int"),
        TMPL_TAIL_FIELD(Settings, Port_Mask, "int"), TMPL_TAIL_FIELD(Settings, IsInput, "BOOL"),
        TMPL_TAIL_FIELD(Settings, MasterID, "int"),
        TMPL_TAIL_FIELD(Settings, InputHardwareChannel, "int"),
        TMPL_TAIL_FIELD(Settings, Excitation, "float"),
        TMPL_TAIL_FIELD(Settings, ExcitationVariable, "short"),
        TMPL_TAIL_FIELD(Settings, Range, "int"), TMPL_TAIL_FIELD(Settings, ConfigInput, "int"),
        TMPL_TAIL_FIELD(Settings, PortAssigned, "int")});
// Pins the settings size and every field offset at compile time, so a change to Link's members,
// widths or order fails to build instead of moving fields.
static_assert(sizeof(Settings) == 1624);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {392, 396, 432, 488, 1512}));
static_assert(tmpl::FieldOffset(kFieldTable, "IsMaster") == 1576);
static_assert(tmpl::FieldOffset(kFieldTable, "Module_Type") == 1580);
static_assert(tmpl::FieldOffset(kFieldTable, "Port_Mask") == 1584);
static_assert(tmpl::FieldOffset(kFieldTable, "IsInput") == 1588);
static_assert(tmpl::FieldOffset(kFieldTable, "MasterID") == 1592);
static_assert(tmpl::FieldOffset(kFieldTable, "InputHardwareChannel") == 1596);
static_assert(tmpl::FieldOffset(kFieldTable, "Excitation") == 1600);
static_assert(tmpl::FieldOffset(kFieldTable, "ExcitationVariable") == 1604);
static_assert(tmpl::FieldOffset(kFieldTable, "Range") == 1608);
static_assert(tmpl::FieldOffset(kFieldTable, "ConfigInput") == 1612);
static_assert(tmpl::FieldOffset(kFieldTable, "PortAssigned") == 1616);

using functions::kAnalogIn;
using functions::kCounterIn;
using functions::kDigitalOut;
// Codes queued into cycle.tasks by the two Process functions and dispatched by RequestOf and
// Ready. The counter and digital-input codes are handed to kCycle and fall to RequestOf's default
// branch.
enum Task : int32_t {
    TASK_AINPUT = 1,
    TASK_EXCITATION = 2,
    TASK_DOUTPUT = 3,
    TASK_DOUTPUT_HIGH = 4,
    TASK_COUNTER = 5,
    TASK_DINPUT = 6,
};
// Sizes analog and readHandles, and bounds the mask bits that AddAnalogRequests walks.
constexpr int kInputs = 2;

// Each instance's record; the master's is the one all of them work on.
struct Runtime : functions::FunctionRuntime {
    float analog[kInputs];          // by read, in channel order
    int32_t readHandles[kInputs];   // one per selected input
    int32_t reads;                  // selected inputs read each period
    int32_t cursor;                 // the read under way
    float lastExcitation;           // as last sent to the module
    int32_t excitationPending;      // a write begun and not yet confirmed
    const ModuleRecord* analogHost; // the instance that holds the analog input and excitation
    BYTE outputs[2];                // outputs 0 and 1, outputs 2 and 3
    int32_t excitationHandle, highHandle, lowHandle;
    // Bit 0 stands for the low pair and bit 1 for the high pair. Configure sets both bits so each
    // pair is written on its first new block even when its bits are still zero.
    int32_t outputsOwed; // per pair: written once after the start, changed or not
    functions::OutputWrite outputWrites[2];
};
// Room the family gives each instance for its runtime; the assert keeps Runtime inside it.
constexpr int kRuntimeSize = 280;
static_assert(sizeof(Runtime) <= kRuntimeSize);
// Each output's record: the frame's value and request handle, and an int
// the host keeps room for.
constexpr int kChannelRuntimeSize = 12;
static_assert(tmpl::kChannelRuntimeSize <= kChannelRuntimeSize);

// Typed views of a module's settings block, its Link tail and its runtime block.
Settings& Own(const ModuleRecord* module) {
    return tmpl::SettingsOf<Settings>(module->settings);
}
Link& LinkOf(const ModuleRecord* module) {
    return Own(module).FamilyTail;
}
Runtime& Rt(const ModuleRecord* module) {
    return tmpl::RuntimeOf<Runtime>(module);
}

constexpr int kHelpId = 1116;

constexpr int kDefaultRange = 5; // +/- 2.5 V

// Default names are set for every instance. Only the analog instance also gets input 1, 0 V
// excitation and range code 5; the other types keep their values.
void SetDefaults(const tmpl::FamilyDesc& family, void* settings) {
    Settings& s = tmpl::SettingsOf<Settings>(settings);
    Link& link = s.FamilyTail;
    functions::DefaultNames(family, settings);
    if (link.Module_Type == kAnalogIn) {
        link.InputHardwareChannel = 0;
        link.Excitation = 0.0f;
        link.Range = kDefaultRange;
    }
}

// ---- the excitation ----
constexpr double kMaxExcitation = 10.0;

// Holds the voltage to 0–10 V. For example, 12.3 gives 10 and -1 gives 0.
float LimitedExcitation(double volts) {
    return static_cast<float>(std::clamp(volts, 0.0, kMaxExcitation));
}
// The voltage to apply: the global variable's value when one is named (the
// number while the host does not know it), else the number.
float ExcitationOf(const Link& analog) {
    // Read as double because GlVar_Get fills a double. The clamp applies to a variable's value as
    // well, so a variable at 15 applies 10 V.
    double volts = analog.Excitation;
    if (analog.ExcitationVariable != 0)
        Host.GlVar_Get(static_cast<WORD>(analog.ExcitationVariable), &volts);
    return LimitedExcitation(volts);
}

// ---- start ----
// The inputs measured: input 1 alone, input 2 alone, or both.
const char* InputSelection(WORD mask) {
    // The mask is the analog instance's Channel_Mask. Any other value, such as 0, yields null, and
    // Configure then sends no selection command.
    switch (mask) {
    case 1:
        return "$%02X30";
    case 2:
        return "$%02X31";
    case 3:
        return "$%02X332";
    default:
        return nullptr;
    }
}

// Once per experiment, with the master's port and address: the range, the
// inputs and the excitation of the instance that holds the analog input, and
// the shared record made new.
int Configure(const tmpl::StartContext& start) {
    // The master's runtime is the shared record that AddRequests and the bus cycle use later.
    ModuleRecord* master = start.module;
    Runtime& shared = Rt(master);
    shared.cycle.Clear();
    shared.reads = shared.cursor = 0;
    shared.excitationPending = 0;
    shared.analogHost = nullptr;
    shared.outputs[0] = shared.outputs[1] = 0;
    shared.outputsOwed = 3;
    shared.excitationHandle = shared.highHandle = shared.lowHandle = -1;
    // With no analog instance nothing is sent and start still succeeds, with the shared record
    // already reset.
    const ModuleRecord* analog = functions::InstanceWith(start.family, master, kAnalogIn);
    if (!analog)
        return 1;
    const Link& link = LinkOf(analog);
    const int address = Own(master).Module_Address;
    // Every command goes through ProcessCommand with '!' and the start's checksum flag. A zero
    // result makes Configure return 0 at once and skip the remaining steps.
    const auto send = [&](char(&buffer)[40], int waitMs) {
        return tmpl::ProcessCommand(start.family, master, buffer, '!', start.checksum, waitMs);
    };
    char buffer[40];
    tmpl::FormatCommand(buffer, "$%02X2", address);
    if (!send(buffer, 0))
        return 0;
    // The byte at index 3 of the reply to "$%02X2" is compared with the stored range code. Only on
    // a mismatch is the longer command sent: the address twice, the range, the baud rate field
    // plus 3, and 0x40 when checksums are on, allowing 7000 ms.
    if (tmpl::ReplyByteAt(buffer, 3) != link.Range) {
        tmpl::FormatCommand(buffer, "%%%02X%02X%02X%02X%02X", address, address, link.Range,
                            Own(master).Port.Baud_Rate + 3, start.checksum ? 0x40 : 0);
        if (!send(buffer, 7000))
            return 0;
    }
    // A selection command goes out only for masks 1, 2 and 3.
    if (const char* selection = InputSelection(*tmpl::View(start.family, analog).Channel_Mask)) {
        tmpl::FormatCommand(buffer, selection, address);
        if (!send(buffer, 0))
            return 0;
    }
    const float volts = ExcitationOf(link);
    // The same excitation command is sent twice, and each send must succeed. The value is signed,
    // seven wide with three decimals, so 5 V becomes "+05.000".
    for (int twice = 0; twice < 2; ++twice) {
        tmpl::FormatCommand(buffer, "$%02X7%+07.3f", address, static_cast<double>(volts));
        if (!send(buffer, 0))
            return 0;
    }
    // Records what was sent, so ExcitationRequest writes again only when the value to apply
    // differs.
    shared.lastExcitation = volts;
    return 1;
}

// The analog instance reads each selected input; one input alone is read
// without channel digit, as the module then answers for it alone.
int AddAnalogRequests(const tmpl::StartContext& start, Runtime& shared, int com, int address) {
    // The mask of this, the analog, instance decides the reads. For example, mask 2 reads channel
    // -1 into analog[0]; mask 3 reads channel 0 into analog[0] and channel 1 into analog[1].
    const WORD mask = *tmpl::View(start.family, start.module).Channel_Mask;
    const bool alone = mask == 1 || mask == 2;
    shared.reads = shared.cursor = 0;
    for (int channel = 0; channel < kInputs; ++channel) {
        if (!(mask & (1u << channel)))
            continue;
        const int handle = ScanAddReadAi(com, address, alone ? -1 : channel,
                                         &shared.analog[shared.reads], start.checksum);
        if (handle < 0)
            return 0;
        // reads counts only the handles added so far. A failed add returns 0 with the earlier
        // handles left in place.
        shared.readHandles[shared.reads++] = handle;
    }
    // The excitation write takes its value from lastExcitation, which is why ExcitationRequest
    // updates that field before returning this handle.
    shared.excitationHandle =
        ScanAddWriteExcitation(com, address, -1, &shared.lastExcitation, start.checksum);
    // Until this is set, ExcitationRequest never reports the excitation as due.
    shared.analogHost = start.module;
    return shared.excitationHandle >= 0;
}

int AddRequests(const tmpl::StartContext& start) {
    // Every instance works on the master's runtime, port and address; only the instance's type
    // picks which requests it adds.
    Runtime& shared = Rt(start.master);
    const tmpl::StandardView bus = tmpl::View(start.family, start.master);
    const int com = bus.Port.Port_Number;
    const int address = bus.Module_Address();
    switch (LinkOf(start.module).Module_Type) {
    case kAnalogIn:
        return AddAnalogRequests(start, shared, com, address);
    case kDigitalOut:
        shared.lowHandle = ScanAddWriteDo0x(com, address, &shared.outputs[0], start.checksum);
        shared.highHandle = ScanAddWriteDo1x(com, address, &shared.outputs[1], start.checksum);
        return shared.lowHandle >= 0 && shared.highHandle >= 0;
    // Counter instances, and any type not matched above, use the shared input helper with the
    // kr2085 event read.
    default:
        return functions::AddInputRequests(start, shared.cycle, ScanAddReadEventKr2085);
    }
}

// ---- the bus cycle of the hardware module ----
int ExcitationRequest(Runtime& rt) {
    // A write not confirmed goes again as it was.
    if (!rt.excitationPending) {
        // Without an analog instance no excitation is ever written.
        if (!rt.analogHost)
            return functions::kNotDue;
        const float volts = ExcitationOf(LinkOf(rt.analogHost));
        // An exact float compare: a variable moving from 10 to 12 clamps to 10 both times, so
        // nothing is written.
        if (volts == rt.lastExcitation)
            return functions::kNotDue;
        rt.lastExcitation = volts;
        // Stays set until Ready sees TASK_EXCITATION, so an unconfirmed write is requested again
        // with the value already stored in lastExcitation.
        rt.excitationPending = 1;
    }
    return rt.excitationHandle;
}

// Turns a queued task into the request handle to run now, or into kNotDue when nothing is to be
// sent.
int RequestOf(ModuleRecord* master, int32_t task) {
    Runtime& rt = Rt(master);
    switch (task) {
    case TASK_AINPUT:
        // The period's due time counts for its first read; the others follow at once.
        if (rt.reads == 0 ||
            (rt.cursor == 0 && !functions::AnalogDue(rt.cycle, rt, Own(master).Port.Port_Number)))
            return functions::kNotDue;
        // Ready advances cursor, so reads after the first need no due check.
        return rt.readHandles[rt.cursor];
    case TASK_EXCITATION:
        return ExcitationRequest(rt);
    case TASK_DOUTPUT:
        // The pair's byte and write handle are handed to its OutputWrite, which decides the
        // result.
        return rt.outputWrites[0].Begin(rt.outputs[0], rt.lowHandle);
    case TASK_DOUTPUT_HIGH:
        return rt.outputWrites[1].Begin(rt.outputs[1], rt.highHandle);
    default:
        return functions::kNotDue;
    }
}

// Called when a task's request completes. Returning false keeps TASK_AINPUT going for the next
// read.
bool Ready(ModuleRecord* master, int32_t task) {
    Runtime& rt = Rt(master);
    if (task == TASK_EXCITATION)
        rt.excitationPending = 0;
    if (task == TASK_DOUTPUT || task == TASK_DOUTPUT_HIGH) {
        // Pair index 0 is the low pair and 1 is the high pair.
        const int pair = task == TASK_DOUTPUT_HIGH;
        return rt.outputWrites[pair].Done(rt.outputs[pair]);
    }
    if (task != TASK_AINPUT)
        return true;
    // With two reads, the first completion moves cursor to 1 and returns false. The second resets
    // cursor to 0 and marks the set fresh.
    if (++rt.cursor < rt.reads)
        return false;
    rt.cursor = 0;
    rt.cycle.analogFresh = 1;
    return true;
}

// Delivers a completed set of readings once, then queues the excitation task ahead of the analog
// reads on every call.
void ProcessAnalogPort(const tmpl::FamilyDesc&, ModuleRecord* module,
                       functions::FunctionRuntime& base) {
    auto& shared = static_cast<Runtime&>(base);
    if (shared.cycle.analogFresh) {
        shared.cycle.analogFresh = 0;
        if (!functions::AllBlocksThere(module))
            return; // this reading is not delivered
        // Bounded by both outputCount and reads; reading k, in channel order, goes to output k.
        for (int k = 0; k < module->outputCount && k < shared.reads; ++k)
            functions::Fill(module, k, shared.cycle.analogDue, shared.analog[k]);
    }
    tmpl::QueueTask(shared.cycle.tasks, TASK_EXCITATION);
    tmpl::QueueTask(shared.cycle.tasks, TASK_AINPUT);
}

// A pair whose inputs brought a new block is written when it changed (and
// once after the start); an input without a new block keeps its output.
void ProcessOutputPort(const tmpl::FamilyDesc& family, ModuleRecord* module,
                       functions::FunctionRuntime& base) {
    auto& shared = static_cast<Runtime&>(base);
    // Packs the four output bits: bits 0–1 from outputs[0] and bits 2–3 from outputs[1].
    unsigned word = shared.outputs[0] | (shared.outputs[1] << 2);
    bool pairs[2] = {false, false};
    for (int i = 0; i < module->inputCount && i < tmpl::kMaxChannels; ++i) {
        float value = 0;
        if (!tmpl::NewestInputSample(module, i, value))
            continue;
        const int bit = tmpl::HardwareChannel(family, module, i);
        if (bit < 0 || bit > 3)
            continue;
        // Above 1.5 sets the bit, so 2.0 sets it and 1.5 clears it.
        word = value > 1.5f ? word | (1u << bit) : word & ~(1u << bit);
        // Marks the pair the bit belongs to; for example, channel 3 marks pair 1.
        pairs[bit / 2] = true;
    }
    constexpr int32_t kTasks[2] = {TASK_DOUTPUT, TASK_DOUTPUT_HIGH};
    for (int pair = 0; pair < 2; ++pair) {
        const BYTE bits = static_cast<BYTE>((word >> (2 * pair)) & 3u);
        const int32_t owed = 1 << pair;
        // A pair is written only when a new block touched it and either its bits changed or its
        // first write is still owed. On the first block, bits 00 against stored 00 are still
        // written because the owed bit is set.
        if (!pairs[pair] || (shared.outputs[pair] == bits && !(shared.outputsOwed & owed)))
            continue;
        shared.outputs[pair] = bits;
        shared.outputsOwed &= ~owed;
        tmpl::QueueTask(shared.cycle.tasks, kTasks[pair]);
    }
}

constexpr functions::BusCycle kCycle{TASK_COUNTER,      TASK_DINPUT,       RequestOf, Ready,
                                     ProcessAnalogPort, ProcessOutputPort, false};
// The dialog names are listed in the order of the Module_Type codes given in Link's comment:
// analog input, digital output, counter.
constexpr functions::Functions kFunctions{TMPL_LIST_FIELD(Settings, FamilyTail.Module_Type),
                                          {"DLG_PORT_2085", 1320, kHelpId},
                                          {"DLG_KR2085I", "DLG_KR2085DO", "DLG_KR2085C"},
                                          &kCycle};

// ---- actions ----
bool ResetAccepted(const tmpl::FamilyDesc&, ModuleRecord* module, WPARAM argument) {
    // Accepts a counter reset only on the counter instance and only for an argument of 0 or 1.
    return LinkOf(module).Module_Type == kCounterIn && argument <= 1;
}
constexpr tmpl::ActionRow kActions[] = {
    {13, "KR2085_RESET_COUNTER", 1330, functions::kResetCounter, ResetAccepted},
};

// ---- dialog ----
constexpr int IDC_RANGE = 1054;
constexpr int IDC_MODULE_LABEL = 1305;
constexpr int IDC_EXCITATION = 1326;
constexpr int IDC_INPUT1 = 1327, IDC_INPUT2 = 1328;
// The code of the chosen entry is stored in Range and compared with the module's reply in
// Configure; kDefaultRange picks the "+/- 2.5 V" entry.
constexpr tmpl::ListChoice kRanges[] = {
    {0, "+/- 15 mV", "mV"},  {1, "+/- 50 mV", "mV"}, {2, "+/- 100 mV", "mV"},
    {3, "+/- 500 mV", "mV"}, {4, "+/- 1 V", "V"},    {5, "+/- 2.5 V", "V"},
    {6, "+/- 20 mA", "mA"},
};
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RANGE,
     .field = TMPL_LIST_FIELD(Settings, FamilyTail.Range),
     .choices = kRanges,
     .unitChannels = 1},
};
constexpr int kHardwareControls[] = {IDC_MEASUREMENT, IDC_RANGE, IDC_INPUT1, IDC_INPUT2};

// Dialog handlers work on a copy of the settings, through this view of its tail.
Link& WorkLink(void* work) {
    return tmpl::SettingsOf<Settings>(work).FamilyTail;
}

void DialogInit(const tmpl::FamilyDesc& family, HWND dialog, void* work) {
    // The module label shows the master's name, but only when there is a current module and its
    // master is found.
    if (const ModuleRecord* module = tmpl::dialog::CurrentModule())
        if (const ModuleRecord* master = tmpl::FindMaster(family, module))
            SetDlgItemText(dialog, IDC_MODULE_LABEL, master->name);
    // The global-variable menu is attached to the excitation field only for the analog instance.
    if (WorkLink(work).Module_Type == kAnalogIn)
        Host.SetMenuForGlobalVars(dialog, IDC_EXCITATION);
}

void ShowChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int) {
    const Link& link = WorkLink(work);
    if (link.Module_Type != kAnalogIn)
        return;
    // The & 1 keeps the choice to the two radio buttons, whatever value is stored.
    CheckRadioButton(dialog, IDC_INPUT1, IDC_INPUT2, IDC_INPUT1 + (link.InputHardwareChannel & 1));
    char text[32] = "";
    // A named variable is shown in the host's variable syntax; otherwise the number is shown with
    // three decimals.
    if (link.ExcitationVariable != 0)
        Host.GlVar_SetSyntax(text, static_cast<WORD>(link.ExcitationVariable));
    else
        FormatValue(text, link.Excitation, 3);
    SetDlgItemText(dialog, IDC_EXCITATION, text);
}

void SaveChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int) {
    Link& link = WorkLink(work);
    if (link.Module_Type != kAnalogIn)
        return;
    char text[20] = "";
    GetDlgItemText(dialog, IDC_EXCITATION, text, sizeof text);
    WORD variable = static_cast<WORD>(link.ExcitationVariable);
    // Text that names a variable stores its number and leaves Excitation as it was. Any other text
    // clears the variable and stores the clamped number, so "12" becomes 10.
    if (Host.ExpandVarNumber(text, sizeof text, &variable)) {
        link.ExcitationVariable = static_cast<short>(variable);
        return;
    }
    link.ExcitationVariable = 0;
    link.Excitation = LimitedExcitation(ParseValue(text));
}

bool DialogCommand(const tmpl::FamilyDesc&, HWND dialog, void* work, int id, int code) {
    switch (id) {
    case IDC_INPUT1:
    case IDC_INPUT2:
        if (code != BN_CLICKED)
            return false;
        // Gives input 0 or 1 from the button's offset to IDC_INPUT1.
        WorkLink(work).InputHardwareChannel = id - IDC_INPUT1;
        return true;
    case IDC_EXCITATION:
        if (code != EN_KILLFOCUS)
            return false;
        // On leaving the excitation field, the current channel is saved and shown again, so a
        // clamped number or variable syntax appears at once; only channels below 16 are handled.
        if (const unsigned channel = tmpl::CurrentChannel(); channel < 16) {
            tmpl::SaveChannelFields(dialog, channel);
            tmpl::ShowChannelFields(dialog, channel);
        }
        return true;
    default:
        return false;
    }
}

constexpr tmpl::SharedModule kLink{TMPL_LIST_FIELD(Settings, FamilyTail.IsMaster),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.IsInput),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.Port_Mask),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.MasterID),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.ConfigInput),
                                   TMPL_LIST_FIELD(Settings, FamilyTail.PortAssigned),
                                   "Max. number of 2085 modules supported by the driver reached",
                                   "Deleting 2085 module",
                                   tmpl::HandOver::PortAddressMeasure,
                                   tmpl::SlaveLists::Empty};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5085_MODULE", "S5085-00", "S5085", nullptr, 1159},
    {BRAND_QARL, "I5085_MODULE", "I5085-00", "I5085", "QARD-5085", 1159},
};

// Starts from the shared functions family and overrides the kr2085 fields. It is constexpr, so
// kKr2085 is fully built at compile time.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc family = functions::BaseFamily();
    family.restartNote = "Restart 5085";
    family.modelNumber = 2085;
    family.modelRule = {.modulus = 100, .remainder = 85};
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = kRuntimeSize;
    family.channelRuntimeSize = kChannelRuntimeSize;
    family.actions = functions::ResetCounterActions(kActions);
    family.shared = &kLink;
    family.dialogName = "DLG_KR2085I";
    family.hardwareControls = kHardwareControls;
    family.lists = kLists;
    family.helpId = kHelpId;
    family.menuCommand = 2987;
    family.nameId = 1129;
    family.iconBitmap = "KR2085_ICO";
    family.brands = kBrands;
    family.hooks = functions::Hooks({.setDefaults = SetDefaults,
                                     .configure = Configure,
                                     .addRequests = AddRequests,
                                     .dialogInit = DialogInit,
                                     .dialogCommand = DialogCommand,
                                     .showChannel = ShowChannel,
                                     .saveChannel = SaveChannel});
    family.data = &kFunctions;
    return family;
}
constexpr tmpl::FamilyDesc kKr2085 = Describe();

} // namespace

// Exports the family's entry points for kKr2085.
TMPL_ENTRY_POINTS(Kr2085, kKr2085)
