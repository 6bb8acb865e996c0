// Library-wide state: set at load and start-up, read everywhere.
#pragma once

#include "platform/wintypes.h"

enum class Brand { Default, XX01, XX04, XX03, XX05, XX06, Qarl };

extern HINSTANCE LibraryInstance; // the library's own instance
extern HWND HostWindow;           // the host's main window given to SetupVnxDLL
extern Brand CurrentBrand;        // fixed once by InitDriver
extern int LowestModuleAddress;   // 1 at load; 0 for most Brands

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
    const char* name;                  // "5K", "3K", "24K"
    const RegisterFn* registrations;   // in InitDriver's order
    int registrationCount;
    bool hasSlotRequests;              // scheduler slot field and slot kinds
    int baudRateCount;                 // 6, or 7 with 115200
};
const BuildProfile& ThisBuild();
