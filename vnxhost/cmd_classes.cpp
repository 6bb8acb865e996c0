// vnxhost classes: the module types the plug-ins register, in order.
#include "platform/text_encoding.h"
#include "vnxhost/commands.h"
#include "vnxhost/host.h"

#include <cstdio>

namespace vnxhost {
namespace {

// Prints one tab-separated line per class, plug-ins in Plugins() order and each one's classes in
// order: menu command, class, default name, description, settings, run-time and per-channel sizes,
// then help context.
int runClasses(const std::vector<std::string>& args) {
    // A nonzero status from the option check is the exit status.
    if (int status = RefuseOptions(args))
        return status;
    if (!LoadPluginsOrComplain(args))
        return 1;
    for (auto& plugin : Plugins())
        for (const RegisteredClass& c : plugin->classes)
            std::printf("%d\t%s\t%s\t%s\t%d\t%d\t%d\t%d\n", c.def.menuCommand,
                        plat::Utf8FromAnsi(c.className).c_str(),
                        plat::Utf8FromAnsi(c.defaultName).c_str(),
                        plat::Utf8FromAnsi(c.description).c_str(), c.def.settingsSize,
                        c.def.runtimeSize, c.def.channelRuntimeSize, c.def.helpContext);
    // Plug-ins are unloaded before the exit status 0.
    UnloadAll();
    return 0;
}

const CommandRegistrar
    kClasses({"classes", "[PLUGIN...]",
              "prints each registered type: menu command, class name, default name, "
              "description, settings/run-time/channel sizes, help context",
              runClasses});

} // namespace
} // namespace vnxhost
