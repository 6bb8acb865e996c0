// Experiment start and stop, and the blocking configuration command.
#include "families/template/bound_lists.h"
#include "families/template/family.h"
#include "families/template/services.h"
#include "families/template/setting_refusal.h"
#include "families/template/slot_card.h"
#include "framework/measure_dialogs.h"
#include "host/hostapi.h"
#include "platform/resources.h"
#include "platform/ui.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tmpl {

namespace {

constexpr int kCommandLimit = 24; // characters of a command text on the bus
constexpr int kReplyLimit = 40;

constexpr int IDS_NO_COM_PORT = 1170;
constexpr int IDS_NO_REPLY = 1177;
constexpr int IDS_COMMUNICATION = 1178;
constexpr int IDS_SHORT_WATCHDOG = 1412; // the frame's own
constexpr int IDS_CONTINUE_QUESTION = 1640;
constexpr int IDS_CHANNEL_ADDRESS = 1172;
constexpr int IDS_CHANNEL_NO_REPLY = 1173;
constexpr int IDS_CHANNEL_WRONG_MODEL = 1174;

// String 1170, and below it the port number that is no COM port.
void RefuseComPort(const ModuleRecord* module, int32_t port) {
    char refused[160] = "";
    LoadString(LibraryInstance, IDS_NO_COM_PORT, refused, sizeof refused);
    const std::string text =
        std::string(refused) + "\n" + RefusalLine(OutOfRange("Port_Number", port, 1, 16));
    Host.StopExperiment();
    Host.ShowWarning(NameText(module).data(), text.c_str());
}

bool PerChannelModules(const FamilyDesc& family) {
    return family.layout.addressCount > 1;
}

// A string with the channel (counted from 0) in its "%d", as a warning.
void ShowChannelWarning(const ModuleRecord* module, int textId, int channel) {
    char format[160] = "";
    char text[200];
    LoadString(LibraryInstance, textId, format, sizeof format);
    std::snprintf(text, sizeof text, format, channel);
    Host.ShowWarning(module->name, text);
}

Identified IdentifyChannelModules(const FamilyDesc& family, ModuleRecord* module, int& model,
                                  int (&models)[kMaxChannels]);

// A refusal's own text with, below it, the value and the range.
void RefuseAddress(const ModuleRecord* module, const char* text, const Refusal& refusal) {
    const std::string said = std::string(text) + "\n" + RefusalLine(refusal);
    Host.StopExperiment();
    Host.ShowWarning(NameText(module).data(), said.c_str());
}

bool ModuleAddressValid(const FamilyDesc& family, const ModuleRecord* module) {
    const int address = View(family, module).Module_Address();
    if (!family.addressRefusedText || (address >= LowestModuleAddress && address <= 255))
        return true;
    char text[160] = "";
    LoadString(LibraryInstance, static_cast<UINT>(family.addressRefusedText), text, sizeof text);
    RefuseAddress(module, text, OutOfRange("Module_Address", address, LowestModuleAddress, 255));
    return false;
}

// Each channel's module must have an address before anything is sent.
bool ChannelAddressesValid(const FamilyDesc& family, const ModuleRecord* module) {
    if (!PerChannelModules(family))
        return true;
    const StandardView s = View(family, module);
    for (int k = 0; k < ChannelCount(family, module) && k < kMaxChannels; ++k) {
        const int channel = HardwareChannel(family, module, k);
        const int address = s.AddressOf(channel);
        if (address < LowestModuleAddress || address > 255) {
            char format[160] = "";
            char text[200];
            LoadString(LibraryInstance, IDS_CHANNEL_ADDRESS, format, sizeof format);
            std::snprintf(text, sizeof text, format, k);
            RefuseAddress(
                module, text,
                OutOfRange("Module_Address", address, LowestModuleAddress, 255).At(channel));
            return false;
        }
    }
    return true;
}

std::string MaskText(WORD mask) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(mask));
    return text;
}

