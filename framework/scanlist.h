// The list of the library's active modules and the round-robin turns among
// them: each COM port has a turn of its own, and only the module holding its
// port's turn does bus work there. Ports work side by side, so a port that is
// slow or faulty holds up only its own modules.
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
// The port a started module does its bus work on.
void ScanListSetPort(ModuleRecord* module, int com);
// Every port's turn goes back to its first module.
void ScanListReset();
// The port's turn passes to its next module, in the order of the list.
void ScanListNext(int com);
// The module whose turn it is on the port; null when none is on it.
ModuleRecord* ScanListCurrent(int com);
int ScanListCount();
MeasureParams* ScanListParams(int index);  // null for an index out of range
const char* ScanListModuleName(int index); // "" for an index out of range
int ScanListModelNumber(int index);        // 0 for an index out of range
