// vnxhost create / resave / run: worksheets and experiments.
#include "platform/ui.h"
#include "vnxhost/commands.h"
#include "vnxhost/experiment.h"
#include "vnxhost/host.h"
#include "vnxhost/worksheet.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace vnxhost {
namespace {

// [PLUGIN...] WORKSHEET and options: the last plain argument is the worksheet.
struct Arguments {
    std::vector<std::string> plugins;
    std::string worksheet;
    std::vector<std::pair<std::string, std::string>> options;
    std::string Option(const std::string& name) const {
        for (const auto& [n, v] : options)
            if (n == name)
                return v;
        return "";
    }
};

bool Split(const std::vector<std::string>& args, Arguments& out) {
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) == 0) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "vnxhost: %s wants a value\n", args[i].c_str());
                return false;
            }
            out.options.emplace_back(args[i], args[i + 1]);
            ++i;
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.empty()) {
        std::fprintf(stderr, "vnxhost: give [PLUGIN...] WORKSHEET\n");
        return false;
    }
    out.worksheet = plain.back();
    plain.pop_back();
    out.plugins = plain;
    return true;
}

int Complain(const std::string& text) {
    std::fprintf(stderr, "vnxhost: %s\n", text.c_str());
    UnloadAll();
    return 1;
}

worksheet::Worksheet SheetOf(const std::vector<ModuleInstance*>& modules,
                             const worksheet::Worksheet* connections) {
    worksheet::Worksheet sheet;
    for (size_t i = 0; i < modules.size(); ++i) {
        sheet.modules.push_back(worksheet::EntryOf(*modules[i]));
        if (connections && i < connections->modules.size())
            sheet.modules.back().connections = connections->modules[i].connections;
    }
    return sheet;
}

// create PLUGIN... WORKSHEET --module CLASS[:CHANNELS]...
int RunCreate(const std::vector<std::string>& args) {
    Arguments a;
    if (!Split(args, a) || !LoadPluginsOrComplain(a.plugins))
        return 1;
    std::vector<ModuleInstance*> modules;
    for (const auto& [option, value] : a.options) {
        if (option != "--module")
            return Complain("unknown option " + option);
        std::string className = value;
        int channels = 0;
        if (size_t colon = value.find(':'); colon != std::string::npos) {
            className = value.substr(0, colon);
            channels = std::atoi(value.c_str() + colon + 1);
        }
        const RegisteredClass* cls = FindClass(className);
        if (!cls)
            return Complain("no plug-in registers the class " + className);
        ModuleShape shape{cls->defaultName, "", 0, channels};
        LRESULT created = 0;
        ModuleInstance* m = CreateModule(className, &created, &shape);
        if (!m || !created)
            return Complain("the module " + className + " refused to be created");
        modules.push_back(m);
    }
    std::string error;
    if (!worksheet::WriteFile(a.worksheet, SheetOf(modules, nullptr), &error))
        return Complain(error);
    UnloadAll();
    return 0;
}

bool Load(const Arguments& a, worksheet::Worksheet& sheet, std::vector<ModuleInstance*>& modules) {
    std::string error;
    if (!worksheet::ReadFile(a.worksheet, sheet, &error) ||
        !worksheet::Instantiate(sheet, modules, &error)) {
        std::fprintf(stderr, "vnxhost: %s\n", error.c_str());
        return false;
    }
    return true;
}

// resave PLUGIN... WORKSHEET [--output FILE]
int RunResave(const std::vector<std::string>& args) {
    Arguments a;
    if (!Split(args, a) || !LoadPluginsOrComplain(a.plugins))
        return 1;
    worksheet::Worksheet sheet;
    std::vector<ModuleInstance*> modules;
    if (!Load(a, sheet, modules))
        return Complain("the worksheet was not loaded");
    std::string output = a.Option("--output");
    std::string error;
    if (!worksheet::WriteFile(output.empty() ? a.worksheet : output, SheetOf(modules, &sheet),
                              &error))
        return Complain(error);
    UnloadAll();
    return 0;
}

// run PLUGIN... WORKSHEET [--blocks N] [--seconds S] [--cycle-ms MS] [--csv FILE]
int RunRun(const std::vector<std::string>& args) {
    Arguments a;
    if (!Split(args, a) || !LoadPluginsOrComplain(a.plugins))
        return 1;
    RunLimits limits;
    std::string csv;
    for (const auto& [option, value] : a.options) {
        if (option == "--blocks")
            limits.blocks = std::atoi(value.c_str());
        else if (option == "--seconds")
            limits.seconds = std::atof(value.c_str());
        else if (option == "--cycle-ms")
            limits.cycleSeconds = std::atof(value.c_str()) / 1000.0;
        else if (option == "--csv")
            csv = value;
        else
            return Complain("unknown option " + option);
    }
    if (limits.blocks <= 0 && limits.seconds <= 0)
        return Complain("give --blocks or --seconds");
    worksheet::Worksheet sheet;
    std::vector<ModuleInstance*> modules;
    if (!Load(a, sheet, modules))
        return Complain("the worksheet was not loaded");
    plat::ui::SetEcho(true); // message boxes (the start question) show on stderr
    const size_t warningsBefore = Warnings().size() + InternalErrors().size();
    RunResult result = RunExperiment(sheet, modules, limits);
    if (csv.empty() || csv == "-") {
        WriteSamplesCsv(modules, std::cout);
    } else {
        std::ofstream out(csv, std::ios::trunc);
        WriteSamplesCsv(modules, out);
        if (!out)
            return Complain("cannot write " + csv);
    }
    const bool quiet = Warnings().size() + InternalErrors().size() == warningsBefore;
    if (!result.started)
        std::fprintf(stderr, "vnxhost: the experiment did not start\n");
    else if (result.stoppedByModule)
        std::fprintf(stderr, "vnxhost: a module stopped the experiment at %.3f s\n",
                     result.endTime);
    for (ModuleInstance* m : std::vector<ModuleInstance*>(modules))
        DeleteModule(m);
    UnloadAll();
    return result.Clean() && quiet ? 0 : 1;
}

const CommandRegistrar kCreate({"create", "[PLUGIN...] WORKSHEET --module CLASS[:CHANNELS]...",
                                "creates the modules (MODMSG_CREATE) and saves them as a worksheet",
                                RunCreate});
const CommandRegistrar kResave({"resave", "[PLUGIN...] WORKSHEET [--output FILE]",
                                "loads a worksheet through the field tables and saves it again",
                                RunResave});
const CommandRegistrar
    kRun({"run", "[PLUGIN...] WORKSHEET (--blocks N | --seconds S) [--cycle-ms MS] [--csv FILE]",
          "runs the experiment and writes every output's samples as CSV (standard output "
          "without --csv); exit status 0 when it ran cleanly",
          RunRun});

} // namespace
} // namespace vnxhost
