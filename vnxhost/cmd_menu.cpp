// vnxhost menu: the host's main menu after the plug-ins' set-up.
#include "platform/menu.h"
#include "platform/text_encoding.h"
#include "vnxhost/commands.h"
#include "vnxhost/host.h"

#include <cstdio>

namespace vnxhost {
namespace {

int runMenu(const std::vector<std::string>& args) {
    if (int status = RefuseOptions(args))
        return status;
    if (!LoadPluginsOrComplain(args))
        return 1;
    std::fputs(plat::Utf8FromAnsi(plat::MenuTree(MainMenu())).c_str(), stdout);
    UnloadAll();
    return 0;
}

const CommandRegistrar kMenu(
    {"menu", "[PLUGIN...]",
     "prints the host's main menu after set-up, one item per line, with command ids", runMenu});

} // namespace
} // namespace vnxhost
