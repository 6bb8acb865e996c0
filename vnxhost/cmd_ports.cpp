// vnxhost ports / vnxhost command: the port table as a plug-in read it from
// its settings file, and a plug-in's menu command run by a scripted user.
#include "platform/dialog.h"
#include "platform/testing_ui.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"
#include "vnxhost/commands.h"
#include "vnxhost/host.h"
#include "vnxhost/shown_value.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vnxhost {
namespace {

namespace ui = plat::ui;

// Control ids in the port dialog: the list of ports and the Monitor check box.
constexpr int kPortList = 1043;
constexpr int kMonitorActive = 1004;

// Writes the dialog's name and caption, then one line per control with its id, class, text and
// markers, followed by its list items, numbered from 0.
void printDialog(HWND dialog) {
    char caption[256] = "";
    GetWindowText(dialog, caption, sizeof caption);
    std::printf("[%s] \"%s\"\n", ui::DialogName(dialog).c_str(),
                plat::Utf8FromAnsi(caption).c_str());
    for (const ui::ControlState& c : ui::ReadAll(dialog)) {
        // Controls with id -1 or 0xFFFF are left out of the listing.
        if (c.id == -1 || c.id == 0xFFFF)
            continue;
        std::printf("  %d %s \"%s\"%s", c.id, c.className.c_str(),
                    plat::Utf8FromAnsi(c.text).c_str(), c.enabled ? "" : " disabled");
        if (c.check)
            std::printf(" checked");
        // A negative selection means nothing is selected, so nothing is printed.
        if (c.selection >= 0)
            std::printf(" selection=%d", c.selection);
        std::printf("\n");
        for (size_t i = 0; i < c.items.size(); ++i)
            std::printf("    %zu: %s\n", i, plat::Utf8FromAnsi(c.items[i]).c_str());
    }
}

// Exits 2 unless exactly one plug-in is given, and 1 when it fails to load or no port dialog
// opened.
int runPorts(const std::vector<std::string>& args) {
    if (int status = RefuseOptions(args))
        return status;
    if (args.size() != 1) {
        std::fprintf(stderr, "vnxhost ports: give one plug-in\n");
        return 2;
    }
    if (!LoadPluginsOrComplain(args))
        return 1;
    // Set only by the Inspect step, because RunMenuCommand can succeed without any dialog opening.
    bool shown = false;
    // The port dialog lists the table as read; look and cancel.
    ui::Script({
        ui::step::Inspect([&](HWND d) {
            shown = true;
            for (const std::string& line : ui::Read(d, kPortList).items)
                std::printf("%s\n", plat::Utf8FromAnsi(line).c_str());
            std::printf("Monitor %s\n", ui::Read(d, kMonitorActive).check ? "on" : "off");
        }),
        ui::step::Cancel(),
    });
    // The script is set before the command, since the dialog opens inside RunMenuCommand and takes
    // its steps from there; it is cleared right after.
    bool ran = RunMenuCommand(kPortDialogCommand);
    ui::ClearScript();
    UnloadAll();
    // A command missing from the menu and a command that opened no dialog get the same message.
    if (!ran || !shown) {
        std::fprintf(stderr, "vnxhost ports: the plug-in has no port dialog\n");
        return 1;
    }
    return 0;
}

// A whole number of at most 9 digits, nothing else.
bool parseNumber(const std::string& text, int* value) {
    // Nine digits keep atoi within int range (at most 999999999); leading zeros pass, so "007"
    // gives 7.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::atoi(text.c_str());
    return true;
}

// One step of the command line: WORD or WORD=ARG[,ARG].
bool parseStep(const std::string& text, ui::Step* step) {
    // Splits at the first '=' and then at the first ',': "type=12,a,b" gives id 12 and the text
    // "a,b".
    std::string word = text, arg1, arg2;
    if (size_t eq = text.find('='); eq != std::string::npos) {
        word = text.substr(0, eq);
        arg1 = text.substr(eq + 1);
        if (size_t comma = arg1.find(','); comma != std::string::npos) {
            arg2 = arg1.substr(comma + 1);
            arg1.resize(comma);
        }
    }
    int id = 0, n = 0;
    // Every word but these five needs a numeric id in arg1, so an unknown word without a number
    // already fails here.
    const bool takesId =
        word != "ok" && word != "cancel" && word != "help" && word != "show" && word != "answer";
    // type and pick-text take arg2 unchecked, so "type=5" types empty text.
    const bool takesIndex = word == "pick" || word == "entry";
    // "pick=3" fails because it has no index after a comma.
    if ((takesId && !parseNumber(arg1, &id)) || (takesIndex && !parseNumber(arg2, &n)))
        return false;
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
        if (arg1 != "yes" && arg1 != "no" && arg1 != "ok" && arg1 != "cancel")
            return false;
        // Any answer other than yes, no or cancel means OK.
        int answer = arg1 == "yes"      ? IDYES
                     : arg1 == "no"     ? IDNO
                     : arg1 == "cancel" ? IDCANCEL
                                        : IDOK;
        *step = ui::step::Inspect([answer](HWND) { ui::QueueMessageBoxAnswer(answer); });
    } else
        return false;
    return true;
}

