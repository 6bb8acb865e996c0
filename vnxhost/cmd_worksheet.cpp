// vnxhost create / resave / run: worksheets and experiments.
#include "platform/testing_ui.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"
#include "vnxhost/actions.h"
#include "vnxhost/commands.h"
#include "vnxhost/experiment.h"
#include "vnxhost/host.h"
#include "vnxhost/output_file.h"
#include "vnxhost/progress_line.h"
#include "vnxhost/run_files.h"
#include "vnxhost/shown_value.h"
#include "vnxhost/silences.h"
#include "vnxhost/stop_signals.h"
#include "vnxhost/worksheet.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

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

// False with a message when an option is not one of `known` (each takes a
// value) or has no value, or the worksheet is missing.
bool Split(const std::vector<std::string>& args, const std::vector<std::string>& known,
           Arguments& out) {
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].size() > 1 && args[i][0] == '-') {
            if (std::find(known.begin(), known.end(), args[i]) == known.end()) {
                std::fprintf(stderr, "vnxhost: unknown option %s\n", Shown(args[i]).c_str());
                return false;
            }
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

// While modules are made, a dialog their create opens (the port dialog of a
// hardware module shared by several worksheet modules) takes its default
// choice, as a user who accepts what it proposes.
class DefaultChoices {
  public:
    DefaultChoices() { plat::ui::SetScriptRunOut(plat::ui::RunOut::Enter); }
    ~DefaultChoices() { plat::ui::SetScriptRunOut(plat::ui::RunOut::Escape); }
    DefaultChoices(const DefaultChoices&) = delete;
    DefaultChoices& operator=(const DefaultChoices&) = delete;
};

int Complain(const std::string& text) {
    std::fprintf(stderr, "vnxhost: %s\n", text.c_str());
    UnloadAll();
    return 1;
}

// A bad command line: exit status 2.
int BadArgument(const std::string& text) {
    std::fprintf(stderr, "vnxhost: %s\n", text.c_str());
    UnloadAll();
    return 2;
}

// The files the command reads: the plug-ins named, or those the host's ini
// file enters, with their settings files and the ini file, and the worksheet
// where it is only read.
std::vector<RoleFile> InputsOf(const Arguments& a, bool worksheetRead) {
    std::vector<RoleFile> inputs = HostInputs(a.plugins.empty() ? ExtendPlugins() : a.plugins);
    if (worksheetRead)
        inputs.push_back({"the worksheet", a.worksheet});
    return inputs;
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

int ChannelsOf(const ModuleInstance& module, bool inputs) {
    return inputs ? module.record.inputCount : module.record.outputCount;
}

std::string ChannelsText(int count) {
    return std::to_string(count) + (count == 1 ? " channel" : " channels");
}

// The channels of a new module of a class: on which side they are, and the
// counts the type takes. Created with neither inputs nor outputs, the family
// gives a scratch module its first channel on its side; then the type is
// asked for each count a record can hold (MODMSG_CHECK_CHANNELS), as a host
// asks for actions. A type that leaves the question to the host says nothing.
struct ChannelCounts {
    bool inputs = false;       // an output module's channels are its inputs
    bool asked = true;         // false: the type left the question to the host
    std::vector<int> accepted; // ascending; empty: the type does not say
    std::string Text() const {
        if (accepted.size() == 1)
            return ChannelsText(accepted[0]);
        if (accepted.back() - accepted.front() + 1 == static_cast<int>(accepted.size()))
            return std::to_string(accepted.front()) + " to " + std::to_string(accepted.back()) +
                   " channels";
        std::string listed;
        for (int count : accepted)
            listed += (listed.empty() ? "" : ", ") + std::to_string(count);
        return listed + " channels";
    }
};

ChannelCounts ChannelCountsOf(const std::string& className) {
    constexpr int kMostChannels = 16; // connections a module record holds on a side
    ChannelCounts counts;
    ModuleInstance* scratch = CreateModule(className);
    if (!scratch)
        return counts;
    counts.inputs = scratch->record.inputCount > 0 && scratch->record.outputCount == 0;
    for (int count = 1; count <= kMostChannels; ++count) {
        ModuleRecord proposed{};
        if (counts.inputs)
            proposed.inputCount = count;
        else
            proposed.outputCount = count;
        const size_t leftToHost = DefaultActions().size();
        const LRESULT takes = SendModuleMessage(scratch, MODMSG_CHECK_CHANNELS, 0,
                                                reinterpret_cast<LPARAM>(&proposed));
        if (DefaultActions().size() != leftToHost) {
            counts.asked = false;
            counts.accepted.clear();
            break;
        }
        if (takes)
            counts.accepted.push_back(count);
    }
    // A type that takes no count when asked keeps the one of a new module.
    if (counts.asked && counts.accepted.empty())
        counts.accepted.push_back(ChannelsOf(*scratch, counts.inputs));
    DeleteModule(scratch);
    return counts;
}

// A new module takes its port from the settings file's port table; without
// one its Port_Number stays 0, and a run would stop at its start. Said for
// the modules concerned, with how to set it; the worksheet is written anyway.
void TellMissingPorts(const worksheet::Worksheet& sheet) {
    std::string modules;
    for (const worksheet::Entry& entry : sheet.modules) {
        const auto port =
            std::find_if(entry.fields.begin(), entry.fields.end(),
                         [](const auto& field) { return field.first == "Port_Number"; });
        if (port != entry.fields.end() && port->second == "0")
            modules += (modules.empty() ? "" : ", ") + entry.name;
    }
    if (modules.empty())
        return;
    std::fprintf(stderr,
                 "vnxhost: no COM port to fill in for %s (Port_Number = 0): the port table "
                 "([Com Ports]) of the drivers' settings file in %s lists no port. Enter the "
                 "ports there as the README shows (\"With real modules\") and create again, or "
                 "set Port_Number and the port fields in the worksheet\n",
                 modules.c_str(),
                 std::filesystem::absolute(HostFolder()).lexically_normal().string().c_str());
}

// create [PLUGIN...] WORKSHEET --module CLASS[:CHANNELS]...
int RunCreate(const std::vector<std::string>& args) {
    Arguments a;
    if (!Split(args, {"--module"}, a))
        return 2;
    if (a.options.empty()) {
        std::fprintf(stderr, "vnxhost: give --module CLASS[:CHANNELS] for every module of the "
                             "worksheet; one without modules is not made\n");
        return 2;
    }
    if (const std::string same = OutputOverInput({{"WORKSHEET", a.worksheet}}, InputsOf(a, false));
        !same.empty())
        return BadArgument(same);
    if (!LoadPluginsOrComplain(a.plugins))
        return 1;
    std::vector<ModuleInstance*> modules;
    const DefaultChoices choices;
    for (const auto& [option, value] : a.options) {
        std::string className = value;
        std::optional<int> channels; // none: as the family makes a new module
        if (size_t colon = value.find(':'); colon != std::string::npos) {
            className = value.substr(0, colon);
            const std::string count = value.substr(colon + 1);
            if (count.empty() || count.size() > 9 ||
                count.find_first_not_of("0123456789") != std::string::npos)
                return BadArgument("--module " + Shown(value) + ": the channel count " +
                                   Shown(count) + " is no whole number");
            channels = std::atoi(count.c_str());
        }
        const RegisteredClass* cls = FindClass(className);
        if (!cls)
            return BadArgument("no plug-in registers the class " + Shown(className) +
                               " (vnxhost classes lists them)");
        std::vector<std::string> names;
        for (const ModuleInstance* made : modules)
            names.emplace_back(made->record.name,
                               strnlen(made->record.name, sizeof made->record.name));
        ModuleShape shape{NumberedName(cls->defaultName, names), "", 0, channels.value_or(0)};
        ChannelCounts counts;
        if (channels) {
            counts = ChannelCountsOf(className);
            if (!counts.accepted.empty() && !std::ranges::binary_search(counts.accepted, *channels))
                return BadArgument("--module " + Shown(value) + ": the channel count " +
                                   std::to_string(*channels) + " is out of range: " + className +
                                   " takes " + counts.Text());
            if (counts.inputs)
                std::swap(shape.inputs, shape.outputs);
        }
        LRESULT created = 0;
        ModuleInstance* m = CreateModule(className, &created, &shape);
        if (!m || !created)
            return Complain("the module " + className + " refused to be created");
        // A type that does not say which counts it takes may make its own.
        if (channels && ChannelsOf(*m, counts.inputs) != *channels)
            return BadArgument("--module " + Shown(value) + ": the channel count " +
                               std::to_string(*channels) + " is out of range: " + className +
                               " made " + ChannelsText(ChannelsOf(*m, counts.inputs)) + " of it");
        modules.push_back(m);
    }
    const worksheet::Worksheet sheet = SheetOf(modules, nullptr);
    TellMissingPorts(sheet);
    std::string error;
    if (!worksheet::WriteFile(a.worksheet, sheet, &error))
        return Complain(error);
    UnloadAll();
    return 0;
}

bool Load(const Arguments& a, worksheet::Worksheet& sheet, std::vector<ModuleInstance*>& modules) {
    std::string error;
    const DefaultChoices choices; // the loader's scratch modules are created too
    if (!ReadWorksheetFile(a.worksheet, sheet, &error) ||
        !worksheet::Instantiate(sheet, modules, &error)) {
        std::fprintf(stderr, "vnxhost: %s\n", error.c_str());
        return false;
    }
    for (const std::string& same : worksheet::SameNames(sheet))
        std::fprintf(stderr, "vnxhost: %s\n", plat::Utf8FromAnsi(same).c_str());
    return true;
}

// resave [PLUGIN...] WORKSHEET [--output FILE]
int RunResave(const std::vector<std::string>& args) {
    Arguments a;
    if (!Split(args, {"--output"}, a))
        return 2;
    const std::string given = a.Option("--output");
    const std::string output = given.empty() ? a.worksheet : given;
    std::string error;
    // Written where the worksheet was read, it is resave's own work.
    if (!given.empty() && !CheckWritableTarget(output, &error))
        return Complain("cannot write the worksheet (--output) to " + error);
    if (const std::string same = OutputOverInput(
            {{given.empty() ? "WORKSHEET" : "--output", output}}, InputsOf(a, false));
        !same.empty())
        return BadArgument(same);
    if (!LoadPluginsOrComplain(a.plugins))
        return 1;
    worksheet::Worksheet sheet;
    std::vector<ModuleInstance*> modules;
    if (!Load(a, sheet, modules))
        return Complain("the worksheet was not loaded");
    worksheet::TakePortRecords(sheet, modules); // what a run would open their ports with
    if (!worksheet::WriteFile(output, SheetOf(modules, &sheet), &error))
        return Complain(error);
    UnloadAll();
    return 0;
}

const std::vector<std::string> kRunOptions = {"--blocks", "--seconds", "--cycle-ms",
                                              "--csv",    "--monitor", "--action"};

// The options of run; false with the reason.
bool RunOptions(const Arguments& a, RunLimits& limits, std::string& csv, std::string& monitor,
                std::vector<ActionPress>& presses, std::string& error) {
    for (const auto& [option, value] : a.options) {
        double number = 0;
        const bool numeric = ParseNonNegative(value, number);
        const std::string bad = option + " " + Shown(value) + ": ";
        // Either limit is one only above 0.
        if (option == "--blocks") {
            if (!numeric || number != std::floor(number) || number < 1 || number > 1e9)
                error = bad + "the count is a whole number of blocks from 1 to 1000000000";
            else
                limits.blocks = static_cast<int>(number);
        } else if (option == "--seconds") {
            if (!numeric || number <= 0)
                error = bad + "the time is a number of seconds above 0";
            limits.seconds = number;
        } else if (option == "--cycle-ms") {
            if (!numeric)
                error = bad + "the time is a number of ms, 0 or more";
            limits.cycleSeconds = number / 1000.0;
        } else if (option == "--csv") {
            if (value.empty())
                error = option + " \"\": give a file, or - for standard output";
            csv = value;
        } else if (option == "--monitor") {
            if (value.empty())
                error = option + " \"\": give a file";
            monitor = value;
        } else if (option == "--action" &&
                   !ParseActionPress(value, presses.emplace_back(), &error)) {
            return false;
        }
        if (!error.empty())
            return false;
    }
    if (limits.blocks <= 0 && limits.seconds <= 0)
        error = "give --blocks or --seconds";
    return error.empty();
}

// Whatever a press did not reach is said; false when one was not pressed.
bool AllPressed(const std::vector<ActionPress>& presses) {
    bool all = true;
    for (const ActionPress& press : presses)
        if (!press.pressedAt) {
            std::fprintf(stderr, "vnxhost: the action %s of %s at %g s was not pressed\n",
                         press.action.c_str(), press.module.c_str(), press.time);
            all = false;
        }
    return all;
}

// The RS-232 monitor's log saved to `file` as a user saves it: the port
// dialog's Monitor button, then File. The drivers write it to a scratch file
// of the host's, which then replaces `file` whole: a log the drivers could
// not write, or one that cannot be written there (its folder gone, a full
// device), leaves the file as it was. False, and told, when it could not be
// saved (the monitor is off, or the file cannot be written).
bool SaveMonitorLog(const std::string& file) {
    namespace step = plat::ui::step;
    constexpr int kMonitorButton = 1005, kFileButton = 1033, kFileName = 1152;
    std::string scratchFolder =
        (std::filesystem::temp_directory_path() / "vnxhost-log-XXXXXX").string();
    if (!::mkdtemp(scratchFolder.data())) {
        std::fprintf(stderr,
                     "vnxhost: the RS-232 monitor's log was not saved to %s: no folder "
                     "for its scratch file in %s: %s\n",
                     file.c_str(), std::filesystem::temp_directory_path().c_str(),
                     std::strerror(errno));
        return false;
    }
    const std::string scratch = scratchFolder + "/log.txt";
    plat::ui::Script({step::Click(kMonitorButton), step::Click(kFileButton),
                      step::Type(kFileName, scratch), step::OK(), step::OK(), step::Cancel()});
    const size_t warningsBefore = Warnings().size();
    const bool ran = RunMenuCommand(kPortDialogCommand);
    const bool warned = Warnings().size() != warningsBefore;
    const bool done = ran && plat::ui::Log().empty() && plat::ui::StepsLeft() == 0 && !warned;
    plat::ui::ClearScript();
    std::ifstream written(scratch, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(written), {}};
    std::string error;
    const bool saved = done && WriteOutputFile(file, log, &error);
    std::error_code ec;
    std::filesystem::remove_all(scratchFolder, ec);
    if (warned) // the drivers' own warning does not name the file
        std::fprintf(stderr, "vnxhost: the RS-232 monitor's log was not saved to %s: %s\n",
                     file.c_str(), plat::Utf8FromAnsi(Warnings()[warningsBefore].text).c_str());
    else if (!done)
        std::fprintf(stderr,
                     "vnxhost: the RS-232 monitor's log was not saved to %s (is the "
                     "monitor on? MonitorOn=1 in the settings file)\n",
                     file.c_str());
    else if (!saved)
        std::fprintf(stderr, "vnxhost: the RS-232 monitor's log was not saved to %s\n",
                     error.c_str());
    return saved;
}

// run [PLUGIN...] WORKSHEET (--blocks N | --seconds S) [--cycle-ms MS] [--csv FILE]
//     [--monitor FILE] [--action TIME:MODULE:ACTION[:ARGUMENT]]...

// Every silence of a module is told, with when it was: a module that stopped
// delivering, or never did (its port dead, its module silent, or a line too
// slow for its time-out), is not left to an empty stretch of its column.
// False when one was told.
bool AllDelivered(const std::vector<ModuleInstance*>& modules, double runEnd) {
    bool all = true;
    for (ModuleInstance* m : modules) {
        const int nameLength = static_cast<int>(strnlen(m->record.name, sizeof m->record.name));
        for (const Silence& s : SilencesOf(*m, runEnd)) {
            if (s.from == 0 && s.to == runEnd) // it delivered nothing
                std::fprintf(stderr, "vnxhost: %.*s delivered no samples in %.1f s\n", nameLength,
                             m->record.name, runEnd);
            else
                std::fprintf(stderr, "vnxhost: %.*s delivered no samples from %.1f s to %.1f s\n",
                             nameLength, m->record.name, s.from, s.to);
            all = false;
        }
    }
    return all;
}

// A run that a signal stopped says how far it got and where its samples went.
void TellHowFar(const RunResult& result, const RunLimits& limits, size_t samples,
                const std::string& where) {
    char planned[64] = "";
    if (limits.seconds > 0)
        std::snprintf(planned, sizeof planned, " of %g s", limits.seconds);
    else if (limits.blocks > 0)
        std::snprintf(planned, sizeof planned, " (%d blocks asked)", limits.blocks);
    std::fprintf(stderr,
                 "vnxhost: %s stopped the experiment at %.3f s%s; the %zu samples taken "
                 "until then went to %s\n",
                 SignalName(result.stopSignal), result.endTime, planned, samples, where.c_str());
}

int RunRun(const std::vector<std::string>& args) {
    Arguments a;
    if (!Split(args, kRunOptions, a))
        return 2;
    RunLimits limits;
    std::string csv, monitor;
    std::vector<ActionPress> presses;
    std::string error;
    if (!RunOptions(a, limits, csv, monitor, presses, error))
        return BadArgument(error);
    // The files the run ends with are checked before anything runs, each
    // where the user named it: an hour's samples must not meet "cannot write".
    const bool toStandardOutput = csv.empty() || csv == "-";
    if (!toStandardOutput && !CheckWritableTarget(csv, &error))
        return Complain("cannot write the samples (--csv) to " + error);
    if (!monitor.empty()) {
        monitor = FromCurrentFolder(monitor);
        if (!CheckWritableTarget(monitor, &error))
            return Complain("cannot save the monitor's log (--monitor) to " + error);
    }
    std::vector<RoleFile> outputs;
    if (!toStandardOutput)
        outputs.push_back({"--csv", csv});
    if (!monitor.empty())
        outputs.push_back({"--monitor", monitor});
    if (const std::string same = OutputOverInput(outputs, InputsOf(a, true)); !same.empty())
        return BadArgument(same);
    if (!LoadPluginsOrComplain(a.plugins))
        return 1;
    worksheet::Worksheet sheet;
    std::vector<ModuleInstance*> modules;
    if (!Load(a, sheet, modules))
        return Complain("the worksheet was not loaded");
    for (ActionPress& press : presses)
        if (!FindAction(press, modules, &error))
            return BadArgument(error);
    plat::ui::SetEcho(true); // message boxes (the start question) show on stderr
    const size_t warningsBefore = Warnings().size() + InternalErrors().size();
    RunResult result;
    {
        const StopSignals signals;
        ProgressLine progress(limits.seconds, limits.blocks);
        limits.stopSignal = &StopSignals::Received();
        limits.afterCycle = [&](double now) { progress.Update(modules, now); };
        result = RunExperiment(sheet, modules, limits, presses);
    }
    std::ostringstream table;
    const size_t samples = WriteSamplesCsv(modules, table);
    // The log is saved even where the samples could not be: it tells why.
    std::string unwritten; // where the samples could not go, and why
    if (toStandardOutput) {
        std::cout << table.str() << std::flush;
        if (!std::cout)
            unwritten = "to standard output";
    } else if (!WriteOutputFile(csv, table.str(), &error)) {
        unwritten = "(--csv) to " + error;
    }
    const bool written = unwritten.empty();
    if (!written)
        std::fprintf(stderr, "vnxhost: cannot write the samples %s\n", unwritten.c_str());
    const bool quiet = Warnings().size() + InternalErrors().size() == warningsBefore;
    if (!result.started)
        std::fprintf(stderr, "vnxhost: the experiment did not start\n");
    else if (result.stoppedByModule)
        std::fprintf(stderr, "vnxhost: a module stopped the experiment at %.3f s\n",
                     result.endTime);
    if (result.stopSignal && written)
        TellHowFar(result, limits, samples, toStandardOutput ? "standard output" : csv);
    const bool delivered = !result.started || AllDelivered(modules, result.endTime);
    const bool pressed = AllPressed(presses);
    const bool logged = monitor.empty() || SaveMonitorLog(monitor);
    for (ModuleInstance* m : std::vector<ModuleInstance*>(modules))
        DeleteModule(m);
    UnloadAll();
    if (!written)
        return 1;
    if (result.stopSignal)
        return 128 + result.stopSignal; // as a shell reports a program the signal ended
    // Modules that share a name were told at load: their columns cannot be
    // told apart, so the run is not clean either.
    const bool namesApart = worksheet::SameNames(sheet).empty();
    return result.Clean() && quiet && pressed && logged && delivered && namesApart ? 0 : 1;
}

const CommandRegistrar kCreate({"create", "[PLUGIN...] WORKSHEET --module CLASS[:CHANNELS]...",
                                "creates the modules (MODMSG_CREATE) and saves them as a worksheet",
                                RunCreate});
const CommandRegistrar kResave({"resave", "[PLUGIN...] WORKSHEET [--output FILE]",
                                "loads a worksheet through the field tables and saves it again",
                                RunResave});
const CommandRegistrar
    kRun({"run",
          "[PLUGIN...] WORKSHEET (--blocks N | --seconds S) [--cycle-ms MS] [--csv FILE]\n"
          "      [--monitor FILE] [--action TIME:MODULE:ACTION[:ARGUMENT]]...",
          "runs the experiment and writes every output's samples as CSV (standard output "
          "without --csv); --monitor saves the RS-232 monitor's log at the end (the monitor "
          "must be on); --action presses the action (its number or name) of the module "
          "at experiment time TIME s, with ARGUMENT (default 0); exit status 0 when it ran "
          "cleanly",
          RunRun});

} // namespace
} // namespace vnxhost
