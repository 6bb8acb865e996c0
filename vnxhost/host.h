// The stand-in host: loads plug-ins, answers their look-ups by name, provides
// the host functions they use and keeps their module types, menu commands and
// module instances. One host per process, as with the real application; tests
// use it in-process and call Reset() between cases.
#pragma once

#include "host/records.h"
#include "platform/wintypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vnxhost {

struct Plugin;

// A module type as the host keeps it: the record copied at registration, with
// its texts copied too.
struct RegisteredClass {
    ModuleClassDef def;          // as passed, pointers included
    std::array<BYTE, 180> bytes; // the raw record, for layout checks
    std::string className;
    std::string defaultName;
    std::string description;
    std::string helpFile;
    Plugin* plugin = nullptr;
};

struct Plugin {
    std::string path;
    void* handle = nullptr;
    int (*setup)(HWND) = nullptr;
    int (*finish)(int) = nullptr;
    int (*wep)(int) = nullptr;
    int setupResult = 0;
    std::vector<RegisteredClass> classes;                   // in registration order
    std::map<int, void (*)()> menuCommands;                 // by command id
    std::map<std::string, std::pair<void*, int>> variables; // DefineDllVariable
    int defineDllModuleCalls = 0;
};

// A module instance the host created: the record and the family's records.
struct ModuleInstance {
    ModuleRecord record{};
    std::vector<BYTE> settings;
    std::vector<BYTE> runtime;
    std::array<std::vector<BYTE>, 16> channels;
    std::array<OutputConnector, 16> connectors{};
    const RegisteredClass* cls = nullptr;
};

struct Warning {
    std::string caption;
    std::string text;
};

struct InternalError {
    std::string text;
    std::string file;
    int line;
};

