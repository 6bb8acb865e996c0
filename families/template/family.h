// A module family as the shared frame sees it: its data and its own steps.
//
// A family file (families/analog/kr2019.cpp is the reference) holds:
//   - its settings record: ModuleSettingsOf<its own fields> (or a record of
//     its own order), with a static_assert of the size and offsets its
//     documentation gives;
//   - its field table, StandardFieldTable<Settings>(its own rows), built from
//     the record so the two cannot disagree;
//   - its tables (ranges, types, accepted models, one BrandRow per Brand);
//   - its own steps as FamilyHooks;
//   - one FamilyDesc, and TMPL_ENTRY_POINTS(Prefix, desc) for
//     Prefix_Register, Prefix_ModuleProc and Prefix_ProcessModule, which
//     the build's registration list names in the start-up order.
// Everything else (message dispatch, create/load/delete, names, time base,
// start/stop, the process loop, the dialog frame, registration) is the
// frame's, in families/template/. docs/family-frame.md says how to add a
// family and lists, group by group, every way a family departs from the
// frame with the field, hook or helper that serves it.
#pragma once

#include "families/template/brand_set.h"
#include "families/template/module_watchdog.h"
#include "families/template/setting_refusal.h"
#include "families/template/settings.h"
#include "host/library.h"
#include "host/records.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <type_traits>

