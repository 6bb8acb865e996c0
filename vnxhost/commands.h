// The sub-commands of the vnxhost program. Each lives in its own file and
// registers itself with a static CommandRegistrar, so adding one touches no
// other file.
#pragma once

#include <string>
#include <vector>

namespace vnxhost {

struct Command {
    const char* name;
    const char* usage; // arguments, e.g. "PLUGIN..."
    const char* summary;
    int (*run)(const std::vector<std::string>& args); // exit code
};

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& command);
};

const std::vector<Command>& Commands();

// Loads every plug-in named by args, or else those the host's ini file enters
// (set-up included); false with a message on stderr when there is none, one
// cannot be loaded or its set-up fails.
bool LoadPluginsOrComplain(const std::vector<std::string>& paths);
// Unloads every plug-in; reports memory the plug-ins did not give back.
void UnloadAll();

} // namespace vnxhost