std::string Counted(int count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The mask must name, one per connection, channels of the module.
Refusal CheckChannelMask(const FamilyDesc& family, const ModuleRecord* module, int connections,
                         WORD used) {
    // A stored worksheet may name channels the module lacks, which are not
    // driven; without one it has, the module would have no request to ask.
    const int stored = StoredChannels(family);
    const int channels = ModuleChannels(family);
    const unsigned lines = (1u << channels) - 1;
    const char* connection = KindOf(family, module) == FamilyKind::Input ? "output" : "input";
    if (used & ~((1u << stored) - 1))
        return Unusable("Channel_Mask", MaskText(used),
                        "it names channel " +
                            std::to_string(std::countr_zero(static_cast<unsigned>(used) >> stored) +
                                           stored + 1) +
                            ", beyond the channels 1 to " + std::to_string(stored));
    if (!(used & lines))
        return Unusable("Channel_Mask", MaskText(used),
                        "it names none of the module's channels 1 to " + std::to_string(channels));
    if (connections < 1 || connections > kMaxChannels)
        return Unusable("Channel_Mask", MaskText(used),
                        "the module has " + Counted(connections, connection) + ", not 1 to " +
                            std::to_string(kMaxChannels));
    if (connections != CountBits(used))
        return Unusable("Channel_Mask", MaskText(used),
                        "it names " + Counted(CountBits(used), "channel") + ", the module has " +
                            Counted(connections, connection));
    for (int k = 0; k < connections; ++k)
        if (!module->channelRuntime[k] ||
            (KindOf(family, module) == FamilyKind::Input && !module->outputConnector[k]))
            return Unusable("Channel_Mask", MaskText(used),
                            "the host gave its " + std::string(connection) + " " +
                                std::to_string(k) + " no record");
    return {};
}

// Settings come from a worksheet file: whatever would index a table or go
// into a command is checked before it is used (a slave's address and time
// base are its master's).
Refusal CheckSettings(const FamilyDesc& family, const ModuleRecord* module) {
    StandardView s = View(family, module);
    const StandardView bus = BusView(family, module);
    const int connections = ChannelCount(family, module);
    const WORD used = UsedChannels(family, module);
    for (int k = 0; k < connections && k < kMaxChannels; ++k) {
        const int channel = ChannelOfConnection(used, k);
        const int address = bus.AddressOf(channel);
        if (address < 0 || address > 255) {
            const Refusal refusal = OutOfRange("Module_Address", address, 0, 255);
            return bus.Module_Addresses.size() > 1 && channel >= 0 ? refusal.At(channel) : refusal;
        }
    }
    if (s.Module_Slot && (*s.Module_Slot < 0 || *s.Module_Slot > 7))
        return OutOfRange("Module_Slot", *s.Module_Slot, 0, 7);
    // A port block without fields takes the table's record, or the port is
    // told missing when it is opened.
    if (HoldsPortSettings(bus.Port))
        if (Refusal port = CheckPortFields(bus.Port))
            return port;
    if (!bus.Measure.Use_Global_Settings)
        if (Refusal distance = CheckSampleDistance(bus.Measure.Sample_Distance))
            return distance;
    if (Refusal mask = CheckChannelMask(family, module, connections, used))
        return mask;
    const unsigned lines = (1u << ModuleChannels(family)) - 1;
    if (Refusal list = CheckListFields(family, module->settings, used & lines))
        return list;
    return family.hooks.checkSettings ? family.hooks.checkSettings(family, module->settings)
                                      : Refusal{};
}

// A watchdog time below the 2 s a module holds is raised to it: said, as a
// stored safety time is lengthened. Only where the start set a watchdog up,
// which arms its port's keep-alive.
void TellShortWatchdog(const FamilyDesc& family, const ModuleRecord* module) {
    const StandardView s = View(family, module);
    const MeasureParams& m = s.Measure;
    if (!m.Watchdog_On || HeldWatchdogTime(m.Watchdog_Time) == m.Watchdog_Time ||
        !(WatchdogInterval(BusView(family, module).Port.Port_Number) > 0))
        return;
    char format[160] = "";
    char text[200];
    LoadString(LibraryInstance, IDS_SHORT_WATCHDOG, format, sizeof format);
    std::snprintf(text, sizeof text, format, static_cast<int>(m.Watchdog_Time));
    Host.ShowWarning(NameText(module).data(), text);
}

const ModuleRecord* BusModule(const StartContext& start) {
    return start.master ? start.master : start.module;
}

// One request per used channel; the handle goes with the channel's value.
int AddChannelRequests(const StartContext& start) {
    StandardView s = View(start.family, BusModule(start));
    const int channels = std::min(ChannelCount(start.family, start.module), kMaxChannels);
    for (int k = 0; k < channels; ++k) {
        auto* channel = static_cast<ChannelRuntime*>(start.module->channelRuntime[k]);
        const int hardware = HardwareChannel(start.family, start.module, k);
        if (!DrivesChannel(start.family, start.module, k)) {
            channel->scanHandle = -1; // its input's samples go nowhere
            continue;
        }
        channel->scanHandle = ChannelRequest(start.family)(
            s.Port.Port_Number, s.AddressOf(hardware),
            ChannelInCommand(start.family) ? hardware : -1, &channel->value,
            ChannelChecksum(start.family, start.module, k));
        if (channel->scanHandle < 0)
            return 0;
    }
    return 1;
}

// The module's one request, on its I/O state.
int AddStateRequest(const StartContext& start) {
    StandardView s = View(start.family, BusModule(start));
    BasicRuntime& rt = Runtime(start.module);
    rt.scanHandle = StateRequest(start.family)(s.Port.Port_Number, s.Module_Address(),
                                               &IoState(start.module), start.checksum);
    return rt.scanHandle >= 0;
}

int AddRequests(const StartContext& start) {
    if (const auto add = start.family.hooks.addRequests)
        return add(start);
    if (View(start.family, start.module).Module_Slot)
        return AddSlotRequests(start);
    if (start.family.requests == Requests::OnePerModule && StateRequest(start.family))
        return AddStateRequest(start);
    return AddChannelRequests(start);
}

// Nothing is written before the inputs have brought values: the whole state
// once every input has, a channel once its own input has.
void OweFirstWrites(const FamilyDesc& family, ModuleRecord* module) {
    if (family.requests == Requests::OnePerModule) {
        RuntimeOf<ChangeRuntime>(module).forceWrite = kFirstWrite;
        return;
    }
    if (family.kind != FamilyKind::Output)
        return;
    const int channels = std::min(ChannelCount(family, module), kMaxChannels);
    for (int k = 0; k < channels; ++k) {
        auto* channel = static_cast<ChangeChannelRuntime*>(
            static_cast<ChannelRuntime*>(module->channelRuntime[k]));
        channel->value = kNothingSent;
        channel->lastSent = kNothingSent;
    }
}

void ArmWatchdog(const FamilyDesc& family, ModuleRecord* module) {
    const StandardView s = View(family, module);
    if (family.watchdog == HostWatchdog::ArmAtStart && family.watchdogBrands.Has(Brand) &&
        s.Measure.Watchdog_On)
        WatchdogInit(s.Port.Port_Number, &s.Measure);
}

// A new run's cycle state, on the time base of `measure`.
void ResetCycle(const FamilyDesc& family, ModuleRecord* module, const MeasureParams& measure) {
    BasicRuntime& rt = Runtime(module);
    SetTimeBase(measure, rt);
    rt.nextDue = 0;
    if (family.dueTimes == DueTimes::PerChannel)
        for (double& due : RuntimeOf<ChannelDueRuntime>(module).laterDue)
            due = 0;
    if (family.requests == Requests::OnePerChannel)
        rt.currentChannel = 0;
    if (family.writePolicy == WritePolicy::OnChange)
        OweFirstWrites(family, module);
}

int RegisterRequests(const StartContext& start) {
    if (AddRequests(start))
        return 1;
    Host.StopExperiment();
    if (start.family.requestRefusedText)
        ShowWarningId(start.module->name, start.family.requestRefusedText);
    return 0;
}

// A hardware module shared by several worksheet modules is set up once per
// experiment, by whichever of them the host starts first: the master's port is
// opened, the module probed, identified and configured with the master's
// settings before any of them registers a request or sends a command. A set-up
// that failed is not tried again in that experiment: its warning came once.
struct HardwareSetUp {
    const ModuleRecord* master;
    int run; // ScanRun() of the experiment it was set up in
    int model;
    bool ready;
};
std::vector<HardwareSetUp> hardwareSetUps;

HardwareSetUp* SetUpInThisRun(const ModuleRecord* master) {
    std::erase_if(hardwareSetUps, [](const HardwareSetUp& h) { return h.run != ScanRun(); });
    const auto found = std::ranges::find(hardwareSetUps, master, &HardwareSetUp::master);
    return found == hardwareSetUps.end() ? nullptr : &*found;
}

// A module without port fields that was loaded before its port's record
// takes that record now: its configuration commands carry its baud rate.
void TakePortSettingsWhereNone(ComPortConfig& port) {
    if (!HoldsPortSettings(port))
        GetPortConfig(&port, port.Port_Number);
}

// The master's port, probe, model check, configuration and watchdogs; the
// warnings go under the master's name, whose settings they are about.
bool SetUpHardware(const FamilyDesc& family, ModuleRecord* master, int& model) {
    StandardView s = View(family, master);
    TakePortSettingsWhereNone(s.Port);
    if (s.Port.Port_Number < 1 || s.Port.Port_Number > 16) {
        RefuseComPort(master, s.Port.Port_Number);
        return false;
    }
    if (!ModuleAddressValid(family, master) || !OpenCom(s.Port.Port_Number, master->name))
        return false;
    const Identified identified = IdentifyModule(family, master, model);
    if (identified == Identified::Refused)
        return false;
    const StartContext context{family, master, master->settings, Runtime(master).checksum, model,
                               -1,     master};
    if (identified != Identified::Unconfigured &&
        ((family.hooks.configure && !family.hooks.configure(context)) ||
         !SetUpModuleWatchdog(context, family.moduleWatchdog)))
        return false;
    ArmWatchdog(family, master);
    return true;
}

// One worksheet module of a shared hardware module: the hardware set up when
// none of the others has yet in this experiment, then its own requests on the
// master's port and address, with the master's checksum flag and time base.
int StartShared(const FamilyDesc& family, ModuleRecord* module, ModuleRecord* master) {
    TakePortSettingsWhereNone(View(family, master).Port);
    if (const Refusal refusal = CheckSettings(family, module)) {
        RefuseSetting(module, refusal);
        return 0;
    }
    int model = -1;
    if (const HardwareSetUp* done = SetUpInThisRun(master)) {
        if (!done->ready)
            return 0;
        model = done->model;
    } else {
        const bool ready = SetUpHardware(family, master, model);
        hardwareSetUps.push_back({master, ScanRun(), model, ready});
        if (!ready)
            return 0;
    }
    BasicRuntime& rt = Runtime(module);
    rt.checksum = Runtime(master).checksum;
    ResetCycle(family, module, View(family, master).Measure);
    const StartContext context{family, module, module->settings, rt.checksum, model, -1, master};
    if (!RegisterRequests(context))
        return 0;
    if (family.hooks.afterRequests && !family.hooks.afterRequests(context))
        return 0;
    ScanListSetPort(master, View(family, master).Port.Port_Number);
    ScanExpectDataEvery(View(family, master).Port.Port_Number, rt.blockDuration);
    ScanListReset();
    return 1;
}

int Start(const FamilyDesc& family, ModuleRecord* module) {
    if (!ScanInit())
        return 0;
    BasicRuntime& rt = Runtime(module);
    rt.errorWait = 0; // a pause left from the last run ends with it
    rt.waitUntil = 0;
    ModuleRecord* master = MasterOf(family, module);
    if (!master) {
        Host.ShowWarning(module->name, "Slave module has no master");
        return 0;
    }
    if (family.hooks.masterOf)
        return StartShared(family, module, master);
    StandardView s = View(family, module);
    TakePortSettingsWhereNone(s.Port);
    if (s.Port.Port_Number < 1 || s.Port.Port_Number > 16) {
        RefuseComPort(module, s.Port.Port_Number);
        return 0;
    }
    if (!ChannelAddressesValid(family, module) || !ModuleAddressValid(family, module))
        return 0;
    if (const Refusal refusal = CheckSettings(family, module)) {
        RefuseSetting(module, refusal);
        return 0;
    }
    if (!OpenCom(s.Port.Port_Number, module->name))
        return 0;
    int model = -1;
    int models[kMaxChannels] = {};
    const bool perChannel = PerChannelModules(family);
    const Identified identified = perChannel ? IdentifyChannelModules(family, module, model, models)
                                             : IdentifyModule(family, module, model);
    if (identified == Identified::Refused)
        return 0;
    const StartContext context{family, module, module->settings, rt.checksum,
                               model,  -1,     module,           perChannel ? models : nullptr};
    if (identified != Identified::Unconfigured && family.hooks.configure &&
        !family.hooks.configure(context))
        return 0;
    ResetCycle(family, module, s.Measure);
    if (!RegisterRequests(context))
        return 0;
    if (identified != Identified::Unconfigured &&
        !SetUpModuleWatchdog(context, family.moduleWatchdog))
        return 0;
    if (identified != Identified::Unconfigured && family.hooks.afterRequests &&
        !family.hooks.afterRequests(context))
        return 0;
    ArmWatchdog(family, module);
    ScanListSetPort(module, s.Port.Port_Number);
    ScanExpectDataEvery(s.Port.Port_Number, rt.blockDuration);
    ScanListReset();
    return 1;
}

// Every channel's module in turn: probed, identified and configured with its
// own checksum flag; `model` is the last one's. A silent module refuses the
// start without stopping the experiment.
Identified IdentifyChannelModules(const FamilyDesc& family, ModuleRecord* module, int& model,
                                  int (&models)[kMaxChannels]) {
    StandardView s = View(family, module);
    auto& flags = RuntimeOf<ChannelChecksumRuntime>(module).channelChecksum;
    model = -1;
    for (int k = 0; k < ChannelCount(family, module) && k < kMaxChannels; ++k) {
        const int address = s.AddressOf(HardwareChannel(family, module, k));
        const int probe = DetectChecksum(s.Port.Port_Number, address);
        if (probe == 0) {
            ShowChannelWarning(module, IDS_CHANNEL_NO_REPLY, k);
            return Identified::Refused;
        }
        flags[k] = probe == 1;
        model = models[k] = ReadModuleName(s.Port.Port_Number, address, flags[k]);
        if (!AcceptsModel(family, model)) {
            if (family.stopOnWrongModel)
                Host.StopExperiment();
            ShowChannelWarning(module, model < 0 ? IDS_CHANNEL_NO_REPLY : IDS_CHANNEL_WRONG_MODEL,
                               k);
            return Identified::Refused;
        }
        const StartContext channel{family, module, module->settings, flags[k], model, k, module};
        if (family.hooks.configureChannel && !family.hooks.configureChannel(channel))
            return Identified::Refused;
    }
    return Identified::Accepted;
}

int ModelMismatchText(const FamilyDesc& family, int model) {
    if (model == -2)
        return family.modelTexts.checksumHint;
    return model < 0 ? family.modelTexts.negative : family.modelTexts.positive;
}

// The module did not answer the probe: the family's question, or a refusal.
Identified NoAnswerAtStart(const FamilyDesc& family, ModuleRecord* module) {
    switch (family.noAnswer) {
    case NoAnswer::AskToStart:
        // Yes starts with the checksum flag as the last run left it.
        if (MessageBox(GetActiveWindow(), "Modul nicht ansprechbar. Trotzdem starten ?",
                       module->name, MB_YESNO) == IDYES)
            return Identified::Unconfigured;
        break;
    case NoAnswer::AskToContinue: {
        char question[256] = "";
        LoadString(LibraryInstance, IDS_CONTINUE_QUESTION, question, sizeof question);
        // Yes starts with the checksum flag as the last run left it.
        if (MessageBox(GetActiveWindow(), question, module->name, MB_YESNO) == IDYES)
            return Identified::Unchecked;
        Host.StopExperiment();
        break;
    }
    case NoAnswer::Stop:
        Host.StopExperiment();
        break;
    case NoAnswer::Refuse:
        break;
    }
    ShowWarningId(module->name, IDS_NO_REPLY);
    return Identified::Refused;
}

} // namespace

