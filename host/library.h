// Library-wide state: set at load and start-up, read everywhere.
#pragma once

#include "host/brand.h"
#include "platform/wintypes.h"

#include <span>

extern HINSTANCE LibraryInstance; // the library's own instance
extern HWND HostWindow;           // the host's main window given to SetupVnxDLL
extern BrandCode Brand;           // fixed once by InitDriver; its profile: ThisBrand()
extern int LowestModuleAddress;   // 1 at load; 0 for most Brands
extern bool DriverInitialized;    // InitDriver ran (so the settings may be written back)

// The seven variables declared to the host, which keeps them equal to its own.
extern double fGlobalMilliSecondsPerSample;
extern unsigned uiGlobalBlockSize;
extern int bAnimation;
extern int bExperimentIsRunning;
extern int bExperimentIsPaused;
extern unsigned dwExperimentStartTimeTicks;
extern int BBoxModul;

// What differs between the three builds. Each build links one definition.
using RegisterFn = int (*)();
struct BuildProfile {
    const char* name;                          // "5K", "3K", "24K"
    std::span<const RegisterFn> registrations; // in InitDriver's order; null entries are skipped
    int lastScanKind;                          // the scheduler's kinds are 1 to this one
    bool hasSlotField;                         // requests carry a slot (and the slot probes work)
    int baudRateCount;                         // 6, or 7 with 115200
};
const BuildProfile& ThisBuild();

// Help files.
void GetHelpFileName(char* buffer, int capacity);
void ShowDriverHelp(UINT command, DWORD data);
void ShowHostHelp(UINT command, DWORD data);