struct DefaultAction {
    ModuleRecord* module;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A block the plug-in handed back through NewReleaseOutputBlock.
struct ReleasedBlock {
    double startTime;
    double sampleDistance;
    std::vector<float> samples;
};

struct MemoryBlock {
    uint32_t size;
    std::string file;
    int line;
};

// Back to a fresh host: unloads every plug-in (FinishVnxDLL, WEP, unload),
// destroys the module instances and clears every record and setting.
void Reset();

// The host's program folder: ExeFileDir (with a trailing '/') and the folder
// of the host instance's file, where the drivers keep their settings file.
// Defaults to the current directory.
void SetHostFolder(const std::string& folder);
const std::string& HostFolder(); // with a trailing '/'

// The host's ini file, Varnex.ini in its folder, and the plug-ins its
// [Extend] section enters, in file order; a name without a folder lies in the
// host folder.
std::string IniFile();
std::vector<std::string> ExtendPlugins();

HWND MainWindow();
HMENU MainMenu();
HINSTANCE HostInstance();

// Loads a plug-in (a name without a folder: the file in the current folder)
// and calls its SetupVnxDLL with the main window. Returns the
// plug-in even when the set-up answered 0 (see setupResult); null when the
// file cannot be loaded or lacks an export (the reason in *error).
Plugin* LoadPlugin(const std::string& path, std::string* error = nullptr);
// For tests that link a build's code into their own process: a plug-in record
// named `path` whose set-up is `registrations` (a family's registration
// function, say), so the module types it registers become the host's.
// Unloading it only forgets it.
Plugin* AddLinkedPlugin(const std::string& path, void (*registrations)());
// FinishVnxDLL, WEP and unload; returns FinishVnxDLL's result.
int UnloadPlugin(Plugin* plugin);
const std::vector<std::unique_ptr<Plugin>>& Plugins();

// Look-ups: names asked for, in order ("&" names as asked); names to answer 0.
const std::vector<std::string>& LookupLog();
void AnswerZeroFor(const std::string& name);

// Everything the plug-ins reported.
const std::vector<Warning>& Warnings();
const std::vector<InternalError>& InternalErrors();
const std::vector<DefaultAction>& DefaultActions();
const std::vector<GlobalVarNotice>& GlobalVarNotices();
int StopExperimentCalls();
void ClearRecords(); // the four lists above and the stop count
// Print warnings and internal errors on stderr as they come (the program does).
void SetEcho(bool on);

// Memory handed out by NewMemAlloc and not yet freed, by address.
const std::map<const void*, MemoryBlock>& OutstandingMemory();

// Menu commands registered by all plug-ins; false when no plug-in has it.
bool RunMenuCommand(int command);

// Experiment state. The host keeps the declared library variables in step.
void SetExperimentRunning(bool running);
bool ExperimentRunning();
void SetExperimentTime(double seconds); // what CurrentExperimentTime answers
double ExperimentTime();
void SetGlobalTimeBase(double millisecondsPerSample, unsigned blockSize);
// Host number settings (DezTrenn, bDecLeadingZero), answered at look-up.
void SetNumberFormat(const std::string& decimalSeparator, bool leadingZero);

// Module instances of a registered class (found by class name, any case).
const RegisteredClass* FindClass(const std::string& className);
// What the host keeps of a module besides its settings: given to the record
// before MODMSG_CREATE or MODMSG_LOADED (a worksheet restores it).
struct ModuleShape {
    std::string name;
    std::string comment;
    int inputs = 0;
    int outputs = 0;
    std::vector<int> inputChannels = {}; // the inputs' channel numbers; none: left 0
};
// The name a host gives a new module: the type's default name, or, where a
// module of `taken` has it, the default name with the number at its end
// counted up to the first free one ("I5027-00", "I5027-01"), as long as it
// fits the 12 characters of a module name.
std::string NumberedName(const std::string& defaultName, const std::vector<std::string>& taken);
// A zero-filled record with the registered sizes, named by the default name,
// ownerWindow the main window; then MODMSG_CREATE. The answer in *created.
ModuleInstance* CreateModule(const std::string& className, LRESULT* created = nullptr,
                             const ModuleShape* shape = nullptr);
// The settings record the family gives a new module of this class and shape:
// a scratch instance gets MODMSG_CREATE (whatever it answers) and goes again
// with MODMSG_DELETE before this returns, so it holds no place in the
// library's lists. Empty for an unknown class.
std::vector<BYTE> NewModuleSettings(const std::string& className,
                                    const ModuleShape* shape = nullptr);
// The same records, filled from `settings`, then MODMSG_LOADED.
ModuleInstance* LoadModule(const std::string& className, const std::vector<BYTE>& settings,
                           LRESULT* loaded = nullptr, const ModuleShape* shape = nullptr);
LRESULT SendModuleMessage(ModuleInstance* module, UINT message, WPARAM wParam = 0,
                          LPARAM lParam = 0);
int ProcessModule(ModuleInstance* module);
// MODMSG_DELETE, then the records go.
void DeleteModule(ModuleInstance* module);
const std::vector<std::unique_ptr<ModuleInstance>>& Modules();
// The instance a ModuleRecord belongs to, or null.
ModuleInstance* InstanceOf(const ModuleRecord* record);

// Data blocks. Each output connector has one block of blockSize samples (at
// least 1) that GetCurrentOutputBlock hands out, unless output blocks are
// withheld; NewReleaseOutputBlock copies it into the connector's released
// list. Input blocks are queued per module input (by the run's connections or
// by tests): GetInputBlock answers the newest queued block (or null), as the
// host does; NewReleaseInputBlock drops that block and every older one.
void WithholdOutputBlocks(bool withhold);
const std::vector<ReleasedBlock>& ReleasedBlocks(const OutputConnector* connector);
void QueueInputBlock(ModuleRecord* module, int input, const std::vector<float>& samples,
                     double startTime = 0.0, double sampleDistance = 1.0);
size_t QueuedInputBlocks(ModuleRecord* module, int input);

// Names given to outputs with CopyChannelName.
std::string ChannelName(const OutputConnector* connector);
// Global strings and variables of the host.
std::string GlobalString(WORD number);
void SetGlobalVariable(WORD number, double value);
// Fonts made with CreateStackedFontIndirect and not yet deleted.
int LiveStackedFonts();
// Calls of FillUnitList: dialog, control id and unit, in order.
struct UnitListCall {
    HWND dialog;
    int controlId;
    std::string unit;
};
const std::vector<UnitListCall>& UnitListCalls();

} // namespace vnxhost
