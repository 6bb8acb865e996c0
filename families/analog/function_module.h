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
// SharedTableRoom, the port dialog, then JoinSharedModule with the chosen
// function: the function, or -1 when the create is refused or cancelled.
int JoinByFunction(const tmpl::FamilyDesc& family, ModuleRecord* module, const PortDialog& dialog);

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
    int32_t started, required; // the input and counter reads begun this period, and wanted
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

// Where a family on this pattern keeps an instance's function, its port
// dialog and its settings dialogs.
struct Functions {
    const tmpl::FamilyDesc* family;
    tmpl::FieldRef moduleType;
    PortDialog portDialog;
    std::array<const char*, 3> dialogs; // by function
};
int32_t FunctionOf(const Functions& f, const ModuleRecord* module);
// The instance of the master's hardware module that has `function`, or null.
const ModuleRecord* InstanceWith(const Functions& f, const ModuleRecord* master, int32_t function);
// The default names and units by function: "AI n" / "DO n" in volts, or the
// input "DI" and the counter "Counter".
void DefaultNames(const Functions& f, void* settings);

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
    void (*analogPort)(ModuleRecord* module, FunctionRuntime& shared);
    void (*outputPort)(ModuleRecord* module, FunctionRuntime& shared);
    bool traced = false; // writes trace lines of its steps
};
// The host's process call: the master's turn, then the instance's values.
int ProcessModule(const Functions& f, ModuleRecord* module, const BusCycle& cycle);
// The analog reading is due: the period's first request of the task.
bool AnalogDue(CycleState& rt, const tmpl::BasicRuntime& basic);

// Every sample of output `output`'s block the one value, stamped `due`.
bool Fill(ModuleRecord* module, int output, double due, float value);
bool AllBlocksThere(ModuleRecord* module);

// The reset-counter action: sent as "@AACE".
inline constexpr int kResetCounter = 13;
void SendResetCounter(const tmpl::FamilyDesc& family, ModuleRecord* module, int code);

// The channel buttons of an instance's dialog by its function bits.
int BarButtons(int32_t portMask);

// A family's hooks on this pattern, for its Functions `F`.
int BeforeCreate(const Functions& f, ModuleRecord* module);
int AfterLoad(const Functions& f, ModuleRecord* module);
template <const Functions& F> struct Steps {
    // The port dialog links the new module to a new hardware module or to a
    // chosen one's; it enters the instance table once the create succeeded.
    static int BeforeCreate(const tmpl::FamilyDesc&, ModuleRecord* module) {
        return functions::BeforeCreate(F, module);
    }
    static int AfterLoad(const tmpl::FamilyDesc&, ModuleRecord* module) {
        return functions::AfterLoad(F, module);
    }
    static tmpl::FamilyKind KindOf(const tmpl::FamilyDesc& family, const ModuleRecord* module) {
        return tmpl::SharedField(family.shared->isInput, module) ? tmpl::FamilyKind::Input
                                                                 : tmpl::FamilyKind::Output;
    }
    static const char* CheckSettings(const tmpl::FamilyDesc&, const void* settings) {
        const int32_t function = tmpl::FieldAt(F.moduleType, const_cast<void*>(settings));
        return function < kAnalogIn || function > kCounterIn ? "Module_Type" : nullptr;
    }
    static const char* DialogOf(const tmpl::FamilyDesc&, const ModuleRecord* module) {
        const int32_t function = FunctionOf(F, module);
        return function >= kAnalogIn && function <= kCounterIn ? F.dialogs[function] : nullptr;
    }
    static int ButtonsOf(const tmpl::FamilyDesc& family, const ModuleRecord* module) {
        return BarButtons(tmpl::SharedField(family.shared->portMask, module));
    }
    // The ring the master's cycle empties, whichever instance the action came to.
    static tmpl::ActionRing* MastersRing(ModuleRecord* module) {
        auto* shared = tmpl::MastersRuntime<FunctionRuntime>(*F.family, module);
        return shared ? &shared->cycle.actions : nullptr;
    }
    static bool Offered(const tmpl::FamilyDesc&, const ModuleRecord* module, WPARAM index) {
        return FunctionOf(F, module) == kCounterIn && index < 2;
    }
    // The family's own hooks with the pattern's.
    static constexpr tmpl::FamilyHooks Hooks(tmpl::FamilyHooks hooks) {
        hooks.beforeCreate = BeforeCreate;
        hooks.afterLoad = AfterLoad;
        hooks.checkSettings = CheckSettings;
        hooks.dialogResource = DialogOf;
        hooks.barButtons = ButtonsOf;
        hooks.instanceKind = KindOf;
        return tmpl::WithSharedModuleSteps(hooks);
    }
};

} // namespace functions
