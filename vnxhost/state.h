// The stand-in host's state, shared by its source files.
#pragma once

#include "vnxhost/host.h"

#include <deque>
#include <set>

namespace vnxhost {

struct InputBlock {
    std::vector<BYTE> bytes; // a DataBlock with its samples
};

// The blocks that arrived on one module input, oldest first. GetInputBlock
// hands out the newest; `taken` blocks were queued then, and its release
// drops them.
struct InputQueue {
    std::deque<InputBlock> blocks;
    size_t taken = 0;
};

struct OutputSlot {
    std::vector<BYTE> bytes;
    std::vector<ReleasedBlock> released;
    std::string channelName;
};

struct HostState {
    std::string folder;
    HWND mainWindow = nullptr;
    HMENU mainMenu = nullptr;
    std::vector<std::unique_ptr<Plugin>> plugins;
    Plugin* settingUp = nullptr; // the plug-in whose SetupVnxDLL runs
    std::vector<std::string> lookupLog;
    std::set<std::string> zeroAnswers;
    std::vector<Warning> warnings;
    std::vector<InternalError> internalErrors;
    std::vector<DefaultAction> defaultActions;
    std::vector<GlobalVarNotice> notices;
    std::vector<UnitListCall> unitLists;
    int stopCalls = 0;
    bool echo = false;
    std::map<const void*, MemoryBlock> memory;
    std::vector<std::unique_ptr<ModuleInstance>> modules;
    bool withholdOutput = false;
    std::map<const OutputConnector*, OutputSlot> outputs;
    std::map<std::pair<const ModuleRecord*, int>, InputQueue> inputs;
    std::map<WORD, std::string> globalStrings;
    std::map<WORD, double> globalVariables;
    std::set<const void*> fonts;

    // The host's globals that the plug-ins declare with DefineDllVariable.
    double fGlobalMilliSecondsPerSample = 1000.0;
    unsigned uiGlobalBlockSize = 1;
    int bAnimation = 0;
    int bExperimentIsRunning = 0;
    int bExperimentIsPaused = 0;
    unsigned dwExperimentStartTimeTicks = 0;
    int BBoxModul = 0;
    double experimentTime = 0.0;

    std::string decimalSeparator = ".";
    int decLeadingZero = 1;
};

HostState& State();
// Copies the host's globals into every declared library variable.
void SyncDeclaredVariables();
// The answer to a look-up of a host function by name; 0 for an unknown name.
LRESULT HostFunctionAddress(const char* name);
// The answer to a look-up of a host variable by name; 0 for an unknown name.
LRESULT HostVariableValue(const char* name);
// Where the host's CurrentModulePtr points (set before MODMSG_SETTINGS).
void SetCurrentModule(ModuleRecord* module);
// Drops the data blocks of a module's connectors and inputs.
void ForgetModuleBlocks(ModuleInstance* module);

} // namespace vnxhost
