// A module family as the shared frame sees it: its data and its own steps.
//
// A family file (families/analog/kr2019.cpp is the reference) holds:
//   - its settings record: ModuleSettingsOf<its own fields>, with a
//     static_assert of the size and offsets its documentation gives;
//   - its field table, StandardFieldTable<Settings>(its own rows), built from
//     the record so the two cannot disagree;
//   - its tables (ranges, types, accepted models, one BrandRow per Brand);
//   - its own steps as FamilyHooks (defaults, settings check, configuration
//     commands at start, its dialog controls);
//   - one FamilyDesc, and TMPL_ENTRY_POINTS(Prefix, desc) for
//     Prefix_Register, Prefix_ModuleProc and Prefix_ProcessModule, which
//     builds/build_<name>.cpp lists in the start-up order.
// Everything else (message dispatch, create/load/delete, names, time base,
// start/stop, the process loop, the dialog frame, registration) is the
// frame's, in families/template/.
//
// Where a family departs from the analog input kind, it says so here:
//   - requests: OnePerModule makes the loop begin the request whose handle
//     sits in the run-time record (scanHandle) and leave currentChannel to
//     the family (the digital families keep their I/O state there);
//   - hooks.addRequests registers the family's own requests at start (e.g.
//     one ScanAddWriteDo on the state); without it, one ScanAddReadAi per output;
//   - hooks.deliverReply takes a finished reply into the host's blocks (e.g.
//     DeliverValue per output from the state bits); without it, output k
//     gets channel k's reading, and the output kind has nothing to deliver;
//   - hooks.process replaces the process loop; it may do its own step (e.g.
//     NewestInputSample into the output state) and then call ProcessModule;
//   - watchdog: ArmAtStart arms the port's keep-alive at start when
//     Watchdog_On is set; ArmedByFamily leaves the arming to the family's
//     configure step (only some models have a watchdog: WatchdogInit there).
//     Both tick the keep-alive at the module's turn (KeepAlive);
//   - resetWatchdogAtStop clears the keep-alive slots at stop.
// A family with its own start steps calls IdentifyModule and SetTimeBase.
#pragma once

#include "families/template/settings.h"
#include "host/library.h"
#include "host/records.h"

#include <span>

