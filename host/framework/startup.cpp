// The start-up step: Brand, driver menu, menu commands, settings and the
// registration of the build's module types.
#include "host/framework/startup.h"

#include "bus/port_dialogs.h"
#include "bus/settings_file.h"
#include "host/framework/watchdog.h"
#include "host/hostapi.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/resources.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// One row of the prefix table below; the prefix is upper case because the file name is upper-cased
// before comparing.
struct BrandPrefix {
    const char* prefix;
    BrandCode brand;
};

// Compared in this order; the first match wins.
constexpr BrandPrefix kBrandPrefixes[] = {
    {"XX01", BRAND_XX01}, {"XX04", BRAND_XX04}, {"XX03", BRAND_XX03},
    {"XX05", BRAND_XX05}, {"XX06", BRAND_XX06}, {"QARL", BRAND_QARL},
};

// Every Brand except the default and XX01 lets module addresses start at 0; InitDriver lowers
// LowestModuleAddress for those Brands.
bool allowsAddressZero(BrandCode brand) {
    return brand != BRAND_DEFAULT && brand != BRAND_XX01;
}

// The driver menu's first popup goes into the host's main menu at position 3.
void InsertDriverMenu() {
    // The menu resource depends only on whether the Brand is QARL. The popup's caption goes into a
    // 19-byte buffer, so a longer caption is cut short.
    HMENU menu = LoadMenu(LibraryInstance, Brand == BRAND_QARL ? "KRD_MENU_I" : "XXX1");
    char text[19] = "";
    GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
    HMENU popup = GetSubMenu(menu, 0);
    InsertMenu(HostVars.MainMenu, 3, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(popup),
               text);
}

} // namespace

// Strips the path at the last '\\' or '/', upper-cases the first four letters and tries the
// prefixes in table order. For example, "C:\\bin\\xx04drv.dll" gives BRAND_XX04, and a name under
// four letters gives BRAND_DEFAULT.
BrandCode BrandFromFileName(const char* fileName) {
    std::string_view name = fileName ? fileName : "";
    size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos)
        name.remove_prefix(separator + 1);
    char upper[5] = {};
    for (size_t i = 0; i < 4 && i < name.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    for (const BrandPrefix& b : kBrandPrefixes)
        if (std::memcmp(upper, b.prefix, 4) == 0)
            return b.brand;
    return BRAND_DEFAULT;
}

void OnComPortsMenu() {
    ShowComPortsDialog();
}
void OnDriverHelpMenu() {
    ShowDriverHelp(3, 0);
}
void OnXx04Menu() {}

// Brand is set first because the menu, the XX04 command and LowestModuleAddress depend on it.
// DriverInitialized is set between the two settings reads. The build's registrations run last:
// each non-null one runs in table order, and its return value is ignored. Always returns 1.
int InitDriver() {
    char fileName[257] = "";
    GetModuleFileName(LibraryInstance, fileName, sizeof fileName);
    Brand = BrandFromFileName(fileName);
    if (allowsAddressZero(Brand))
        LowestModuleAddress = 0;

    InsertDriverMenu();
    Host.RegisterMenuEntry(IDM_COM_PORTS, OnComPortsMenu);
    Host.RegisterMenuEntry(IDM_DRIVER_HELP, OnDriverHelpMenu);
    if (Brand == BRAND_XX04)
        Host.RegisterMenuEntry(IDM_XX04, OnXx04Menu);

    ReadBusyTimeOut();
    DriverInitialized = true;
    ReadPortSettings();
    WatchdogReset();

    const BuildProfile& build = ThisBuild();
    for (int i = 0; i < build.registrationCount; ++i)
        if (build.registrations[i])
            build.registrations[i]();
    return 1;
}

// Only the busy time-out is written here; returns 1 regardless.
int SaveSettingsOnExit() {
    WriteBusyTimeOut();
    return 1;
}
