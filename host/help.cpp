// The Brand's help file and the host's help file.
#include "host/hostapi.h"
#include "host/library.h"
#include "platform/resources.h"
#include "platform/ui.h"

#include <string>

namespace {

UINT helpFileStringId(BrandCode brand) {
    switch (brand) {
    case BRAND_XX01:
        return 1500;
    case BRAND_XX04:
        return 1501;
    case BRAND_XX03:
        return 1505;
    case BRAND_XX05:
        return 1506;
    case BRAND_XX06:
        return 1507;
    case BRAND_QARL:
        return 1508;
    case BRAND_DEFAULT:
        break;
    }
    return 1000;
}

std::string inHostFolder(const char* name) {
    return std::string(HostVars.ExeFileDir ? HostVars.ExeFileDir : "") + name;
}

} // namespace

void GetHelpFileName(char* buffer, int capacity) {
    if (!buffer || capacity <= 0)
        return;
    if (!LoadString(LibraryInstance, helpFileStringId(Brand), buffer, capacity))
        buffer[0] = '\0';
}

void ShowDriverHelp(UINT command, DWORD data) {
    char name[33];
    GetHelpFileName(name, sizeof name);
    WinHelp(HostWindow, inHostFolder(name).c_str(), command, data);
}

void ShowHostHelp(UINT command, DWORD data) {
    char name[19] = "";
    LoadString(HostVars.hInstVnx, 23003, name, sizeof name);
    WinHelp(HostWindow, inHostFolder(name).c_str(), command, data);
}
