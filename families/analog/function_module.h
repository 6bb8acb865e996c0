// The analog modules placed as one worksheet module per function (kr2027,
// kr2085): the analog input, the digital outputs, and the digital input with
// its event counter. The first instance created is the master: it alone
// stands in the ScanList and runs the hardware module's bus cycle, a list of
// tasks the instances ask for; every instance moves its values between its
// blocks and the master's run-time record, which they share.
#pragma once

#include "families/template/family.h"
#include "families/template/shared_module.h"

#include <array>
#include <climits>

namespace functions {

enum Function : int32_t { kAnalogIn = 0, kDigitalOut = 1, kCounterIn = 2 };

// The port dialog: the radios "New Hardware Module" and "Same as Module", the
// list of the masters with a free function, and the three function radios,
// at consecutive control ids from `firstControl`.
struct PortDialog {
    const char* resource;
    int firstControl;
    int helpId;
};

// The part of the shared run-time record that the bus cycle and the digital
// input and counter instance work on.
inline constexpr int kMaxTasks = 6;
struct CycleState {
    WORD counter;
    BYTE inputs[2]; // the input read: byte 0 the input, byte 1 the outputs
    int32_t counterHandle, inputHandle;
    tmpl::ActionRing actions;
    int32_t tasks[kMaxTasks + 1];
    int32_t analogFresh, counterFresh, inputFresh;
    int32_t pending, required; // the input and counter reads of this period to come, and wanted
    double analogDue, ioDue;

    // Made new at the hardware module's set-up in each experiment.
    void Clear();
    std::span<int32_t> Tasks() { return tasks; }
};

// Every instance's run-time record starts so; the master's is the one all
// of them work on.
struct FunctionRuntime : tmpl::BasicRuntime {
    CycleState cycle;
};

// The digital input and counter instance's requests by its mask (bit 0 the
// input, bit 1 the counter), and the counter cleared.
using ReadCounter = int (*)(int com, int address, WORD* data, BOOL checksum);
int AddInputRequests(const tmpl::StartContext& start, CycleState& shared, ReadCounter read);

// The codes of a family's tasks and what its cycle does for its own ones.
inline constexpr int kNotDue = INT_MIN;
struct BusCycle {
    int32_t taskCounter, taskInput;
    // The request of one of the family's tasks, or kNotDue when it has
    // nothing to send now (the task goes; its instance asks again).
    int (*request)(ModuleRecord* master, int32_t task);
    // The reply of the family's task came: true when the task is done.
    bool (*ready)(ModuleRecord* master, int32_t task);
    // Each call: the analog instance's and the output instance's values
    // between its blocks and the shared record.
    void (*analogPort)(const tmpl::FamilyDesc& family, ModuleRecord* module,
                       FunctionRuntime& shared);
    void (*outputPort)(const tmpl::FamilyDesc& family, ModuleRecord* module,
                       FunctionRuntime& shared);
    bool traced = false; // writes trace lines of its steps
};

// What a family on this pattern keeps as its FamilyDesc::data: where an
// instance's function lies, its port dialog, its settings dialogs and its
// bus cycle.
struct Functions {
    tmpl::FieldRef moduleType;
    PortDialog portDialog;
    std::array<const char*, 3> dialogs; // by function
    const BusCycle* cycle;
};
int32_t FunctionOf(const tmpl::FamilyDesc& family, const ModuleRecord* module);
// The instance of the master's hardware module that has `function`, or null.
const ModuleRecord* InstanceWith(const tmpl::FamilyDesc& family, const ModuleRecord* master,
                                 int32_t function);
// The default names and units by function: "AI n" / "DO n" in volts, or the
// input "DI" and the counter "Counter".
void DefaultNames(const tmpl::FamilyDesc& family, void* settings);

// An output write under way keeps the value it began with: a change that
// came while it waited for its reply is written after it, as the task then
// stays (the task list holds each task once).
struct OutputWrite {
    BYTE begun;
    int Begin(BYTE value, int handle) {
        begun = value;
        return handle;
    }
    bool Done(BYTE value) const { return value == begun; }
};

// The analog reading is due: the period's first request of the task. `com`
// is the master's port, which a note of blocks left out names.
bool AnalogDue(CycleState& rt, const tmpl::BasicRuntime& basic, int com);

// Every sample of output `output`'s block the one value, stamped `due`.
bool Fill(ModuleRecord* module, int output, double due, float value);
bool AllBlocksThere(ModuleRecord* module);

// The reset-counter action (13), sent as "@AACE", waits in the master's ring.
inline constexpr int kResetCounter = 13;

// The pattern's steps, with the family's Functions.
int BeforeCreate(const tmpl::FamilyDesc& family, ModuleRecord* module);
tmpl::FamilyKind KindOf(const tmpl::FamilyDesc& family, const ModuleRecord* module);
tmpl::Refusal CheckSettings(const tmpl::FamilyDesc& family, const void* settings);
const char* DialogOf(const tmpl::FamilyDesc& family, const ModuleRecord* module);
int ButtonsOf(const tmpl::FamilyDesc& family, const ModuleRecord* module);
// The host's process call: the master's turn, then the instance's values.
int ProcessModule(const tmpl::FamilyDesc& family, ModuleRecord* module);
tmpl::ActionRing* MastersRing(const tmpl::FamilyDesc& family, ModuleRecord* module);
bool Offered(const tmpl::FamilyDesc& family, const ModuleRecord* module, WPARAM index);
void SendResetCounter(const tmpl::FamilyDesc& family, ModuleRecord* module, int code);

// What the families on this pattern share in their description; each sets
// its own fields, data and hooks on it (the pattern's hooks stay).
constexpr tmpl::FamilyDesc BaseFamily() {
    return tmpl::FamilyDesc{
        .restartNote = nullptr,
        .kind = tmpl::FamilyKind::Input,
        .channels = 16,
        .modelNumber = 0,
        .acceptedModels = {},
        .noAnswer = tmpl::NoAnswer::Stop,
        .modelTexts = tmpl::kTextsWithChecksumHint,
        .stopOnWrongModel = false,
        .layout = {},
        .fieldTable = nullptr,
        .defaultChannelName = "AI %d",
        .defaultUnit = "V",
        .exchangesNames = false,
        .answer172 = 0,
        .dialogName = nullptr,
        .hardwareControls = {},
        .helpId = 0,
        .channelBar = tmpl::ChannelBar::MaskFromOff,
        .okNeedsChannel = true,
        .menuCommand = 0,
        .nameId = 0,
        .iconBitmap = nullptr,
        .brands = {},
        .registrationHelpId = 1140,
        .hooks = {},
    };
}
constexpr tmpl::Actions ResetCounterActions(std::span<const tmpl::ActionRow> rows) {
    return {.rows = rows,
            .ring = MastersRing,
            .send = SendResetCounter,
            .offered = Offered,
            .keptForNextRun = false};
}
// The family's own hooks with the pattern's.
constexpr tmpl::FamilyHooks Hooks(tmpl::FamilyHooks hooks) {
    hooks.beforeCreate = BeforeCreate;
    hooks.checkSettings = CheckSettings;
    hooks.process = ProcessModule;
    hooks.dialogResource = DialogOf;
    hooks.barButtons = ButtonsOf;
    hooks.instanceKind = KindOf;
    return tmpl::WithSharedModuleSteps(hooks);
}

} // namespace functions
