// vnxhost: the stand-in host on the command line.
#include "vnxhost/commands.h"
#include "vnxhost/default_folder.h"
#include "vnxhost/host.h"
#include "vnxhost/host_files.h"
#include "vnxhost/shown_value.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vnxhost {

// A function-local static, so CommandRegistrar objects built during static initialization of other
// files can append to it whatever order those files are initialized in; Commands() lists them in
// the order registered.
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

namespace {

// One plug-in loaded and set up; false with the reason.
bool LoadOne(const std::string& path, std::string& error) {
    // A plug-in that loads but whose setup answered 0 still fails, with its own reason; when
    // LoadPlugin returns null, error is left as LoadPlugin set it.
    Plugin* plugin = LoadPlugin(path, &error);
    if (plugin && !plugin->setupResult)
        error = "SetupVnxDLL answered 0";
    return plugin && plugin->setupResult;
}

} // namespace

// With plug-ins named, each must load in the given order, and the first failure ends the call with
// false. Without names, every ExtendPlugins entry is tried, each failure is reported, and the call
// succeeds when at least one loads. The file check runs before any load, and it checks the ini
// file only in the second case.
bool LoadPluginsOrComplain(const std::vector<std::string>& given) {
    std::string error;
    const bool fromIni = given.empty();
    const std::vector<std::string> entered = fromIni ? ExtendPlugins() : given;
    if (!HostFilesServe(entered, fromIni, &error)) {
        std::fprintf(stderr, "vnxhost: %s; no plug-in was loaded\n", error.c_str());
        return false;
    }
    for (const std::string& path : given)
        if (!LoadOne(path, error)) {
            std::fprintf(stderr, "vnxhost: cannot load %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
    if (!given.empty())
        return true;
    // Without plug-ins named, those the host's ini file enters, as at its
    // start: an entry that does not load is reported, and the others load.
    size_t loaded = 0;
    for (const std::string& path : entered) {
        if (LoadOne(path, error))
            ++loaded;
        else
            std::fprintf(stderr, "vnxhost: [Extend] of %s: cannot load %s: %s\n", IniFile().c_str(),
                         path.c_str(), error.c_str());
    }
    // An empty list gives "enters none in [Extend]"; a list whose every entry failed gives "enters
    // none that loads in [Extend]".
    if (loaded == 0)
        std::fprintf(stderr, "vnxhost: no plug-in given, and %s enters none %sin [Extend]\n",
                     IniFile().c_str(), entered.empty() ? "" : "that loads ");
    return loaded > 0;
}

// Gives status 2 for the first argument of two or more characters that starts with '-'. A lone "-"
// passes, and 0 means none was found.
int RefuseOptions(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg.size() > 1 && arg.front() == '-') {
            std::fprintf(stderr, "vnxhost: unknown option %s\n", Shown(arg).c_str());
            return 2;
        }
    return 0;
}

void UnloadAll() {
    // Unloads from the back, newest first. The loop ends only as each UnloadPlugin call shrinks
    // Plugins(), which is read again on each pass.
    while (!Plugins().empty())
        UnloadPlugin(Plugins().back().get());
    for (auto& [block, info] : OutstandingMemory())
        std::fprintf(stderr, "vnxhost: %u bytes from %s:%d not freed\n", info.size,
                     info.file.c_str(), info.line);
}

} // namespace vnxhost

namespace {

namespace fs = std::filesystem;

void usage(std::FILE* out) {
    std::fprintf(out, "usage: vnxhost [--host-dir DIR] COMMAND ARGS...\n"
                      "       vnxhost --help\n"
                      "  DIR is the host's program folder, where the drivers keep their\n"
                      "  settings file; without it: $XDG_CONFIG_HOME/vnxhost or\n"
                      "  ~/.config/vnxhost. A bad command line exits with status 2.\n"
                      "  PLUGIN is a plug-in's file; a name without a folder is the file in\n"
                      "  the current folder. Without PLUGIN, a command loads the plug-ins that\n"
                      "  DIR/Varnex.ini enters in [Extend], as the host does at its start.\n"
                      "  vnxhost COMMAND --help prints the usage of that command.\n");
    for (const vnxhost::Command& c : vnxhost::Commands())
        std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

// The folder given, or the user's own (made when missing and named on
// standard error); false with a message when there is none to use.
bool chooseHostFolder(const std::string* given) {
    // The error_code overloads keep filesystem failures from throwing: a failed create_directories
    // shows up only as is_directory answering false.
    std::error_code error;
    if (given) {
        if (!fs::is_directory(*given, error)) {
            std::fprintf(stderr, "vnxhost: host folder %s is not a folder\n", given->c_str());
            return false;
        }
        vnxhost::SetHostFolder(*given);
        return true;
    }
    const std::string folder = vnxhost::DefaultHostFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "vnxhost: no HOME to keep a host folder in: give --host-dir DIR\n");
        return false;
    }
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "vnxhost: cannot make the host folder %s: give --host-dir DIR\n",
                     folder.c_str());
        return false;
    }
    std::fprintf(stderr, "vnxhost: host folder %s/ (--host-dir DIR chooses another)\n",
                 folder.c_str());
    vnxhost::SetHostFolder(folder);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A write beyond the file size limit fails and is told, as on a full
    // device, instead of ending the program silently with a half file.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string hostDir;
    // --host-dir is recognized only as the very first argument, and --help or -h only as the first
    // one after it.
    const bool hostDirGiven = !args.empty() && args[0] == "--host-dir";
    if (hostDirGiven && args.size() < 2) {
        std::fprintf(stderr, "vnxhost: --host-dir wants a value\n");
        usage(stderr);
        return 2;
    }
    if (hostDirGiven) {
        hostDir = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        usage(stdout);
        return 0;
    }
    if (args.empty()) {
        usage(stderr);
        return 2;
    }
    vnxhost::SetEcho(true);
    for (const vnxhost::Command& c : vnxhost::Commands())
        if (args[0] == c.name) {
            // A --help or -h anywhere after the command name prints that command's usage before
            // the host folder is chosen, so help needs no usable folder and creates none.
            const auto help = [](const std::string& a) { return a == "--help" || a == "-h"; };
            if (std::any_of(args.begin() + 1, args.end(), help)) {
                std::printf("usage: vnxhost [--host-dir DIR] %s %s\n      %s\n", c.name, c.usage,
                            c.summary);
                return 0;
            }
            // The folder is chosen only for a known command, so a bad command line never creates
            // the default folder.
            if (!chooseHostFolder(hostDirGiven ? &hostDir : nullptr))
                return 2;
            // The command gets its arguments without its own name, and its return value becomes
            // the exit status.
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    std::fprintf(stderr, "vnxhost: unknown command %s\n", vnxhost::Shown(args[0]).c_str());
    usage(stderr);
    return 2;
}