namespace tmpl {

struct FamilyDesc;

// Input kind: the channels are worksheet outputs; output kind: worksheet inputs.
enum class FamilyKind { Input, Output };

// What a start does when the module does not answer the checksum probe.
enum class NoAnswer {
    Stop,       // stop the experiment with string 1177
    AskToStart, // "Modul nicht ansprechbar. Trotzdem starten ?"; Yes starts unconfigured
};

// Which requests the module's bus cycle begins.
enum class Requests {
    OnePerChannel, // the handle in the channel record of the current channel
    OnePerModule,  // the handle in the run-time record
};

// How the family's modules take part in their port's host watchdog keep-alive.
enum class HostWatchdog {
    None,
    ArmAtStart,    // the frame arms the port at start when Watchdog_On is set
    ArmedByFamily, // the family's configure step arms it where the model has a watchdog
};

// Which text a model number outside the accepted list gets.
enum class ModelTexts {
    BySign,       // 1176 for a positive number, 1177 for a negative one
    ChecksumHint, // 1549 for -2, 1177 for any other negative number, else 1176
};

// What a family registers under one Brand.
struct BrandRow {
    BrandCode brand;
    const char* className;
    const char* fixedName;   // replaces the name string; nullptr keeps it
    const char* inputBitmap; // left empty when the resources lack it
    const char* caption;     // settings dialog caption; nullptr keeps the resource's
    int descriptionId;
};

// What a family's start configuration works with.
struct StartContext {
    const FamilyDesc& family;
    ModuleRecord* module;
    void* settings;
    int checksum;
    int model; // the model number read; -1 when the module was started without an answer
};

// A family's own steps; those it leaves out are null.
struct FamilyHooks {
    // Defaults of the family's own fields for a new module.
    void (*setDefaults)(const FamilyDesc& family, void* settings) = nullptr;
    // Names the first family field that is out of range (refused at start), else null.
    const char* (*checkSettings)(const FamilyDesc& family, const void* settings) = nullptr;
    // Configuration commands at start, after the model check; 0 fails the start.
    int (*configure)(const StartContext& start) = nullptr;
    // Registers the module's requests at start; 0 when one was refused (the
    // frame stops the experiment). Default: one ScanAddReadAi per output.
    int (*addRequests)(const StartContext& start) = nullptr;
    // A finished reply into the host's blocks; false when a block is missing
    // (the reply stays ready for a later call).
    bool (*deliverReply)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    // The host's process call in place of the frame's loop.
    int (*process)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    // Fills and selects the family's controls when the dialog opens.
    void (*dialogInit)(const FamilyDesc& family, HWND dialog, void* work) = nullptr;
    // A command from one of the family's controls; false: not the family's.
    bool (*dialogCommand)(const FamilyDesc& family, HWND dialog, void* work, int id,
                          int code) = nullptr;
    // Shows the family's per-channel controls along with name and unit.
    void (*showChannel)(const FamilyDesc& family, HWND dialog, void* work, int channel) = nullptr;
};

struct FamilyDesc {
    const char* restartNote; // "Restart 2019"
    FamilyKind kind;
    int channels;    // hardware channels; the dialog's channel buttons
    int modelNumber; // ScanList entry and module test
    std::span<const int> acceptedModels;
    NoAnswer noAnswer;
    ModelTexts modelTexts;
    Requests requests = Requests::OnePerChannel;
    HostWatchdog watchdog = HostWatchdog::None;
    bool resetWatchdogAtStop = false;

    SettingsLayout layout;
    const FieldDesc* fieldTable;
    int runtimeSize = kBasicRuntimeSize; // a family with a larger record says so
    int channelRuntimeSize = kChannelRuntimeSize;

    const char* defaultChannelName; // printf format with the 0-based channel
    const char* defaultUnit;

    const char* dialogName;
    std::span<const int> hardwareControls; // locked while an experiment runs
    int helpId;

    int menuCommand;
    int nameId;
    const char* iconBitmap;
    std::span<const BrandRow> brands;

