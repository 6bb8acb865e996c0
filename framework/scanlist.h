// The list of the library's active modules and the round-robin turn among
// them: only the module at the cursor does bus work.
#pragma once

#include "host/records.h"

struct MeasureParams;

inline constexpr int kScanListCapacity = 64;

// Appends the module; 1 when listed (also when it already was), 0 with a
// warning when the list is full.
int ScanListAdd(ModuleRecord* module, MeasureParams* params, int modelNumber);
// Removes the module's entry; 1 when it was listed, else 0. The turn stays
// with the module whose turn it was.
int ScanListRemove(ModuleRecord* module);
bool ScanListContains(const ModuleRecord* module);
void ScanListReset();
void ScanListNext();
// The module whose turn it is; null when the list is empty.
ModuleRecord* ScanListCurrent();
int ScanListCount();
MeasureParams* ScanListParams(int index);  // null for an index out of range
const char* ScanListModuleName(int index); // "" for an index out of range
int ScanListModelNumber(int index);        // 0 for an index out of range
