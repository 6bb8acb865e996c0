// VkomIniSetup [--from DIR] [INI]: installs the driver plug-ins beside the
// host whose ini file INI is, or the one chosen in the file-open dialog.
#include "installer/install.h"
#include "platform/ui.h"
#include "vnxhost/default_folder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Goes to stdout for --help, which exits 0, and to stderr after a bad argument.
void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: VkomIniSetup [--from DIR] [INI]\n"
                 "  copies QarLink_5K.so, QarLink_3K.so, QarLink_24K.so (and Ombra1.hlp when\n"
                 "  DIR has it) from DIR into the folder of the host's ini file INI and enters\n"
                 "  the plug-ins in its [Extend] section; without INI, a file-open dialog asks.\n"
                 "  DIR defaults to %s\n"
                 "  Exit status: 0 installed, 1 not installed (nothing changed), 2 a bad\n"
                 "  command line.\n",
                 VKOM_DEFAULT_SOURCE);
}

// Returns 2, the status the usage text promises for a bad command line.
int badArgument(const std::string& what) {
    std::fprintf(stderr, "VkomIniSetup: %s\n", what.c_str());
    usage(stderr);
    return 2;
}

// Where the dialog opens: the stand-in host's own folder.
std::string initialFolder() {
    const std::string folder = vnxhost::DefaultHostFolder();
    // An empty folder stays empty instead of becoming "/".
    return folder.empty() ? folder : folder + "/";
}

} // namespace

int main(int argc, char** argv) {
    vkom::Options options;
    options.sourceFolder = VKOM_DEFAULT_SOURCE;
    options.initialFolder = initialFolder();
    // Options and the INI path may come in any order; the first --help or bad argument ends the
    // run before anything is installed.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            usage(stdout);
            return 0;
        }
        if (args[i] == "--from") {
            if (i + 1 >= args.size())
                return badArgument("--from wants a folder");
            options.sourceFolder = args[++i];
        } else if (args[i].size() > 1 && args[i].front() == '-') {
            return badArgument("unknown option " + args[i]);
        } else if (options.iniFile) {
            return badArgument("one INI only, not " + *options.iniFile + " and " + args[i]);
        } else {
            options.iniFile = args[i];
        }
    }
    plat::ui::SetEcho(true);
    const vkom::Result result = vkom::InstallDrivers(options);
    switch (result.outcome) {
    case vkom::Outcome::Installed:
        // Notes go to stderr even on success, keeping stdout to the list of installed files and
        // the ini line.
        for (const std::string& note : result.notes)
            std::fprintf(stderr, "VkomIniSetup: %s\n", note.c_str());
        for (const std::string& file : result.installed)
            std::printf("installed %s\n", file.c_str());
        std::printf("entered in [%s] of %s\n", vkom::kIniSection, result.iniFile.c_str());
        return 0;
    case vkom::Outcome::Cancelled:
        std::fprintf(stderr, "VkomIniSetup: cancelled, nothing installed (no one answers the "
                             "dialog here: name the ini file INI)\n");
        // Cancelling exits 1, the same status as a failure, since nothing was installed either
        // way.
        return 1;
    case vkom::Outcome::Failed:
        break;
    }
    // Failed breaks out of the switch to this common report; InstallDrivers has already shown its
    // message box.
    std::fprintf(stderr, "VkomIniSetup: install failed: %s\n", result.error.c_str());
    return 1;
}
