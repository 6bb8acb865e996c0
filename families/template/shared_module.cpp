// Worksheet modules sharing one hardware module: the family's instance table,
// the master's numbering, and the hand-over of the master role at delete.
#include "families/template/shared_module.h"
#include "families/template/services.h"
#include "host/hostapi.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace tmpl {

namespace {

// One family's registry: the modules in the table, those refused without a delete yet, and the id
// the next new master takes.
struct Instances {
    std::vector<ModuleRecord*> modules;
    std::set<const ModuleRecord*> refused; // a create or load said 0, no delete came yet
    int32_t nextMasterId = kFirstMasterId;
};

// One table per family descriptor, created empty on first use through the map's operator[].
Instances& InstancesOf(const FamilyDesc& family) {
    static std::map<const FamilyDesc*, Instances> tables;
    return tables[&family];
}

const SharedModule& LinkOf(const FamilyDesc& family) {
    return *family.shared;
}

// The table is full at kSharedInstances entries, and then the family's text is shown as a warning.
bool TableFull(const FamilyDesc& family, const ModuleRecord* module) {
    if (InstancesOf(family).modules.size() < kSharedInstances)
        return false;
    Host.ShowWarning(module->name, LinkOf(family).tableFull);
    return true;
}

// The master role passes to the first other module of the hardware module,
// with the settings the family's hand-over names.
void PassMasterRole(const FamilyDesc& family, ModuleRecord* master) {
    // Only a module with the same master id qualifies, and the first one in table order wins. Port
    // and address pass only for PortAddressMeasure, while the measurement always passes and is
    // registered in the scan list. If no such module exists, the hardware module is left without a
    // master.
    const SharedModule& link = LinkOf(family);
    for (ModuleRecord* other : InstancesOf(family).modules) {
        if (other == master ||
            SharedField(link.masterId, other) != SharedField(link.masterId, master))
            continue;
        SharedField(link.isMaster, other) = 1;
        SharedField(link.portAssigned, other) = SharedField(link.portAssigned, master);
        SharedField(link.configInput, other) = SharedField(link.configInput, master);
        const StandardView from = View(family, master);
        const StandardView to = View(family, other);
        if (link.handOver == HandOver::PortAddressMeasure) {
            to.Module_Address() = from.Module_Address();
            to.Port = from.Port;
        }
        to.Measure = from.Measure;
        ScanListAdd(other, &to.Measure, ScanTag(family));
        return;
    }
}

} // namespace

// A reference into the module's own settings, so writes go straight into the record.
int32_t& SharedField(const FieldRef& field, const ModuleRecord* module) {
    return FieldAt(field, module->settings);
}

std::span<ModuleRecord* const> SharedInstances(const FamilyDesc& family) {
    return InstancesOf(family).modules;
}

// The module need not be in the table itself. nullptr means that no table entry with its master id
// is flagged as master.
ModuleRecord* FindMaster(const FamilyDesc& family, const ModuleRecord* module) {
    const SharedModule& link = LinkOf(family);
    if (SharedField(link.isMaster, module))
        return const_cast<ModuleRecord*>(module);
    for (ModuleRecord* other : InstancesOf(family).modules)
        if (SharedField(link.isMaster, other) &&
            SharedField(link.masterId, other) == SharedField(link.masterId, module))
            return other;
    return nullptr;
}

// Returns 1 if there is room, else 0 after the warning.
int SharedTableRoom(const FamilyDesc& family, ModuleRecord* module) {
    return TableFull(family, module) ? 0 : 1;
}

// Only fills the shared fields: the table entry is made later by Enter or Rejoin. A new master
// takes nextMasterId without raising it. For example, with next at 3 it joins as 3, and Rejoin
// then raises next to 4.
int JoinSharedModule(const FamilyDesc& family, ModuleRecord* module, ModuleRecord* master,
                     int32_t bits, bool isInput) {
    if (TableFull(family, module))
        return 0;
    const SharedModule& link = LinkOf(family);
    SharedField(link.isInput, module) = isInput ? 1 : 0;
    SharedField(link.portMask, module) = bits;
    SharedField(link.configInput, module) = isInput ? bits : 0;
    if (!master) {
        SharedField(link.isMaster, module) = 1;
        SharedField(link.masterId, module) = InstancesOf(family).nextMasterId;
        SharedField(link.portAssigned, module) = bits;
    } else {
        SharedField(link.isMaster, module) = 0;
        SharedField(link.masterId, module) = SharedField(link.masterId, master);
    }
    return 1;
}