// Exits 2 for a bad command line (missing arguments, a bad number, an unknown step, or a command
// in no menu) and 1 for a failed load, a logged note or leftover steps.
int runCommand(const std::vector<std::string>& args) {
    if (int status = RefuseOptions(args))
        return status;
    int command = 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "vnxhost command: give a plug-in and a menu command number\n");
        return 2;
    }
    if (!parseNumber(args[1], &command)) {
        std::fprintf(stderr,
                     "vnxhost command: %s is no menu command number (a whole number, as "
                     "vnxhost menu lists them)\n",
                     Shown(args[1]).c_str());
        return 2;
    }
    // All steps are parsed before any plug-in is loaded, so a bad step exits 2 without a load.
    std::vector<ui::Step> steps;
    for (size_t i = 2; i < args.size(); ++i) {
        ui::Step step;
        if (!parseStep(args[i], &step)) {
            std::fprintf(stderr, "vnxhost command: unknown step %s\n", Shown(args[i]).c_str());
            return 2;
        }
        steps.push_back(step);
    }
    // Only args[0] is loaded as a plug-in; the rest are the command number and the steps.
    if (!LoadPluginsOrComplain({args[0]}))
        return 1;
    ui::Script(steps);
    const bool ran = RunMenuCommand(command);
    // What the user could not do (a control missing or disabled, a dialog
    // that ran out of steps) and steps no dialog took: the command failed.
    const std::vector<std::string> notes = ui::Log();
    const size_t unused = ui::StepsLeft();
    ui::ClearScript();
    UnloadAll();
    for (const std::string& note : notes)
        std::fprintf(stderr, "vnxhost: %s\n", note.c_str());
    // A number no plug-in put into the menu is a bad command line.
    if (!ran) {
        std::fprintf(stderr, "vnxhost command: no plug-in has menu command %d\n", command);
        return 2;
    }
    if (unused > 0)
        std::fprintf(stderr, "vnxhost command: %zu step(s) left over, no dialog took them\n",
                     unused);
    // A command that ran with one step left over exits 1.
    return notes.empty() && unused == 0 ? 0 : 1;
}

// ports takes exactly one plug-in, unlike the optional plug-in list of classes and menu.
const CommandRegistrar kPorts({"ports", "PLUGIN",
                               "prints the port table as the plug-in read it from its settings "
                               "file (one list line per port) and whether the monitor is on",
                               runPorts});

const CommandRegistrar
    kCommand({"command", "PLUGIN COMMAND [STEP...]",
              "runs a menu command of the plug-in (4991: port dialog) with a scripted user; steps: "
              "click=ID dblclick=ID type=ID,TEXT pick=ID,INDEX pick-text=ID,TEXT entry=ID,INDEX ok "
              "cancel help show answer=yes|no|ok|cancel (for the next message box); "
              "steps go to the innermost open dialog, and with none left a dialog gets Escape; "
              "exit status 1 when a step could not be done, a dialog ran out of steps or steps "
              "were left over",
              runCommand});

} // namespace
} // namespace vnxhost
