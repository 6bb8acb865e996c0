// The files of the host's folder that a command reads before a plug-in runs:
// the host's ini file and the drivers' settings files. Each is a text file
// or none; anything else is refused before a plug-in would read it as an
// empty file, or wait on it.
#pragma once

#include <string>
#include <vector>

namespace vnxhost {

// The drivers' settings file of a plug-in in the host folder: XX04.ini for
// a library whose file name begins with XX04 (any case), else XX02.ini, as
// the drivers choose it by their file name.
std::string SettingsFileOf(const std::string& plugin);

// A file that a command reads or writes, by what it is to the command.
struct RoleFile {
    std::string role; // "the plug-in", "--csv"
    std::string path;
};
// The files a command with these plug-ins reads besides its worksheet: each
// plug-in, its settings file, and the host's ini file.
std::vector<RoleFile> HostInputs(const std::vector<std::string>& plugins);

// False with "the drivers' settings file PATH is a FIFO ..." in *error when
// the host's ini file (if `readsIni`) or a plug-in's settings file is there
// but cannot serve as a text file.
bool HostFilesServe(const std::vector<std::string>& plugins, bool readsIni, std::string* error);

} // namespace vnxhost