int ChannelChecksum(const FamilyDesc& family, const ModuleRecord* module, int channel) {
    if (PerChannelModules(family) && channel >= 0 && channel < kMaxChannels)
        return static_cast<const ChannelChecksumRuntime*>(module->runtime)
            ->channelChecksum[channel];
    return static_cast<const BasicRuntime*>(module->runtime)->checksum;
}

bool AcceptsModel(const FamilyDesc& family, int model) {
    if (std::ranges::find(family.acceptedModels, model) != family.acceptedModels.end())
        return true;
    const ModelRule& rule = family.modelRule;
    if (model == 0)
        return rule.acceptsZero;
    return rule.modulus > 0 && model > 0 && model % rule.modulus == rule.remainder;
}

Identified IdentifyModule(const FamilyDesc& family, ModuleRecord* module, int& model) {
    StandardView s = View(family, module);
    BasicRuntime& rt = Runtime(module);
    model = -1;
    const int probe = DetectChecksum(s.Port.Port_Number, s.Module_Address());
    if (probe == 0)
        return NoAnswerAtStart(family, module);
    rt.checksum = probe == 1;
    model = s.Module_Slot
                ? ReadSlotType(s.Port.Port_Number, s.Module_Address(), *s.Module_Slot, rt.checksum)
                : ReadModuleName(s.Port.Port_Number, s.Module_Address(), rt.checksum);
    if (!AcceptsModel(family, model)) {
        if (family.stopOnWrongModel)
            Host.StopExperiment();
        ShowWarningId(module->name, ModelMismatchText(family, model));
        return Identified::Refused;
    }
    return Identified::Accepted;
}

