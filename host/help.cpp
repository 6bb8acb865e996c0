// The Brand's help file and the host's help file.
#include "host/hostapi.h"
#include "host/library.h"
#include "platform/resources.h"
#include "platform/ui.h"

#include <string>

namespace {

// ExeFileDir ends in a separator, so plain concatenation gives the full path; without a folder,
// the bare name is used.
std::string inHostFolder(const char* name) {
    return std::string(HostVars.ExeFileDir ? HostVars.ExeFileDir : "") + name;
}

} // namespace

void GetHelpFileName(char* buffer, int capacity) {
    if (!buffer || capacity <= 0)
        return;
    // A missing string leaves an empty name instead of stale bytes.
    if (!LoadString(LibraryInstance, ThisBrand().helpFileId, buffer, capacity))
        buffer[0] = '\0';
}

void ShowDriverHelp(UINT command, DWORD data) {
    char name[33];
    GetHelpFileName(name, sizeof name);
    WinHelp(HostWindow, inHostFolder(name).c_str(), command, data);
}

void ShowHostHelp(UINT command, DWORD data) {
    char name[19] = "";
    // The name starts empty, so a failed load passes only the host folder.
    LoadString(HostVars.hInstVnx, 23003, name, sizeof name);
    WinHelp(HostWindow, inHostFolder(name).c_str(), command, data);
}
