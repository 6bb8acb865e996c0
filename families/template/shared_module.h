// One hardware module split over several worksheet modules of a family: the
// first one created is its master, which alone stands in the ScanList, holds
// the port, address and measurement settings that count, and runs the bus
// cycle; the others are its slaves, linked to it by a shared MasterID. The
// family keeps its instances in a table of its own and numbers its hardware
// modules from 100.
//
// A family on this pattern points FamilyDesc::shared at its link fields and
// takes these steps as its hooks (WithSharedModuleSteps adds all but the first):
//   .beforeCreate = (SharedTableRoom, its port dialog, then) JoinSharedModule,
//   .afterCreate = EnterSharedModule, .beforeLoad = SharedTableRoom,
//   .afterLoad = RejoinSharedModule, .afterDelete = LeaveSharedModule,
//   .listed = IsSharedMaster, .timeBaseOf = MastersTimeBase,
//   .masterOf = FindMaster (a slave starts, talks to the module and shows its
//   dialog through its master; whichever of them starts first in an
//   experiment sets the hardware module up).
#pragma once

#include "families/template/family.h"

#include <span>

namespace tmpl {

// What a new master takes over from the deleted one, besides the link.
enum class HandOver {
    PortAddressMeasure, // Module_Address, the port block and the measurement block
    MeasureOnly,        // the measurement block; it keeps its own port and address
};

// What a slave's dialog shows in its locked port and address lists.
enum class SlaveLists {
    Masters,    // the master's port and address
    Empty,      // neither
    OwnAddress, // no port; its own address, which it keeps when it becomes master
};

// Where a family's record keeps the link (int32 fields, TMPL_LIST_FIELD),
// the texts of its table's refusals, and what the master role passes on with.
struct SharedModule {
    FieldRef isMaster;
    FieldRef isInput;
    FieldRef portMask;      // the function or port bits of this worksheet module
    FieldRef masterId;      // shared by all worksheet modules of one hardware module
    FieldRef configInput;   // master: the bits of the input modules; slave: its own or 0
    FieldRef portAssigned;  // master: the bits taken by any module of the hardware module
    const char* tableFull;  // "Max. number of 2027 modules supported by the driver reached"
    const char* notInTable; // "Deleting 2027 module"
    HandOver handOver = HandOver::PortAddressMeasure;
    SlaveLists slaveLists = SlaveLists::Masters;
};

inline constexpr int kSharedInstances = 32;
inline constexpr int kFirstMasterId = 100;

// The family's instances in creation or load order.
std::span<ModuleRecord* const> SharedInstances(const FamilyDesc& family);
// The module itself when it is a master, else the master of its hardware module, or null.
ModuleRecord* FindMaster(const FamilyDesc& family, const ModuleRecord* module);
// A link field of a module.
int32_t& SharedField(const FieldRef& field, const ModuleRecord* module);

// Whether the table has room for one more module; when not, the family's
// refusal is shown under the module's name.
int SharedTableRoom(const FamilyDesc& family, ModuleRecord* module);
// Links a new worksheet module in its own record: to a new hardware module
// (master null), or to the hardware module of `master`, taking `bits`. 0 when
// the table is full. Neither the table nor the master changes before the
// create has succeeded (EnterSharedModule).
int JoinSharedModule(const FamilyDesc& family, ModuleRecord* module, ModuleRecord* master,
                     int32_t bits, bool isInput);
// The hooks of the pattern. EnterSharedModule, once every step of the create
// succeeded: the module enters the table, its master takes its bits.
// RejoinSharedModule, once every step of the load succeeded: it enters the
// table and the numbering goes on above its MasterID.
int EnterSharedModule(const FamilyDesc& family, ModuleRecord* module);
int RejoinSharedModule(const FamilyDesc& family, ModuleRecord* module);
void LeaveSharedModule(const FamilyDesc& family, ModuleRecord* module);
// A module whose create or load the family refused never entered the table:
// the delete a host may still send it has nothing to undo, and says nothing.
void NoteRefusedSharedModule(const FamilyDesc& family, const ModuleRecord* module);
bool IsSharedMaster(const FamilyDesc& family, const ModuleRecord* module);
const MeasureParams* MastersTimeBase(const FamilyDesc& family, ModuleRecord* module);

// The run-time record of the module's master, which all worksheet modules of
// the hardware module work on; null without a master.
template <class R> R* MastersRuntime(const FamilyDesc& family, const ModuleRecord* module) {
    ModuleRecord* master = FindMaster(family, module);
    return master ? &RuntimeOf<R>(master) : nullptr;
}

// The bus tasks the worksheet modules ask the master for, in the order asked,
// each once, ended by 0 (a list in the master's run-time record with room for
// every code of the family and the end).
void QueueTask(std::span<int32_t> tasks, int32_t code); // dropped when there or full
void TaskDone(std::span<int32_t> tasks, int32_t code);  // the later ones move up
int32_t CurrentTask(std::span<const int32_t> tasks);    // the first, or 0
void ClearTaskList(std::span<int32_t> tasks);

// A family's own hooks with the pattern's steps added: its beforeCreate runs
// its port dialog and JoinSharedModule; an afterLoad of its own runs
// RejoinSharedModule itself.
constexpr FamilyHooks WithSharedModuleSteps(FamilyHooks hooks) {
    hooks.beforeLoad = SharedTableRoom;
    hooks.afterCreate = EnterSharedModule;
    if (!hooks.afterLoad)
        hooks.afterLoad = RejoinSharedModule;
    hooks.afterDelete = LeaveSharedModule;
    hooks.listed = IsSharedMaster;
    hooks.timeBaseOf = MastersTimeBase;
    hooks.masterOf = FindMaster;
    return hooks;
}

// Forgets every instance and starts numbering at 100 again (the library's load).
void ResetSharedModules(const FamilyDesc& family);

} // namespace tmpl
