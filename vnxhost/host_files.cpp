/*
 * Names the files in the host folder that a command with given plug-ins depends on, and checks
 * them before any plug-in loads. HostInputs pairs each plug-in with its settings file and adds the
 * ini file once at the end. HostFilesServe checks the ini file first, then each settings file, and
 * stops at the first trouble.
 */
#include "vnxhost/host_files.h"

#include "platform/profile.h"
#include "vnxhost/host.h"

#include <strings.h>

namespace vnxhost {

std::string SettingsFileOf(const std::string& plugin) {
    const size_t slash = plugin.find_last_of('/');
    // Only the part after the last slash counts: "lib/xx04a.so" gives "xx04a.so", whose first four
    // letters match in any case.
    const std::string name = plugin.substr(slash == std::string::npos ? 0 : slash + 1);
    return HostFolder() + (strncasecmp(name.c_str(), "XX04", 4) == 0 ? "XX04.ini" : "XX02.ini");
}

std::vector<RoleFile> HostInputs(const std::vector<std::string>& plugins) {
    std::vector<RoleFile> inputs;
    for (const std::string& plugin : plugins) {
        inputs.push_back({"the plug-in", plugin});
        inputs.push_back({"the drivers' settings file", SettingsFileOf(plugin)});
    }
    inputs.push_back({"the host's ini file", IniFile()});
    return inputs;
}

bool HostFilesServe(const std::vector<std::string>& plugins, bool readsIni, std::string* error) {
    std::vector<RoleFile> files;
    if (readsIni)
        files.push_back({"the host's ini file", IniFile()});
    for (const std::string& plugin : plugins)
        files.push_back({"the drivers' settings file", SettingsFileOf(plugin)});
    for (const auto& [role, path] : files)
        if (const std::string trouble = ProfileFileTrouble(path.c_str()); !trouble.empty()) {
            if (error)
                *error = role + " " + path + " " + trouble;
            return false;
        }
    return true;
}

} // namespace vnxhost