int EnterSharedModule(const FamilyDesc& family, ModuleRecord* module) {
    const SharedModule& link = LinkOf(family);
    // The master is looked up before the module joins the table, so a module flagged as master
    // finds itself.
    ModuleRecord* master = FindMaster(family, module);
    if (!RejoinSharedModule(family, module))
        return 0;
    if (master == module || !master)
        return 1;
    const int32_t bits = SharedField(link.portMask, module);
    // The slave's bits go into the master's assignment and are set or cleared in its input
    // configuration by direction. For example, input bits 0x0C set both fields' 0x0C on the
    // master.
    SharedField(link.portAssigned, master) |= bits;
    if (SharedField(link.isInput, module))
        SharedField(link.configInput, master) |= bits;
    else
        SharedField(link.configInput, master) &= ~bits;
    return 1;
}

int RejoinSharedModule(const FamilyDesc& family, ModuleRecord* module) {
    if (TableFull(family, module))
        return 0;
    Instances& instances = InstancesOf(family);
    instances.modules.push_back(module);
    // A module refused earlier is forgotten once it joins.
    instances.refused.erase(module);
    const int32_t id = SharedField(LinkOf(family).masterId, module);
    // Loaded ids push the counter past themselves, so a later new master cannot reuse one.
    if (id >= instances.nextMasterId)
        instances.nextMasterId = id + 1;
    return 1;
}

void LeaveSharedModule(const FamilyDesc& family, ModuleRecord* module) {
    const SharedModule& link = LinkOf(family);
    auto& modules = InstancesOf(family).modules;
    const auto entry = std::ranges::find(modules, module);
    // A module not in the table must be one noted as refused, otherwise it is an internal error.
    if (entry == modules.end()) {
        if (!InstancesOf(family).refused.erase(module))
            HOST_INTERNAL_ERROR(link.notInTable);
        return;
    }
    const int32_t bits = SharedField(link.portMask, module);
    if (!SharedField(link.isMaster, module)) {
        if (ModuleRecord* master = FindMaster(family, module)) {
            SharedField(link.portAssigned, master) &= ~bits;
            SharedField(link.configInput, master) &= ~bits;
        }
    } else {
        // The master's own bits are cleared before the hand-over, so the successor inherits only
        // the bits of the others.
        SharedField(link.portAssigned, module) &= ~bits;
        SharedField(link.configInput, module) &= ~bits;
        PassMasterRole(family, module);
    }
    modules.erase(std::ranges::find(modules, module));
}

// Only modules not in the table are noted, so a later Leave accepts them silently.
void NoteRefusedSharedModule(const FamilyDesc& family, const ModuleRecord* module) {
    if (std::ranges::find(InstancesOf(family).modules, module) == InstancesOf(family).modules.end())
        InstancesOf(family).refused.insert(module);
}

bool IsSharedMaster(const FamilyDesc& family, const ModuleRecord* module) {
    return SharedField(LinkOf(family).isMaster, module) != 0;
}

const MeasureParams* MastersTimeBase(const FamilyDesc& family, ModuleRecord* module) {
    ModuleRecord* master = FindMaster(family, module);
    if (!master) {
        Host.ShowWarning(module->name, "Slave has no master");
        return nullptr;
    }
    return &View(family, master).Measure;
}

// Codes queue up to the first 0. The last place is always kept at 0, so a list of n holds at most
// n−1 codes. Duplicates and code 0 are ignored, and a code is dropped when the list is full. For
// example, {5,7,0,0} with 9 gives {5,7,9,0}, and a further 2 is dropped.
void QueueTask(std::span<int32_t> tasks, int32_t code) {
    if (tasks.empty() || code == 0)
        return;
    // The last place keeps the end mark, whatever the record held.
    tasks.back() = 0;
    for (int32_t& task : tasks) {
        if (task == code)
            return;
        if (task == 0) {
            if (&task != &tasks.back())
                task = code;
            return;
        }
    }
}

// Codes after the one done shift down over it and the freed place is zeroed. For example,
// {5,7,9,0} with 7 done gives {5,9,0,0}, and a code not before the first 0 leaves the list as it
// is.
void TaskDone(std::span<int32_t> tasks, int32_t code) {
    const auto end = std::ranges::find(tasks, 0);
    const auto done = std::find(tasks.begin(), end, code);
    if (done == end)
        return;
    std::copy(done + 1, end, done);
    *(end - 1) = 0;
}

int32_t CurrentTask(std::span<const int32_t> tasks) {
    // The head of the list is the task under way, and 0 means none.
    return tasks.empty() ? 0 : tasks.front();
}

void ClearTaskList(std::span<int32_t> tasks) {
    std::ranges::fill(tasks, 0);
}

void ResetSharedModules(const FamilyDesc& family) {
    // Empties the table and the refused set, and restarts the ids at kFirstMasterId.
    InstancesOf(family) = Instances{};
}

} // namespace tmpl
