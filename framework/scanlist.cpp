#include "framework/scanlist.h"

#include "host/hostapi.h"

#include <algorithm>
#include <array>

namespace {

struct ScanListEntry {
    ModuleRecord* module;
    MeasureParams* params;
    int modelNumber;
    int com; // the port of its bus work, once started; 0 before
};

constexpr int kPorts = 16;

struct ScanList {
    int count = 0;
    // Per COM number: the index of the entry whose turn it is, or from which
    // the next entry on that port takes it.
    std::array<int, kPorts + 1> cursors{};
    std::array<ScanListEntry, kScanListCapacity> entries{};
};

ScanList list;

int indexOf(const ModuleRecord* module) {
    for (int i = 0; i < list.count; ++i)
        if (list.entries[static_cast<size_t>(i)].module == module)
            return i;
    return -1;
}

bool inRange(int index) {
    return index >= 0 && index < list.count;
}

bool portInRange(int com) {
    return com >= 1 && com <= kPorts;
}

// The first entry on the port at or after `from`, round the list; -1 for none.
int nextOnPort(int com, int from) {
    for (int step = 0; step < list.count; ++step) {
        const int i = (from + step) % list.count;
        if (list.entries[static_cast<size_t>(i)].com == com)
            return i;
    }
    return -1;
}

// The entry holding the port's turn, the cursor moved onto it; -1 for none.
int turnOf(int com) {
    if (!portInRange(com) || list.count == 0)
        return -1;
    int& cursor = list.cursors[static_cast<size_t>(com)];
    if (cursor >= list.count)
        cursor = 0;
    const int i = nextOnPort(com, cursor);
    if (i >= 0)
        cursor = i;
    return i;
}

} // namespace

int ScanListAdd(ModuleRecord* module, MeasureParams* params, int modelNumber) {
    // A second entry would give the module two turns per round.
    if (indexOf(module) >= 0)
        return 1;
    if (list.count >= kScanListCapacity) {
        Host.ShowWarning("Error", "Max. number of modules already reached!");
        return 0;
    }
    list.entries[static_cast<size_t>(list.count++)] = {module, params, modelNumber, 0};
    return 1;
}

int ScanListRemove(ModuleRecord* module) {
    int index = indexOf(module);
    if (index < 0)
        return 0;
    std::copy(list.entries.begin() + index + 1, list.entries.begin() + list.count,
              list.entries.begin() + index);
    --list.count;
    list.entries[static_cast<size_t>(list.count)] = {};
    // The entries behind the removed one moved down: so do the turns.
    for (int& cursor : list.cursors)
        if (index < cursor)
            --cursor;
    return 1;
}

bool ScanListContains(const ModuleRecord* module) {
    return indexOf(module) >= 0;
}

void ScanListSetPort(ModuleRecord* module, int com) {
    const int index = indexOf(module);
    if (index >= 0)
        list.entries[static_cast<size_t>(index)].com = portInRange(com) ? com : 0;
}

void ScanListReset() {
    list.cursors = {};
}

void ScanListNext(int com) {
    const int i = turnOf(com);
    if (i < 0)
        return;
    const int next = nextOnPort(com, i + 1);
    list.cursors[static_cast<size_t>(com)] = next >= 0 ? next : i;
}

ModuleRecord* ScanListCurrent(int com) {
    const int i = turnOf(com);
    return i >= 0 ? list.entries[static_cast<size_t>(i)].module : nullptr;
}

int ScanListCount() {
    return list.count;
}

MeasureParams* ScanListParams(int index) {
    return inRange(index) ? list.entries[static_cast<size_t>(index)].params : nullptr;
}

const char* ScanListModuleName(int index) {
    if (!inRange(index) || !list.entries[static_cast<size_t>(index)].module)
        return "";
    return list.entries[static_cast<size_t>(index)].module->name;
}

int ScanListModelNumber(int index) {
    return inRange(index) ? list.entries[static_cast<size_t>(index)].modelNumber : 0;
}
