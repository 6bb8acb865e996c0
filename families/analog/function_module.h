// The analog modules placed as one worksheet module per function (kr2027,
// kr2085): the analog input, the digital outputs, and the digital input with
// its event counter. The first instance created is the master: it alone
// stands in the ScanList and runs the hardware module's bus cycle, a list of
// tasks the instances ask for; every instance moves its values between its
// blocks and the master's run-time record, which they share.
#pragma once

#include "families/template/family.h"
#include "families/template/shared_module.h"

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

// The channel buttons of an instance's dialog by its function bits.
int BarButtons(int32_t portMask);

// The digital input and counter instance's requests by its mask (bit 0 the
// input, bit 1 the counter), and the counter cleared.
using ReadCounter = int (*)(int com, int address, WORD* data, BOOL checksum);
int AddInputRequests(const tmpl::StartContext& start, CycleState& shared, ReadCounter read);

// The codes of a family's tasks and what its cycle does for its own ones.
inline constexpr int kNotDue = INT_MIN;
struct BusCycle {
    int32_t taskAnalog, taskCounter, taskInput;
    // The request of one of the family's tasks, or kNotDue when it has
    // nothing to send now (the task goes; its instance asks again).
    int (*request)(ModuleRecord* master, int32_t task);
    // The reply of the family's task came: true when the task is done.
    bool (*ready)(ModuleRecord* master, int32_t task);
    bool traced = false; // writes trace lines of its steps
};
// The master's turn: its tasks in order until one waits for the bus.
void ProcessHardwareIO(const tmpl::FamilyDesc& family, ModuleRecord* master, CycleState& rt,
                       const BusCycle& cycle);
// The analog reading is due: the period's first request of the task.
bool AnalogDue(CycleState& rt, const tmpl::BasicRuntime& basic);

// Every sample of output `output`'s block the one value, stamped `due`.
bool Fill(ModuleRecord* module, int output, double due, float value);
bool AllBlocksThere(ModuleRecord* module);

// The digital input and counter instance: the period's readings into its
// blocks once both came, and the reads asked again.
void ProcessInputPort(const tmpl::FamilyDesc& family, ModuleRecord* module, CycleState& shared,
                      const BusCycle& cycle);

} // namespace functions