void SetTimeBase(const MeasureParams& m, BasicRuntime& rt) {
    if (m.Use_Global_Settings) {
        rt.dt = fGlobalMilliSecondsPerSample / 1000.0;
        rt.blockSize = static_cast<WORD>(uiGlobalBlockSize);
        rt.blockDuration = uiGlobalBlockSize * rt.dt;
    } else {
        rt.dt = m.Sample_Distance;
        rt.blockSize = 1;
        rt.blockDuration = m.Sample_Distance;
    }
}

int StartModule(const FamilyDesc& family, ModuleRecord* module) {
    MonitorExperimentStarted();
    SetWaitCursor();
    if (family.clock == Clock::SinceStart)
        RuntimeOf<TimedRuntime>(module).startTime = Host.CurrentExperimentTime(1);
    const int started = Start(family, module);
    if (started) {
        TripWatchAtStart(family, module);
        TellShortWatchdog(family, module);
    }
    SetArrowCursor();
    return started;
}

int StopModule(const FamilyDesc& family, ModuleRecord* module) {
    KeepUnconfirmedActions(family, module);
    ScanExit();
    if (family.resetWatchdogAtStop)
        WatchdogReset();
    CloseCom(BusView(family, module).Port.Port_Number);
    MonitorExperimentStopped();
    return 1;
}

