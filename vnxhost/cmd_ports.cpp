// vnxhost ports / vnxhost command: the port table as a plug-in read it from
// its settings file, and a plug-in's menu command run by a scripted user.
#include "platform/dialog.h"
#include "platform/testing_ui.h"
#include "platform/ui.h"
#include "vnxhost/commands.h"
#include "vnxhost/host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vnxhost {
namespace {

namespace ui = plat::ui;

constexpr int kPortDialogCommand = 4991;
constexpr int kPortList = 1043;
constexpr int kMonitorActive = 1004;

void printDialog(HWND dialog) {
    char caption[256] = "";
    GetWindowText(dialog, caption, sizeof caption);
    std::printf("[%s] \"%s\"\n", ui::DialogName(dialog).c_str(), caption);
    for (const ui::ControlState& c : ui::ReadAll(dialog)) {
        if (c.id == -1 || c.id == 0xFFFF)
            continue;
        std::printf("  %d %s \"%s\"%s", c.id, c.className.c_str(), c.text.c_str(),
                    c.enabled ? "" : " disabled");
        if (c.check)
            std::printf(" checked");
        if (c.selection >= 0)
            std::printf(" selection=%d", c.selection);
        std::printf("\n");
        for (size_t i = 0; i < c.items.size(); ++i)
            std::printf("    %zu: %s\n", i, c.items[i].c_str());
    }
}

int runPorts(const std::vector<std::string>& args) {
    if (int status = RefuseOptions(args))
        return status;
    if (args.size() != 1) {
        std::fprintf(stderr, "vnxhost ports: give one plug-in\n");
        return 2;
    }
    if (!LoadPluginsOrComplain(args))
        return 1;
    bool shown = false;
    // The port dialog lists the table as read; look and cancel.
    ui::Script({
        ui::step::Inspect([&](HWND d) {
            shown = true;
            for (const std::string& line : ui::Read(d, kPortList).items)
                std::printf("%s\n", line.c_str());
            std::printf("Monitor %s\n", ui::Read(d, kMonitorActive).check ? "on" : "off");
        }),
        ui::step::Cancel(),
    });
    bool ran = RunMenuCommand(kPortDialogCommand);
    ui::ClearScript();
    UnloadAll();
    if (!ran || !shown) {
        std::fprintf(stderr, "vnxhost ports: the plug-in has no port dialog\n");
        return 1;
    }
    return 0;
}

// One step of the command line: WORD or WORD=ARG[,ARG].
bool parseStep(const std::string& text, ui::Step* step) {
    std::string word = text, arg1, arg2;
    if (size_t eq = text.find('='); eq != std::string::npos) {
        word = text.substr(0, eq);
        arg1 = text.substr(eq + 1);
        if (size_t comma = arg1.find(','); comma != std::string::npos) {
            arg2 = arg1.substr(comma + 1);
            arg1.resize(comma);
        }
    }
    int id = std::atoi(arg1.c_str());
    int n = std::atoi(arg2.c_str());
    if (word == "click")
        *step = ui::step::Click(id);
    else if (word == "dblclick")
        *step = ui::step::DoubleClick(id);
    else if (word == "type")
        *step = ui::step::Type(id, arg2);
    else if (word == "pick")
        *step = ui::step::Pick(id, n);
    else if (word == "pick-text")
        *step = ui::step::PickText(id, arg2);
    else if (word == "entry")
        *step = ui::step::DoubleClickEntry(id, n);
    else if (word == "ok")
        *step = ui::step::OK();
    else if (word == "cancel")
        *step = ui::step::Cancel();
    else if (word == "help")
        *step = ui::step::Help();
    else if (word == "show")
        *step = ui::step::Inspect(printDialog);
    else if (word == "answer") {
        // Queued for the next message box, in script order.
        int answer = arg1 == "yes"      ? IDYES
                     : arg1 == "no"     ? IDNO
                     : arg1 == "cancel" ? IDCANCEL
                                        : IDOK;
        *step = ui::step::Inspect([answer](HWND) { ui::QueueMessageBoxAnswer(answer); });
    } else
        return false;
    return true;
}

int runCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "vnxhost command: give a plug-in and a menu command\n");
        return 2;
    }
    std::vector<ui::Step> steps;
    for (size_t i = 2; i < args.size(); ++i) {
        ui::Step step;
        if (!parseStep(args[i], &step)) {
            std::fprintf(stderr, "vnxhost command: unknown step %s\n", args[i].c_str());
            return 2;
        }
        steps.push_back(step);
    }
    if (!LoadPluginsOrComplain({args[0]}))
        return 1;
    ui::Script(steps);
    bool ran = RunMenuCommand(std::atoi(args[1].c_str()));
    for (const std::string& note : ui::Log())
        std::fprintf(stderr, "vnxhost: %s\n", note.c_str());
    ui::ClearScript();
    UnloadAll();
    if (!ran) {
        std::fprintf(stderr, "vnxhost command: no plug-in has menu command %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}

const CommandRegistrar kPorts({"ports", "PLUGIN",
                               "prints the port table as the plug-in read it from its settings "
                               "file (one list line per port) and whether the monitor is on",
                               runPorts});

const CommandRegistrar
    kCommand({"command", "PLUGIN COMMAND [STEP...]",
              "runs a menu command of the plug-in (4991: port dialog) with a scripted user; steps: "
              "click=ID dblclick=ID type=ID,TEXT pick=ID,INDEX pick-text=ID,TEXT entry=ID,INDEX ok "
              "cancel help show answer=yes|no|ok|cancel (for the next message box); "
              "steps go to the innermost open dialog, and with none left a dialog gets Escape",
              runCommand});

} // namespace
} // namespace vnxhost