    FamilyHooks hooks;
    const void* data = nullptr; // the family's own tables, for its hooks
};

// The row of the current Brand, or null when the family is not offered under it.
const BrandRow* CurrentBrandRow(const FamilyDesc& family);

inline StandardView View(const FamilyDesc& family, const ModuleRecord* module) {
    return View(family.layout, module->settings);
}
inline BasicRuntime& Runtime(const ModuleRecord* module) {
    return *static_cast<BasicRuntime*>(module->runtime);
}
template <class S> S& SettingsOf(void* settings) {
    return *static_cast<S*>(settings);
}

// ---- the frame: template positions ----
// The type under the current Brand, with the entry points TMPL_ENTRY_POINTS defines.
int Register(const FamilyDesc& family, ModuleProcFn moduleProc, ProcessModuleFn processModule);
LRESULT ModuleProc(const FamilyDesc& family, ModuleRecord* module, UINT message, WPARAM wParam,
                   LPARAM lParam);
// The frame's process loop (a family's own process step may end in it).
int ProcessModule(const FamilyDesc& family, ModuleRecord* module);
// The host's process call: the family's own step where it has one, else the loop.
int ProcessEntry(const FamilyDesc& family, ModuleRecord* module);

int CreateModule(const FamilyDesc& family, ModuleRecord* module);
int LoadModule(const FamilyDesc& family, ModuleRecord* module);
int StartModule(const FamilyDesc& family, ModuleRecord* module);
int StopModule(const FamilyDesc& family, ModuleRecord* module);
int ShowSettingsDialog(const FamilyDesc& family, ModuleRecord* module);

// Start steps for a family's own start. IdentifyModule probes the checksum
// mode and checks the model (`model` is -1 when no answer came).
enum class Identified {
    Refused,      // the experiment was stopped, or the user said No
    Accepted,     // configure the module
    Unconfigured, // no answer, and the user chose to start anyway
};
Identified IdentifyModule(const FamilyDesc& family, ModuleRecord* module, int& model);
// dt, block size and block duration from the module's time base.
void SetTimeBase(const MeasureParams& m, BasicRuntime& rt);

// Blocking command for the start configuration: the reply replaces the
// command in `buffer`; 1 when the transaction succeeded and the reply begins
// with `expected`, else the experiment is stopped with string 1178 and 0.
int ProcessCommand(const FamilyDesc& family, ModuleRecord* module, char (&buffer)[40],
                   char expected, int checksum, int waitMs);
// Formats a command into `buffer`; false when it would not fit a command
// line, and ProcessCommand then fails on it without sending anything.
bool FormatCommand(char (&buffer)[40], const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Settings dialog: the shared dialog procedure and the current channel's
// fields (channels above 15, such as "none", are left alone).
BOOL SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SaveChannelFields(HWND dialog, unsigned channel);
void ShowChannelFields(HWND dialog, unsigned channel);
unsigned CurrentChannel(); // 0xFFFF for none

// The module's worksheet channels: outputs for the input kind, inputs for the output kind.
int ChannelCount(const FamilyDesc& family, const ModuleRecord* module);

// Process-loop steps the families share. ErrorWaitOver: false while the
// module pauses after a bus error; at the end of the pause it notes the
// family's restart and makes the next block due at once.
bool ErrorWaitOver(const FamilyDesc& family, BasicRuntime& rt);
// The block's time, distance and count from the run-time record, every
// sample the one reading.
void FillBlock(DataBlock& block, const BasicRuntime& rt, float value);
// FillBlock into output `output`'s current block; false when the host has none.
bool DeliverValue(ModuleRecord* module, int output, float value);
// The port's keep-alive at the module's turn, for families in the host
// watchdog whose module has Watchdog_On set.
void KeepAlive(const FamilyDesc& family, ModuleRecord* module);

// The newest sample of worksheet input `input`, for the output kind: true
// with `value` when the host had a block with samples; the block goes back
// either way, and a block without samples is no new value.
bool NewestInputSample(ModuleRecord* module, int input, float& value);

// The hardware channel of worksheet channel k: the k-th set bit of the mask, or -1.
int ChannelOfConnection(WORD mask, int k);

} // namespace tmpl

// Declares a family's three entry points (for the build's registration list).
#define TMPL_DECLARE_ENTRY_POINTS(Prefix)                                                          \
    int Prefix##_Register();                                                                       \
    LRESULT Prefix##_ModuleProc(ModuleRecord* module, UINT message, WPARAM wParam, LPARAM lParam); \
    int Prefix##_ProcessModule(ModuleRecord* module)

// A family's three entry points, routed into the frame:
//   TMPL_ENTRY_POINTS(Kr2019, kKr2019) defines Kr2019_Register,
//   Kr2019_ModuleProc and Kr2019_ProcessModule (the family's own process
//   step where hooks.process gives one).
#define TMPL_ENTRY_POINTS(Prefix, family)                                                          \
    int Prefix##_Register() {                                                                      \
        return ::tmpl::Register(family, Prefix##_ModuleProc, Prefix##_ProcessModule);              \
    }                                                                                              \
    LRESULT Prefix##_ModuleProc(ModuleRecord* module, UINT message, WPARAM wParam,                 \
                                LPARAM lParam) {                                                   \
        return ::tmpl::ModuleProc(family, module, message, wParam, lParam);                        \
    }                                                                                              \
    int Prefix##_ProcessModule(ModuleRecord* module) {                                             \
        return ::tmpl::ProcessEntry(family, module);                                               \
    }
