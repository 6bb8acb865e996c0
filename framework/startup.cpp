// The start-up step: Brand, driver menu, menu commands, settings and the
// registration of the build's module types.
#include "framework/startup.h"

#include "bus/port_dialogs.h"
#include "bus/settings_file.h"
#include "framework/watchdog.h"
#include "host/hostapi.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/resources.h"

namespace {

// The driver menu's first popup goes into the host's main menu at position 3.
void InsertDriverMenu() {
    HMENU menu = LoadMenu(LibraryInstance, ThisBrand().driverMenu);
    char text[19] = "";
    GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
    HMENU popup = GetSubMenu(menu, 0);
    InsertMenu(HostVars.MainMenu, 3, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(popup),
               text);
}

} // namespace

void OnComPortsMenu() {
    ShowComPortsDialog();
}
void OnDriverHelpMenu() {
    ShowDriverHelp(3, 0);
}
void OnXx04Menu() {}

int InitDriver() {
    char fileName[257] = "";
    GetModuleFileName(LibraryInstance, fileName, sizeof fileName);
    Brand = BrandFromFileName(fileName);
    LowestModuleAddress = ThisBrand().lowestModuleAddress;

    InsertDriverMenu();
    Host.RegisterMenuEntry(IDM_COM_PORTS, OnComPortsMenu);
    Host.RegisterMenuEntry(IDM_DRIVER_HELP, OnDriverHelpMenu);
    if (ThisBrand().hasXx04Command)
        Host.RegisterMenuEntry(IDM_XX04, OnXx04Menu);

    ReadBusyTimeOut();
    DriverInitialized = true;
    ReadPortSettings();
    WatchdogReset();

    for (RegisterFn registration : ThisBuild().registrations)
        if (registration)
            registration();
    return 1;
}

int SaveSettingsOnExit() {
    WriteBusyTimeOut();
    return 1;
}
