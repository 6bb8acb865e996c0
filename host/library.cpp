/*
 * Defines the library-wide state with its load-time values: default Brand, lowest address 1, not
 * initialised, host variables zero.
 */
#include "host/library.h"

HINSTANCE LibraryInstance = nullptr;
HWND HostWindow = nullptr;
BrandCode Brand = BRAND_DEFAULT;
int LowestModuleAddress = 1;
bool DriverInitialized = false;

double fGlobalMilliSecondsPerSample = 0.0;
unsigned uiGlobalBlockSize = 0;
int bAnimation = 0;
int bExperimentIsRunning = 0;
int bExperimentIsPaused = 0;
unsigned dwExperimentStartTimeTicks = 0;
int BBoxModul = 0;
