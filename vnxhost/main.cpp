// vnxhost: the stand-in host on the command line.
#include "vnxhost/commands.h"
#include "vnxhost/host.h"

#include <cstdio>
#include <cstring>

namespace vnxhost {

std::vector<Command>& commandTable() {
    static std::vector<Command> table;
    return table;
}

CommandRegistrar::CommandRegistrar(const Command& command) {
    commandTable().push_back(command);
}
const std::vector<Command>& Commands() {
    return commandTable();
}

bool LoadPluginsOrComplain(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        std::fprintf(stderr, "vnxhost: no plug-in given\n");
        return false;
    }
    for (const std::string& path : paths) {
        std::string error;
        Plugin* plugin = LoadPlugin(path, &error);
        if (!plugin) {
            std::fprintf(stderr, "vnxhost: cannot load %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        if (!plugin->setupResult) {
            std::fprintf(stderr, "vnxhost: SetupVnxDLL of %s answered 0\n", path.c_str());
            return false;
        }
    }
    return true;
}

void UnloadAll() {
    while (!Plugins().empty())
        UnloadPlugin(Plugins().back().get());
    for (auto& [block, info] : OutstandingMemory())
        std::fprintf(stderr, "vnxhost: %u bytes from %s:%d not freed\n", info.size,
                     info.file.c_str(), info.line);
}

} // namespace vnxhost

namespace {

void usage() {
    std::fprintf(stderr, "usage: vnxhost [--host-dir DIR] COMMAND ARGS...\n");
    for (const vnxhost::Command& c : vnxhost::Commands())
        std::fprintf(stderr, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--host-dir") {
        vnxhost::SetHostFolder(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        usage();
        return 2;
    }
    vnxhost::SetEcho(true);
    for (const vnxhost::Command& c : vnxhost::Commands())
        if (args[0] == c.name)
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
    std::fprintf(stderr, "vnxhost: unknown command %s\n", args[0].c_str());
    usage();
    return 2;
}