namespace tmpl {

struct FamilyDesc;
struct SharedModule;

// Input kind: the channels are worksheet outputs; output kind: worksheet inputs.
enum class FamilyKind { Input, Output };

// What a start does when the module does not answer the checksum probe.
enum class NoAnswer {
    Stop,          // stop the experiment with string 1177
    AskToStart,    // "Modul nicht ansprechbar. Trotzdem starten ?": Yes starts without the
                   // model check and configuration, No refuses with 1177
    AskToContinue, // string 1640: Yes skips only the model check (the checksum flag stays
                   // as the last run left it), No stops with 1177
    Refuse,        // string 1177; the start fails, the experiment is not stopped
};

// The string a model number outside the accepted ones gets.
struct ModelTexts {
    int checksumHint; // -2: the module answered only with checksums
    int negative;     // any other negative number
    int positive;     // 0 and above
};
inline constexpr ModelTexts kTextsBySign{1177, 1177, 1176};
inline constexpr ModelTexts kTextsWithChecksumHint{1549, 1177, 1176};

// Model numbers accepted by their last digits (0 by the flag).
struct ModelRule {
    int modulus = 0; // 0: no rule
    int remainder = 0;
    bool acceptsZero = false;
};

// Which requests the module's bus cycle begins.
enum class Requests {
    OnePerChannel, // the handle in the channel record of the current channel
    OnePerModule,  // the handle in the run-time record, on the module's I/O state
};

// How the family's modules take part in their port's host watchdog keep-alive.
enum class HostWatchdog {
    None,
    ArmAtStart,    // the frame arms the port at start when Watchdog_On is set
    ArmedByFamily, // the family's start steps arm it where the model has a watchdog
};

// When an output family with one request writes its state.
enum class WritePolicy {
    EveryBlock, // once per block duration
    OnChange,   // only when a used line changed, and at the first turn of a run; with one
                // request per channel, a channel only when its value changed and it is due
                // (ChangeChannelRuntime), and not before its input's first value
};

// Whether the module's outputs share one due time.
enum class DueTimes {
    PerModule,  // one pass over all outputs per block duration
    PerChannel, // each output its own (ChannelDueRuntime); one not due is passed over
};

// Which clock the due times follow.
enum class Clock {
    Experiment, // the host's experiment time
    SinceStart, // seconds since the module's start (the record keeps its start time)
};

// What a names import takes besides the names.
enum class ImportTakes { ByKind, Units, CopyFlags };

// When the module's channel numbers are given to the host.
enum class Numbering {
    Always,    // at create, load and the dialog's OK
    AtOkOnly,  // at the dialog's OK only
    NotAtLoad, // at create and the dialog's OK
    Never      // not at all: the channels are the inputs in order
};

// What the output connectors get at MODMSG_TIMEBASE.
enum class ConnectorTimeBase {
    GlobalOrOwn, // the host's global time base, or the module's own sample distance
    OwnOnly,     // the module's own; under the global one the connector is left alone
};

// The name and unit a new module gives one channel of fixed function.
struct ChannelDefault {
    const char* name;
    const char* unit;
};

// How the channel bar switches channels.
enum class ChannelBar {
    Mask,      // double-clicks switch one channel, with Ctrl a range
    MaskPlain, // double-clicks switch one channel, Ctrl or not; help stays where it was
    Count,     // the less and more buttons add and remove channels at the end
    // A left double-click acts on an off channel only, with Ctrl from the
    // current one to it; the right one as with Mask.
    MaskFromOff,
    // Only a right double-click switches a channel, off, Ctrl or not; help
    // stays where it was (a Brand's bar whose channels are not added).
    MaskOffOnly,
};

// What the check box 23930 of the output kind shows.
enum class CopyBox {
    None,          // the dialog has none (input kind)
    ShowsOwnName,  // checked while the channel keeps its own name
    LeftAlone,     // the box keeps the mark the user gave it
    ShowsCopyFlag, // checked while the channel takes its source's name
};

// The channel buttons a dialog shows under a Brand: the first `count` (0: all),
// moved `shift` pixels to the right or, with kCentreButtons, centred. With
// `overHost` the dialog is then centred anew over the host's main window (the
// buttons keep the states the bar gave them).
struct ShownButtons {
    unsigned count = 0;
    int shift = 0;
    bool overHost = false;
};
// A request on the module's I/O state in the run-time record: one of the
// bus layer's registration functions, through TMPL_STATE_REQUEST.
using StateRequestFn = int (*)(int com, int address, void* state, BOOL checksum);
// A request of one channel on the value in its channel record: one of the bus
// layer's registration functions (ScanAddReadAi, ScanAddWriteAo, ...).
using ChannelRequestFn = int (*)(int com, int address, int channel, float* data, BOOL checksum);

// What a family registers under one Brand, and what it does differently there.
struct BrandRow {
    BrandCode brand;
    const char* className;
    const char* fixedName;   // replaces the name string; nullptr keeps it
    const char* inputBitmap; // left empty when the resources lack it
    const char* caption;     // settings dialog caption; nullptr keeps the resource's
    int descriptionId;
    const char* channelName = nullptr;        // default channel name; nullptr: the family's
    const char* dialogName = nullptr;         // dialog resource; nullptr: the family's
    int channelLimit = -1;                    // channels accepted; -1: the family's; 0: none
    std::span<const int> hiddenControls = {}; // hidden when the dialog opens
    // One request per module: the request and the lines of the I/O state
    // under this Brand; nullptr and 0: the family's.
    StateRequestFn stateRequest = nullptr;
    int stateBits = 0;
    ShownButtons shownButtons = {};
    std::optional<ChannelBar> channelBar = {}; // the bar's rule; none: the family's
    // One request per channel: the request, and whether its command names the
    // channel, under this Brand; nullptr and no value: the family's.
    ChannelRequestFn channelRequest = nullptr;
    std::optional<bool> channelInCommand = {};
    int testModel = 0;    // the Test button's model; 0: the family's
    int watchdogBits = 0; // the watchdog button's lines; 0: the family's
};

// A drop-down list bound to an int field of the settings: the range or sensor
// type a dialog offers, module-wide or per channel, whose choice may also set
// the unit. The frame fills it, stores a choice, and refuses at start a
// worksheet value that no entry that applies has.
struct ListChoice {
    int code;         // the field's value
    const char* text; // nullptr: string `textId`, formatted with `letter` when it has one
    const char* unit; // the unit the choice gives; nullptr: the units stay
    int textId = 0;
    char letter = 0;
    BrandSet brands = BrandSet::All(); // offered under these Brands
};
struct FieldRef {
    uint32_t offset;    // an int32 field, or the first of a channel array of them
    const char* member; // its name in the record ("Family.Range")
};
// The field in a settings record, or element `index` of its channel array.
inline int32_t& FieldAt(const FieldRef& field, void* settings, int index = 0) {
    return reinterpret_cast<int32_t*>(static_cast<unsigned char*>(settings) + field.offset)[index];
}
// The entries a list offers for the record as it stands. A locked list shows
// its entries with the first selected and takes no choice; its field is then
// neither set by the dialog nor checked at start.
struct ListEntries {
    std::span<const ListChoice> choices;
    bool locked = false;
};
struct BoundList {
    int control;
    FieldRef field;
    bool perChannel = false; // the list shows and sets the current channel's element
    std::span<const ListChoice> choices = {}; // unused with choicesFor
    int unitChannels = 0; // module-wide list: the channels whose unit a choice sets
    // A per-channel list that holds its entries, none selected, while no
    // channel is current (its entries follow no other field).
    bool filledWithoutChannel = false;
    // Entries that depend on other fields of the record (a gate time by the
    // mode, a slew rate by the range), for `element` 0 of a module-wide list
    // or the channel of a per-channel one; null: `choices`. The dialog fills
    // the list again after every choice in a list.
    ListEntries (*choicesFor)(const FamilyDesc& family, const void* settings,
                              int element) = nullptr;
};
// TMPL_LIST_FIELD(Settings, Family.Range) or, for one per channel,
// TMPL_LIST_FIELD16(Settings, Family.TC_Type).
#define TMPL_LIST_FIELD(S, member)                                                                 \
    (::tmpl::FieldRef{[] {                                                                         \
                          static_assert(                                                           \
                              std::is_same_v<decltype(std::declval<S&>().member), int32_t>);       \
                          return static_cast<uint32_t>(offsetof(S, member));                       \
                      }(),                                                                         \
                      #member})
#define TMPL_LIST_FIELD16(S, member)                                                               \
    (::tmpl::FieldRef{[] {                                                                         \
                          static_assert(                                                           \
                              std::is_same_v<decltype(std::declval<S&>().member), int32_t[16]>);   \
                          return static_cast<uint32_t>(offsetof(S, member));                       \
                      }(),                                                                         \
                      #member})

// A part of a settings record: a field or a whole array of one.
struct RecordPart {
    uint32_t offset;
    uint32_t size;
};
// TMPL_RECORD_PART(Settings, Family.Alarm_Output).
#define TMPL_RECORD_PART(S, member)                                                                \
    (::tmpl::RecordPart{static_cast<uint32_t>(offsetof(S, member)),                                \
                        static_cast<uint32_t>(sizeof(std::declval<S&>().member))})

// What a family's start steps work with.
struct StartContext {
    const FamilyDesc& family;
    ModuleRecord* module;
    void* settings;
    int checksum;
    int model;        // the model number read; -1 when the module was started without the check
    int channel = -1; // a per-channel step: the channel whose module it configures
    // The module whose port and address the requests and commands use: a
    // slave's master (hooks.masterOf); the module itself, or null, otherwise.
    // A slave starts with its master's checksum flag and model -1.
    ModuleRecord* master = nullptr;
    // A record with one address per channel: the model each channel's module
    // reported, by worksheet channel; null otherwise.
    const int* channelModels = nullptr;
};

template <class T, int (*Add)(int, int, T*, BOOL)>
int AddStateRequest(int com, int address, void* state, BOOL checksum) {
    return Add(com, address, static_cast<T*>(state), checksum);
}
template <class F> struct StateTypeOf;
template <class T> struct StateTypeOf<int (*)(int, int, T*, BOOL)> { using type = T; };

// ---- slot cards ----
// A family whose record has Module_Slot serves a card in a slot of a
// controller: the frame probes the controller, reads the card's type from the
// slot, tests the card from the dialog's Test button, offers the slot list
// (IDC_SLOT) and registers the module's requests with the slot. Its card
// number is modelNumber; its requests are the bus layer's slot adders.
using SlotStateRequestFn = int (*)(int com, int address, int slot, void* state, BOOL checksum);
using SlotChannelRequestFn = int (*)(int com, int address, int slot, int channel, float* value,
                                     BOOL checksum);
template <class T, int (*Add)(int, int, int, T*, BOOL)>
int AddSlotStateRequest(int com, int address, int slot, void* state, BOOL checksum) {
    return Add(com, address, slot, static_cast<T*>(state), checksum);
}
template <class F> struct SlotStateTypeOf;
template <class T> struct SlotStateTypeOf<int (*)(int, int, int, T*, BOOL)> { using type = T; };
struct SlotRequests {
    SlotStateRequestFn state = nullptr;     // one request per module, on its I/O state
    SlotChannelRequestFn channel = nullptr; // one per channel; null: ScanAddReadSlotAi
};

// ---- the host's actions on a module ----
// Actions wait in a ring of at most three codes until the module's next idle
// turns, which send their commands through the port's turn before it measures. A code
// waits at most once, so a family of up to three codes never fills it.
struct ActionRing {
    int32_t codes[3];
    int32_t count;
    int32_t readIndex;
    int32_t writeIndex;
};
// One action the family offers. The action is refused (0) while `accepts`
// says no; once queued, `queued` applies its change (an output pattern).
struct ActionRow {
    int number;       // the host's action number
    const char* name; // the name the host shows (it keeps 20 characters)
    int textId;       // the display text
    int code;         // the code queued
    bool (*accepts)(const FamilyDesc& family, ModuleRecord* module, WPARAM argument) = nullptr;
    void (*queued)(const FamilyDesc& family, ModuleRecord* module, WPARAM argument) = nullptr;
};
struct Actions {
    std::span<const ActionRow> rows; // empty: the family offers none
    // The ring the module's actions wait in (its own run-time record, or a
    // record it shares).
    ActionRing* (*ring)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    // Sends the commands of one code through SendActionCommand.
    void (*send)(const FamilyDesc& family, ModuleRecord* module, int code) = nullptr;
    // Whether this module offers its actions, for the host's index; null: always.
    bool (*offered)(const FamilyDesc& family, const ModuleRecord* module, WPARAM index) = nullptr;
    // False where the family's start empties the ring (its configuration
    // sets what the actions would): a code unconfirmed at the stop is then
    // told at once, not kept for a run that would drop it.
    bool keptForNextRun = true;
};

// A family's own steps; those it leaves out are null.
struct FamilyHooks {
    // ---- settings ----
    // Defaults of the family's own fields for a new module.
    void (*setDefaults)(const FamilyDesc& family, void* settings) = nullptr;
    // The first family field that is out of range (refused at start), else none.
    Refusal (*checkSettings)(const FamilyDesc& family, const void* settings) = nullptr;

    // ---- module life ----
    // The family's own step before the frame's create defaults, and before
    // the frame's load steps (the instance table of a hardware module shared
    // by several worksheet modules); 0 refuses, the family has said why.
    int (*beforeCreate)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    int (*beforeLoad)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    // The family's own step at create, once the frame's create steps
    // succeeded and the module is listed (it enters the instance table of a
    // shared hardware module). 0 refuses the create (the family has said
    // why), and the module leaves the ScanList again.
    int (*afterCreate)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    // The family's own step at load, once the frame's load steps succeeded
    // and the module is listed: run-time state it sets, fields it rebuilds
    // from others. 0 refuses the load (the family has said why), and the
    // module leaves the ScanList again.
    int (*afterLoad)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    // The family's own step at delete, after the module left the ScanList
    // (another worksheet module takes over the hardware module).
    void (*afterDelete)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    // Whether the module stands in the ScanList and runs the bus cycle; null: every module.
    bool (*listed)(const FamilyDesc& family, const ModuleRecord* module) = nullptr;
    // The time base the module's connectors follow (another module's); null
    // answers MODMSG_TIMEBASE with 0, after the family's message. Default: its own.
    const MeasureParams* (*timeBaseOf)(const FamilyDesc& family, ModuleRecord* module) = nullptr;

    // ---- start ----
    // Configuration commands at start, after the model check; 0 fails the
    // start. A slave of a shared module has none: its master configures.
    int (*configure)(const StartContext& start) = nullptr;
    // A record with one address per channel: each channel's module is probed
    // and identified in turn, and configured by this step (with its checksum
    // flag and model) before `configure` runs with the last channel's model.
    int (*configureChannel)(const StartContext& start) = nullptr;
    // Registers the module's requests at start; 0 when one was refused (the
    // frame stops the experiment). Default: one ScanAddReadAi per output, or
    // the state request (FamilyDesc::stateRequest) for one request per module.
    int (*addRequests)(const StartContext& start) = nullptr;
    // Commands after the requests are registered (the module's own watchdog);
    // also on a start without the model check, and on a slave's start (its
    // master's port and address in StartContext::master). 0 fails the start.
    int (*afterRequests)(const StartContext& start) = nullptr;

    // ---- experiment cycle ----
    // The value an output's write carries for an input's sample (never a NaN):
    // limited to the range of hardware channel `channel`. Default: the sample.
    float (*outputValue)(const FamilyDesc& family, const void* settings, int channel,
                         float sample) = nullptr;
    // The request that output k's value comes from, for a family whose
    // outputs share requests: outputs next to each other with one request
    // are filled from one reply. Default: the output's own channel request.
    int (*outputRequest)(const FamilyDesc& family, ModuleRecord* module, int output) = nullptr;
    // A finished reply into the host's blocks; false when a block is missing
    // (the reply stays ready for a later call).
    bool (*deliverReply)(const FamilyDesc& family, ModuleRecord* module) = nullptr;
    // The host's process call in place of the frame's loop.
    int (*process)(const FamilyDesc& family, ModuleRecord* module) = nullptr;

    // ---- settings dialog ----
    // Fills and selects the family's controls when the dialog opens.
    void (*dialogInit)(const FamilyDesc& family, HWND dialog, void* work) = nullptr;
    // A command from one of the family's controls; false: not the family's.
    bool (*dialogCommand)(const FamilyDesc& family, HWND dialog, void* work, int id,
                          int code) = nullptr;
    // Shows the family's per-channel controls along with name and unit.
    void (*showChannel)(const FamilyDesc& family, HWND dialog, void* work, int channel) = nullptr;
    // Last step of the dialog's opening, after the caption (controls moved or
    // hidden by Brand).
    void (*dialogLayout)(const FamilyDesc& family, HWND dialog, void* work) = nullptr;
    // Saves the family's per-channel fields along with name and unit.
    void (*saveChannel)(const FamilyDesc& family, HWND dialog, void* work, int channel) = nullptr;
    // The family's steps at OK, before the frame's; false keeps the dialog open.
    bool (*dialogOk)(const FamilyDesc& family, HWND dialog, void* work) = nullptr;
    // The dialog resource of one module, where its settings choose it;
    // nullptr opens none. Default: the Brand's, else the family's.
    const char* (*dialogResource)(const FamilyDesc& family, const ModuleRecord* module) = nullptr;
    // The channel buttons of one module's dialog, where its settings choose
    // them; a count outside 1..16 is reported and ends the dialog.
    int (*barButtons)(const FamilyDesc& family, const ModuleRecord* module) = nullptr;
    // The Unit entry the dialog shows and edits for a channel, where it is
    // not the channel's own; one the record lacks is left alone.
    int (*unitSlot)(const FamilyDesc& family, const void* work, int channel) = nullptr;
    // The Unit entry the host reads for a channel (MODMSG_UNIT), where it is
    // not the channel's own; one the record lacks gives the channel's own. A
    // names export hands out every channel's own entry all the same: the
    // module that imports them shows them by its own choice.
    int (*hostUnitSlot)(const FamilyDesc& family, const void* settings, int channel) = nullptr;

    // ---- instances ----
    // The kind of one module where its settings choose it (the instances of
    // one hardware module): the dialog's OK sizes and numbers it by that kind.
    FamilyKind (*instanceKind)(const FamilyDesc& family, const ModuleRecord* module) = nullptr;
    // The module whose port, address and measurement settings count for this
    // one (the master of a shared hardware module, which alone opens, probes
    // and configures it); null for a slave without master. Default: itself.
    ModuleRecord* (*masterOf)(const FamilyDesc& family, const ModuleRecord* module) = nullptr;
};

struct FamilyDesc {
    const char* restartNote; // "Restart 2019"
    FamilyKind kind;

    // ---- channels ----
    int channels; // hardware channels: the bits Channel_Mask may have
    // Channels MODMSG_CHECK_CHANNELS took (0: channels), so a stored worksheet
    // may have them; a new module is offered no more than its module has.
    int channelLimit = 0;
    int barButtons = 0;    // channel buttons of the dialog; 0: channels
    int namedChannels = 0; // channels named at create; 0: every slot of the record
    // Channels reached (0: every slot of the record) by the names messages
    // (MODMSG_INPUT_NAME, MODMSG_COPY_NAMES), by the dialog's channel fields
    // and by a names export or import.
    int nameRange = 0;
    int fieldRange = 0;
    int transferRange = 0;
    int exportRange = 0; // channels a names export reaches; 0: transferRange

    // ---- identification ----
    int modelNumber; // the Test button's model (a Brand's row may name another)
    int scanTag = 0; // the ScanList entry's tag; 0: modelNumber
    std::span<const int> acceptedModels;
    ModelRule modelRule = {}; // accepted besides the list
    NoAnswer noAnswer;
    ModelTexts modelTexts;
    bool stopOnWrongModel = true; // false: refused without stopping the experiment
    // Shown, with the experiment stopped, for a module address outside
    // LowestModuleAddress..255 before the port is opened; 0: the frame's
    // refusal of a setting out of range.
    int addressRefusedText = 0;
    // Brands under which a lenient configuration command (ProcessLenientCommand)
    // goes on whatever the reply.
    BrandSet lenientBrands = {};
    // ProcessCommand writes each reply and its verdict to the debugger output.
    bool traceCommands = false;

    // ---- start and experiment cycle ----
    Requests requests = Requests::OnePerChannel;
    // One request per channel: its kind (nullptr: ScanAddReadAi), and whether
    // the command names the channel or the module as a whole (channel -1);
    // a Brand's row may say otherwise.
    ChannelRequestFn channelRequest = nullptr;
    bool channelInCommand = true;
    StateRequestFn stateRequest = nullptr; // one request per module: on the I/O state
    int stateBits = 8;                     // lines of the I/O state
    SlotRequests slotRequests = {};        // a slot card's (a record with Module_Slot)
    int requestRefusedText = 0; // shown when a request is refused (besides the bus's own)
    HostWatchdog watchdog = HostWatchdog::None;
    BrandSet watchdogBrands = BrandSet::All(); // Brands under which it takes part
    // The module's own watchdog set up at start, by Brand and reported model
    // (module_watchdog.h); the first row that fits applies.
    std::span<const ModuleWatchdog> moduleWatchdog = {};
    bool resetWatchdogAtStop = false;
    WritePolicy writePolicy = WritePolicy::EveryBlock;
    Clock clock = Clock::Experiment;
    DueTimes dueTimes = DueTimes::PerModule;
    // Written to the debugger output for each output passed over as not yet due.
    const char* passOverTrace = nullptr;

    // ---- settings record ----
    SettingsLayout layout;
    const FieldDesc* fieldTable;
    int runtimeSize = kBasicRuntimeSize; // a family with a larger record says so
    int channelRuntimeSize = kChannelRuntimeSize;
    bool checksVersion = true;      // a loaded record below version 1 is refused
    const char* defaultChannelName; // printf format with the 0-based channel
    const char* defaultUnit;        // nullptr: a new module's units are left alone

    // ---- module messages ----
    bool exchangesNames = true; // CHECK_CHANNELS, EXPORT_NAMES and IMPORT_NAMES
    ImportTakes importTakes = ImportTakes::ByKind;
    Numbering numbering = Numbering::Always;
    int answer172 = 1;
    Actions actions = {};
    int createdChannels = 0; // channels of every new module; 0: the host's, at least one
    // Names and units of a new module's fixed-function channels (the others
    // are left alone); empty: the default name and unit for namedChannels.
    std::span<const ChannelDefault> channelDefaults = {};
    int importedUnits = 0; // units a names import takes; 0: the transfer range
    // Fields a names import leaves as they are, where it sets the others to
    // their create defaults again (choices of the user the names do not carry).
    std::span<const RecordPart> keptAtImport = {};
    ConnectorTimeBase connectorTimeBase = ConnectorTimeBase::GlobalOrOwn;
    // Worksheet modules sharing one hardware module: their link fields
    // (families/template/shared_module.h); null for a family without.
    const SharedModule* shared = nullptr;

    // ---- settings dialog ----
    const char* dialogName;
    std::span<const int> hardwareControls; // locked while an experiment runs
    std::span<const BoundList> lists = {}; // the family's range and type lists
    int helpId;
    ChannelBar channelBar = ChannelBar::Mask;
    CopyBox copyBox = CopyBox::None;
    int watchdogBits = 0;                            // the watchdog button's lines; 0: no button
    BrandSet watchdogButtonBrands = BrandSet::All(); // where the button is shown
    bool okNeedsChannel = false; // OK keeps the dialog open while no channel is in use
    // Messages 1031 and 1032 copy to the other channels of Channel_Mask, not to
    // the first channels of the active count.
    bool copiesToMask = false;

    // ---- registration ----
    int menuCommand;
    int nameId;
    const char* iconBitmap;
    std::span<const BrandRow> brands;
    int registrationHelpId = 0; // 0: helpId

    FamilyHooks hooks;
    const void* data = nullptr; // the family's own tables, for its hooks
};

// The module's kind: the instance's own where the family has one, else the family's.
inline FamilyKind KindOf(const FamilyDesc& family, const ModuleRecord* module) {
    return family.hooks.instanceKind ? family.hooks.instanceKind(family, module) : family.kind;
}
// The module whose port, address and measurement settings count for
// `module`: its master where the family has one (null: a slave without
// master), else the module itself.
inline ModuleRecord* MasterOf(const FamilyDesc& family, const ModuleRecord* module) {
    return family.hooks.masterOf ? family.hooks.masterOf(family, module)
                                 : const_cast<ModuleRecord*>(module);
}
// The module the bus works through for `module`: its master, or itself when it has none.
inline ModuleRecord* BusModule(const FamilyDesc& family, const ModuleRecord* module) {
    ModuleRecord* master = MasterOf(family, module);
    return master ? master : const_cast<ModuleRecord*>(module);
}
// The settings the bus uses for `module`.
inline StandardView BusView(const FamilyDesc& family, const ModuleRecord* module) {
    return View(family.layout, BusModule(family, module)->settings);
}
// The bytes of run-time record the frame uses for this family (the basic
// record, or the larger one its clock, due times, addresses or writes need);
// a registration with less is refused.
int RequiredRuntimeSize(const FamilyDesc& family);
// The same for each channel's record (a change-writing output keeps the last
// value it sent there).
int RequiredChannelRuntimeSize(const FamilyDesc& family);

// The numbers that default to another one.
int ChannelLimit(const FamilyDesc& family); // by the Brand's row where it has one
int BarButtons(const FamilyDesc& family);
ChannelBar ChannelBarRule(const FamilyDesc& family); // by the Brand's row where it has one
int ScanTag(const FamilyDesc& family);
// The module's one request and the lines of its I/O state, by the Brand's row.
StateRequestFn StateRequest(const FamilyDesc& family);
uint32_t StateLines(const FamilyDesc& family);
// How many channels a module of the family has under the Brand: an output
// module written its whole state at once has no more than its state's lines.
int ModuleChannels(const FamilyDesc& family);
// How many a stored worksheet may name: what the host was once offered, also
// where the module has fewer. The lines beyond the module's are not driven.
int StoredChannels(const FamilyDesc& family);
// One request per channel: the request and whether it names the channel, by the Brand's row.
ChannelRequestFn ChannelRequest(const FamilyDesc& family);
bool ChannelInCommand(const FamilyDesc& family);
// The Test button's model and the watchdog button's lines, by the Brand's row.
int TestModel(const FamilyDesc& family);
int WatchdogBits(const FamilyDesc& family);

// The row of the current Brand, or null when the family is not offered under it.
const BrandRow* CurrentBrandRow(const FamilyDesc& family);

// A BrandRow field under the current Brand where its row gives one, else
// `fallback`: a row leaves a field to the family with nullptr, 0 or no value.
template <class F, class T> T ByBrand(const FamilyDesc& family, F BrandRow::*field, T fallback) {
    const BrandRow* row = CurrentBrandRow(family);
    if (!row)
        return fallback;
    const F& value = row->*field;
    if constexpr (requires { value.has_value(); })
        return value ? T(*value) : fallback;
    else if constexpr (std::is_pointer_v<F>)
        return value ? T(value) : fallback;
    else
        return value > 0 ? T(value) : fallback;
}

inline StandardView View(const FamilyDesc& family, const ModuleRecord* module) {
    return View(family.layout, module->settings);
}
inline BasicRuntime& Runtime(const ModuleRecord* module) {
    return *static_cast<BasicRuntime*>(module->runtime);
}
template <class S> S& SettingsOf(void* settings) {
    return *static_cast<S*>(settings);
}
// The I/O state of a family with one request per module: the lines read, or
// the lines to be written, in the run-time record's first field.
inline uint32_t& IoState(const ModuleRecord* module) {
    return reinterpret_cast<uint32_t&>(Runtime(module).currentChannel);
}
// A family's own run-time record, which begins with the basic one.
template <class R> R& RuntimeOf(const ModuleRecord* module) {
    static_assert(std::is_base_of_v<BasicRuntime, R> && !std::is_polymorphic_v<R>);
    return *static_cast<R*>(module->runtime);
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
// mode and checks the model (`model` is -1 when it was not checked).
enum class Identified {
    Refused,      // the experiment was stopped, or the user said No
    Accepted,     // configure the module
    Unconfigured, // no answer, and the user chose to start anyway
    Unchecked,    // no answer, and the user chose to go on: configure without the model
};
Identified IdentifyModule(const FamilyDesc& family, ModuleRecord* module, int& model);
// The checksum flag of the module of channel `channel`: its own in a record
// with one address per channel (ChannelChecksumRuntime), else the module's.
int ChannelChecksum(const FamilyDesc& family, const ModuleRecord* module, int channel);
// dt, block size and block duration from the module's time base.
void SetTimeBase(const MeasureParams& m, BasicRuntime& rt);
// Whether a model number is one the family accepts.
bool AcceptsModel(const FamilyDesc& family, int model);

// Blocking command for the start configuration: the reply replaces the
// command in `buffer`; 1 when the transaction succeeded and the reply begins
// with `expected`, else the experiment is stopped with string 1178 and 0.
int ProcessCommand(const FamilyDesc& family, ModuleRecord* module, char (&buffer)[40],
                   char expected, int checksum, int waitMs);
// ProcessCommand for a command the family may do without: under the family's
// lenient Brands any reply, or none, answers 1 (but a command that did not fit
// fails as in ProcessCommand).
int ProcessLenientCommand(const FamilyDesc& family, ModuleRecord* module, char (&buffer)[40],
                          char expected, int checksum, int waitMs);
// A line of the family's own to the debugger output (never the RS-232 monitor).
void Trace(const char* text);
// Formats a command into `buffer`; false when it would not fit a command
// line. The buffer is then left empty, and ProcessCommand and
// ProcessLenientCommand fail on it as on a module's error (the experiment
// stopped with string 1178) without sending anything.
bool FormatCommand(char (&buffer)[40], const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The byte written as two hexadecimal digits at `position` of a reply, or -1
// when the reply is shorter: a field the module did not send is never read.
int ReplyByteAt(const char* reply, int position);

// Settings dialog: the shared dialog procedure and the current channel's
// fields (channels beyond the family's name range, such as "none", are left
// alone).
BOOL SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SaveChannelFields(HWND dialog, unsigned channel);
void ShowChannelFields(HWND dialog, unsigned channel);
unsigned CurrentChannel(); // 0xFFFF for none

// Whether a port block holds any of its port's settings: a worksheet module
// that names only its Port_Number holds none, and its port's record is the
// table's, which it must not replace.
bool HoldsPortSettings(const ComPortConfig& port);

// The module's worksheet channels: outputs for the input kind, inputs for the
// output kind, by the module's own kind (KindOf).
int ChannelCount(const FamilyDesc& family, const ModuleRecord* module);
// The hardware channels in use: Channel_Mask, or the first n for a record without one.
WORD UsedChannels(const FamilyDesc& family, const ModuleRecord* module);
// An output module's inputs whose numbers name its used channels, each once:
// the order a worksheet gives them says which input drives which channel.
bool InputsNameUsedChannels(const FamilyDesc& family, const ModuleRecord* module);
// The hardware channel of worksheet channel k: the one input k's number
// names where InputsNameUsedChannels, else the k-th used channel; -1 for none.
int HardwareChannel(const FamilyDesc& family, const ModuleRecord* module, int k);
// Whether worksheet channel k drives a channel the module has: a stored
// worksheet may name more (StoredChannels), whose inputs drive nothing.
bool DrivesChannel(const FamilyDesc& family, const ModuleRecord* module, int k);

// Process-loop steps the families share. ErrorWaitOver: false while the
// module pauses after a bus error; at the end of the pause it notes the
// family's restart and makes the next block due at once.
bool ErrorWaitOver(const FamilyDesc& family, ModuleRecord* module);
// The module's clock: experiment time, or time since its start.
double Now(const FamilyDesc& family, const ModuleRecord* module);
// The block's time, distance and count from the run-time record, every
// sample the one reading.
void FillBlock(DataBlock& block, const BasicRuntime& rt, float value);
// FillBlock into output `output`'s current block; false when the host has none.
bool DeliverValue(ModuleRecord* module, int output, float value);
// The same with the block time of the output's own due time.
bool DeliverValue(const FamilyDesc& family, ModuleRecord* module, int output, float value);
// The next due time of output `output` (the module's, where they share one).
double& DueTime(const FamilyDesc& family, ModuleRecord* module, int output);
// A due time that fell further behind `now` than a module may lag moves on by
// whole blocks until it lags no more than that: blocks that can no longer be
// read in time are left out, and the monitor notes how many samples that
// was (on port `com`), instead of every later block being stamped ever
// further in the past.
void SkipMissedBlocks(int com, double& due, double now, const BasicRuntime& rt);
// The port's keep-alive at every process call: sent when due by a module of
// a family in the host watchdog whose module has Watchdog_On set, and, held
// back for a reply, by any module once the port is free.
void KeepAlive(const FamilyDesc& family, ModuleRecord* module);
// At start: the port's lapses so far are none of the module's concern, and
// its silence counts from now.
void TripWatchAtStart(const FamilyDesc& family, const ModuleRecord* module);
// An output module whose port's keep-alive lapsed since it last looked (its
// watchdog may have tripped, its outputs taken their safe values) owes every
// output a write, and the monitor says so.
void AnswerLapses(const FamilyDesc& family, ModuleRecord* module);
// A request of the module failed, or was answered only after a time-out:
// it may have fallen silent.
void RequestUnanswered(const ModuleRecord* module);
// A reply of the module came. An output module that serves the keep-alive
// and answered none of its requests for longer than its watchdog time since
// its reply before is taken as tripped: it owes every output a write, the
// monitor says so, and a warning tells the user once for that silence. When
// it fell silent between two requests is not known, so the silence counts
// from its reply before: a rewrite too many costs only writes. Called before
// the reply's write is taken as confirmed, which then is owed no more.
void AnswerSilence(const FamilyDesc& family, ModuleRecord* module);

// The action positions (queries, descriptions, queueing) and the sending of
// the queued codes at an idle turn.
LRESULT ActionMessage(const FamilyDesc& family, ModuleRecord* module, UINT message, WPARAM wParam,
                      LPARAM lParam);
// What the module's turn does about its queued actions: nothing waits (it
// measures), a command is under way on its port (it keeps the turn and
// steps the scheduler), or a failed command's error reaction stopped the
// experiment (what still waited is dropped) or paused the module (it waits
// for the pause's end): the module then passes its turn.
enum class ActionProgress { Done, UnderWay, HeldBack };
ActionProgress SendQueuedActions(const FamilyDesc& family, ModuleRecord* module);
// Queues one command of the code being sent (the family's send hook calls
// it); each goes out in turn and is confirmed by a reply beginning with '!'.
// A failure takes the module's error reaction with this module's own error
// text, and while that reaction holds the module the code's further
// commands are dropped.
bool SendActionCommand(const FamilyDesc& family, ModuleRecord* module, const char* command);
// The ring with nothing waiting (at create and load).
void EmptyActionRing(const FamilyDesc& family, ModuleRecord* module);
// The experiment stops: a code whose commands were not all confirmed goes
// back to the front of the ring, so the next run sends it as it sends the
// codes that wait (unless the ring has no room, or the family's start
// empties it: the user is then told).
void KeepUnconfirmedActions(const FamilyDesc& family, ModuleRecord* module);
// The module is deleted: what it had under way is forgotten.
void ForgetActionsUnderWay(const ModuleRecord* module);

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
    TMPL_DECLARE_ENTRY_POINTS(Prefix);                                                             \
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

// One of the bus layer's slot adders as a SlotStateRequestFn:
//   .slotRequests = {.state = TMPL_SLOT_STATE_REQUEST(ScanAddReadSlotDi8)}
#define TMPL_SLOT_STATE_REQUEST(add)                                                               \
    (&::tmpl::AddSlotStateRequest<::tmpl::SlotStateTypeOf<decltype(&add)>::type, &add>)

// One of the bus layer's typed registration functions as a StateRequestFn:
//   .stateRequest = TMPL_STATE_REQUEST(ScanAddReadDiAt3)
#define TMPL_STATE_REQUEST(add)                                                                    \
    (&::tmpl::AddStateRequest<::tmpl::StateTypeOf<decltype(&add)>::type, &add>)
