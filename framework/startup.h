// The library's entry points, start-up, shutdown and driver menu commands.
#pragma once

#include "host/library.h"

BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved);
// The library's only exports.
#define VNX_EXPORT __attribute__((visibility("default")))
extern "C" {
VNX_EXPORT int SetupVnxDLL(HWND hostWindow);
VNX_EXPORT int FinishVnxDLL(int unused);
VNX_EXPORT int WEP(int unused);
}
int InitDriver();
int SaveSettingsOnExit();

// Menu commands of the driver menu.
enum : int { IDM_COM_PORTS = 4991, IDM_DRIVER_HELP = 4992, IDM_XX04 = 4993 };
void OnComPortsMenu();
void OnDriverHelpMenu();
void OnXx04Menu();
