#include "framework/scanlist.h"

#include "host/hostapi.h"

#include <algorithm>
#include <array>

namespace {

struct ScanListEntry {
    ModuleRecord* module;
    MeasureParams* params;
    int modelNumber;
};

struct ScanList {
    int count = 0;
    int cursor = 0;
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

} // namespace

int ScanListAdd(ModuleRecord* module, MeasureParams* params, int modelNumber) {
    // A second entry would give the module two turns per round.
    if (indexOf(module) >= 0)
        return 1;
    if (list.count >= kScanListCapacity) {
        Host.ShowWarning("Error", "Max. number of modules already reached!");
        return 0;
    }
    list.entries[static_cast<size_t>(list.count++)] = {module, params, modelNumber};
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
    // The entries behind the removed one moved down: so does the turn.
    if (index < list.cursor)
        --list.cursor;
    return 1;
}

bool ScanListContains(const ModuleRecord* module) {
    return indexOf(module) >= 0;
}

void ScanListReset() {
    list.cursor = 0;
}

void ScanListNext() {
    ++list.cursor;
    if (list.cursor >= list.count)
        list.cursor = 0;
}

ModuleRecord* ScanListCurrent() {
    return inRange(list.cursor) ? list.entries[static_cast<size_t>(list.cursor)].module : nullptr;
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
