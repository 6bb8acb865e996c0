// The plug-ins the host's ini file enters in [Extend], as the host loads them
// at its start.
#include "platform/profile.h"
#include "vnxhost/host.h"

#include <cctype>
#include <cstring>
#include <set>

namespace vnxhost {

std::string IniFile() {
    return HostFolder() + "Varnex.ini";
}

std::vector<std::string> ExtendPlugins() {
    char list[8192];
    const std::string ini = IniFile();
    DWORD length = GetPrivateProfileSection("Extend", list, sizeof list, ini.c_str());
    std::vector<std::string> plugins;
    std::set<std::string> keys; // a key given twice counts once, as a look-up reads it
    for (const char* line = list; line < list + length; line += std::strlen(line) + 1) {
        const char* eq = std::strchr(line, '=');
        if (!eq)
            continue;
        std::string key(line, eq), value(eq + 1);
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (value.empty() || !keys.insert(key).second)
            continue;
        plugins.push_back(value.front() == '/' ? value : HostFolder() + value);
    }
    return plugins;
}

} // namespace vnxhost