bool FormatCommand(char (&buffer)[40], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n >= 0 && n <= kCommandLimit)
        return true;
    buffer[0] = '\0';
    return false;
}

int ProcessCommand(const FamilyDesc& family, ModuleRecord* module, char (&buffer)[40],
                   char expected, int checksum, int waitMs) {
    // An empty command is one that did not fit: it is never sent cut short.
    const char* command = buffer[0] != '\0' ? buffer : nullptr;
    char sent[sizeof buffer];
    std::memcpy(sent, buffer, sizeof buffer);
    bool positive = false;
    // A reply lost or garbled on the line is asked for once more, as the
    // scheduler does for its requests.
    for (int attempt = 0; command && attempt < 2 && !positive; ++attempt) {
        std::memcpy(buffer, sent, sizeof buffer);
        const int result = TransactCom(BusView(family, module).Port.Port_Number, buffer,
                                       kReplyLimit, checksum, waitMs);
        positive = result == COMRES_OK && buffer[0] == expected;
    }
    if (family.traceCommands) {
        Trace("ProcessCommand: ");
        Trace(buffer);
        Trace("\n");
        Trace(positive ? "Cont: positive Response\n" : "Abbruch: negative Response\n");
    }
    if (positive)
        return 1;
    Host.StopExperiment();
    ShowWarningId(module->name, IDS_COMMUNICATION);
    return 0;
}

int ProcessLenientCommand(const FamilyDesc& family, ModuleRecord* module, char (&buffer)[40],
                          char expected, int checksum, int waitMs) {
    if (!family.lenientBrands.Has(Brand) || buffer[0] == '\0')
        return ProcessCommand(family, module, buffer, expected, checksum, waitMs);
    TransactCom(BusView(family, module).Port.Port_Number, buffer, kReplyLimit, checksum, waitMs);
    return 1;
}

void Trace(const char* text) {
    OutputDebugString(text);
}

int ReplyByteAt(const char* reply, int position) {
    if (!reply || position < 0 || std::strlen(reply) < static_cast<std::size_t>(position) + 2)
        return -1;
    return ParseHexByte(reply + position);
}

} // namespace tmpl
