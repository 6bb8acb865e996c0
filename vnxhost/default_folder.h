// The stand-in host's folder when none is given: a folder of the user's own,
// never the current folder; empty without a HOME to keep it in.
#pragma once

#include <cstdlib>
#include <string>

namespace vnxhost {

inline std::string DefaultHostFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/vnxhost";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.config/vnxhost";
    return "";
}

} // namespace vnxhost
