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

// Loads every plug-in named by args (set-up included); false with a message
// on stderr when one cannot be loaded or its set-up fails. Without plug-ins
// named, those the host's ini file enters: an entry that cannot be loaded is
// reported on stderr and the others load; false when none does. None is
// loaded when the host's ini file or a settings file is no text file.
bool LoadPluginsOrComplain(const std::vector<std::string>& paths);
// 2 with a message on stderr when an argument is an option (these commands
// take none), else 0.
int RefuseOptions(const std::vector<std::string>& args);
// Unloads every plug-in; reports memory the plug-ins did not give back.
void UnloadAll();

// The menu command of the drivers' port dialog.
inline constexpr int kPortDialogCommand = 4991;

} // namespace vnxhost
