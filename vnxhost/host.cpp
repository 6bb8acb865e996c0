// The stand-in host's main window, look-up answers, plug-ins and experiment state.
#include "host/hostnames.h"
#include "platform/gdi.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "vnxhost/state.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace vnxhost {
namespace {

// The host's own instance: the address of a byte of this library, so it is
// unique and never a plug-in's.
const char kHostInstanceTag = 0;
// Yields the address of kHostInstanceTag as an HINSTANCE. The same value registers the resources,
// the window class and the host's module file name, and it is what the "hInstVnx" look-up answers.
HINSTANCE hostInstance() {
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(&kHostInstanceTag));
}

constexpr const char* kMainWindowClass = "VNX:MAIN";
// SetHostFolder joins this name to the host folder to give the host instance's module file name.
constexpr const char* kHostFileName = "Varnex.exe";

// Storage behind the variables the host answers. Only a few carry meaning;
// every other name gets the address of its own zeroed cell.
struct HostVariables {
    // Both folder buffers are refilled from the host folder by SetHostFolder. copyText cuts
    // anything longer than 259 characters.
    char exeFileDir[260] = "";
    char initialStartupDir[260] = "";
    char decimalSeparator[4] = ".";
    char timeSeparator[4] = ":";
    char dateSeparator[4] = ".";
    // Kept in the order of the name arrays in registerHostResources, because "hBitChannel" and
    // "hBitLessMore" answer the array address and a plug-in reads by index.
    HBITMAP channelBitmaps[4] = {};
    HBITMAP lessMoreBitmaps[6] = {};
    ModuleRecord* currentModule = nullptr;
    // One zeroed 64-byte cell per entry of HostVariableNames. HostVariableValue answers the
    // address of cells[i] for the name at index i, so each name keeps its own fixed storage.
    std::array<std::array<BYTE, 64>, kHostVariableCount> cells{};
};

// A function-local static, built on first use and shared by every look-up and setter in this file.
HostVariables& vars() {
    static HostVariables v;
    return v;
}

// Every look-up is logged before it is answered, with a null name logged as "". A null name or one
// given to AnswerZeroFor answers 0. Otherwise the variable or function answer is returned, and all
// other messages go to DefWindowProc.
LRESULT MainWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == VNXMSG_GETVARIABLE || msg == VNXMSG_GETFUNCTION) {
        const char* name = reinterpret_cast<const char*>(lParam);
        HostState& s = State();
        s.lookupLog.push_back(name ? name : "");
        if (!name || s.zeroAnswers.count(name))
            return 0;
        return msg == VNXMSG_GETVARIABLE ? HostVariableValue(name) : HostFunctionAddress(name);
    }
    return DefWindowProc(wnd, msg, wParam, lParam);
}

// The resource files must be added before the LoadBitmap calls, which look the bitmaps up under
// the host instance by the names listed in "host.bitmaps".
void registerHostResources() {
    plat::AddResourceFiles(
        hostInstance(),
        {
            {"host.str",
             "23003\tVarnex.hlp\n23018\tModule Name\n23019\tDescription:\n23020\tChannel\n"},
            {"host.bitmaps",
             "CHANNEL_OFF 22 30\nCHANNEL_CURRENT 22 30\nCHANNEL_ON 22 30\n"
             "CHANNEL_UNAVAILABLE 22 30\nLESS_DISABLED 24 32\nLESS_UP 24 32\nLESS_PRESSED 24 32\n"
             "MORE_DISABLED 24 32\nMORE_UP 24 32\nMORE_PRESSED 24 32\n"},
        });
    const char* channel[] = {"CHANNEL_OFF", "CHANNEL_CURRENT", "CHANNEL_ON", "CHANNEL_UNAVAILABLE"};
    const char* lessMore[] = {"LESS_DISABLED", "LESS_UP", "LESS_PRESSED",
                              "MORE_DISABLED", "MORE_UP", "MORE_PRESSED"};
    for (int i = 0; i < 4; ++i)
        vars().channelBitmaps[i] = LoadBitmap(hostInstance(), channel[i]);
    for (int i = 0; i < 6; ++i)
        vars().lessMoreBitmaps[i] = LoadBitmap(hostInstance(), lessMore[i]);
}

// Builds a bar of five popups, each with room for two items. A null text marks an unused slot and
// is skipped, so Options and Help get one item each. Command ids are grouped by hundreds per
// popup.
HMENU makeMainMenu() {
    HMENU bar = CreateMenu();
    struct Entry {
        const char* popup;
        std::pair<UINT, const char*> items[2];
    };
    const Entry entries[] = {
        {"&File", {{100, "&Open Worksheet"}, {101, "E&xit"}}},
        {"&Edit", {{200, "&Copy"}, {201, "&Paste"}}},
        {"&Worksheet", {{300, "&Start"}, {301, "S&top"}}},
        {"&Options", {{400, "&Settings"}, {0, nullptr}}},
        {"&Help", {{500, "&Contents"}, {0, nullptr}}},
    };
    for (const Entry& e : entries) {
        HMENU popup = CreatePopupMenu();
        for (auto& [id, text] : e.items)
            if (text)
                AppendMenu(popup, MF_STRING, id, text);
        AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(popup), e.popup);
    }
    return bar;
}

// Runs only while mainWindow is null, so repeated calls are cheap, and Reset can rebuild
// everything by clearing the state first. The class is registered before the window is created
// from it. SetHostFolder runs last to normalise the folder and fill ExeFileDir and
// InitialStartupDir.
void ensureStarted() {
    HostState& s = State();
    if (s.mainWindow)
        return;
    if (s.folder.empty()) {
        char cwd[4096];
        // If getcwd fails, the folder falls back to "./".
        s.folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : "./";
    }
    WNDCLASS wc{};
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = hostInstance();
    wc.lpszClassName = kMainWindowClass;
    RegisterClass(&wc);
    registerHostResources();
    s.mainWindow = CreateWindowEx(0, kMainWindowClass, "Varnex", 0, 0, 0, 800, 600, nullptr, 0,
                                  hostInstance(), nullptr);
    s.mainMenu = makeMainMenu();
    SetHostFolder(s.folder);
}

// Copies at most size - 1 bytes and always terminates, so size must be at least 1. For example,
// "abcdef" into a 4-byte target gives "abc".
void copyText(char* target, size_t size, const std::string& text) {
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

} // namespace

// Every function here reaches the one shared state through this call. It is created on first use
// and never deleted.
HostState& State() {
    static HostState* s = new HostState; // outlives every plug-in's unload at exit
    return *s;
}

void SetCurrentModule(ModuleRecord* module) {
    vars().currentModule = module;
}

// Names with a fixed meaning are checked first. The date and time flags and wDateFormat answer
// their value directly rather than an address. Any other name in HostVariableNames gets its cell's
// address, and an unknown name answers 0.
LRESULT HostVariableValue(const char* name) {
    HostVariables& v = vars();
    HostState& s = State();
    auto value = [](auto p) { return reinterpret_cast<LRESULT>(p); };
    std::string_view n = name;
    if (n == "hInstVnx")
        return value(hostInstance());
    if (n == "MainMenu")
        return value(s.mainMenu);
    // Answers the address of the pointer rather than its value, so a plug-in reading through it
    // sees every later SetCurrentModule.
    if (n == "&CurrentModulePtr")
        return value(&v.currentModule);
    if (n == "DezTrenn")
        return value(v.decimalSeparator);
    // Answered as a value, so the plug-in sees the setting as it was at look-up time.
    if (n == "bDecLeadingZero")
        return s.decLeadingZero;
    if (n == "TimeTrenn")
        return value(v.timeSeparator);
    if (n == "DateTrenn")
        return value(v.dateSeparator);
    if (n == "hBitChannel")
        return value(v.channelBitmaps);
    if (n == "hBitLessMore")
        return value(v.lessMoreBitmaps);
    if (n == "ExeFileDir")
        return value(v.exeFileDir);
    if (n == "InitialStartupDir")
        return value(v.initialStartupDir);
    if (n == "bTime24h" || n == "bTimeLeadingZero" || n == "bDateDayLeadingZero" ||
        n == "bDateMonthLeadingZero" || n == "bDateYearLong")
        return 1;
    if (n == "wDateFormat")
        return 0;
    for (size_t i = 0; i < HostVariableNames.size(); ++i)
        if (n == HostVariableNames[i])
            return value(v.cells[i].data());
    return 0;
}

// For each plug-in, each of these host fields that the plug-in declared with DefineDllVariable
// under the same name is copied into the plug-in's storage. The byte count is the size the plug-in
// declared.
void SyncDeclaredVariables() {
    HostState& s = State();
    const std::pair<const char*, const void*> globals[] = {
        {"fGlobalMilliSecondsPerSample", &s.fGlobalMilliSecondsPerSample},
        {"uiGlobalBlockSize", &s.uiGlobalBlockSize},
        {"bAnimation", &s.bAnimation},
        {"bExperimentIsRunning", &s.bExperimentIsRunning},
        {"bExperimentIsPaused", &s.bExperimentIsPaused},
        {"dwExperimentStartTimeTicks", &s.dwExperimentStartTimeTicks},
        {"BBoxModul", &s.BBoxModul},
    };
    for (auto& plugin : s.plugins)
        for (auto& [name, global] : globals) {
            auto found = plugin->variables.find(name);
            if (found != plugin->variables.end())
                std::memcpy(found->second.first, global, static_cast<size_t>(found->second.second));
        }
}

void SetHostFolder(const std::string& folder) {
    HostState& s = State();
    // A trailing '/' is added only when missing: "/tmp" becomes "/tmp/", "/tmp/" stays, and an
    // empty folder stays empty.
    s.folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    copyText(vars().exeFileDir, sizeof vars().exeFileDir, s.folder);
    copyText(vars().initialStartupDir, sizeof vars().initialStartupDir, s.folder);
    plat::SetModuleFileName(hostInstance(), s.folder + kHostFileName);
}

const std::string& HostFolder() {
    ensureStarted();
    return State().folder;
}

HWND MainWindow() {
    ensureStarted();
    return State().mainWindow;
}

HMENU MainMenu() {
    ensureStarted();
    return State().mainMenu;
}

HINSTANCE HostInstance() {
    ensureStarted();
    return hostInstance();
}

Plugin* LoadPlugin(const std::string& path, std::string* error) {
    ensureStarted();
    // A name without a folder is the file in the current folder; dlopen
    // would search the system's library paths for it instead.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved imports fails here
    // with dlerror's text.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error)
            *error = dlerror();
        return nullptr;
    }
    auto plugin = std::make_unique<Plugin>();
    plugin->path = path;
    plugin->handle = handle;
    plugin->setup = reinterpret_cast<int (*)(HWND)>(dlsym(handle, "SetupVnxDLL"));
    plugin->finish = reinterpret_cast<int (*)(int)>(dlsym(handle, "FinishVnxDLL"));
    plugin->wep = reinterpret_cast<int (*)(int)>(dlsym(handle, "WEP"));
    // All three exports are required. On a miss the library is closed again and nothing is
    // recorded.
    if (!plugin->setup || !plugin->finish || !plugin->wep) {
        if (error)
            *error = path + " lacks SetupVnxDLL, FinishVnxDLL or WEP";
        dlclose(handle);
        return nullptr;
    }
    HostState& s = State();
    Plugin* raw = plugin.get();
    // The plug-in is stored and marked as settingUp before SetupVnxDLL runs, so registrations made
    // during set-up are attached to it. The mark is cleared afterwards.
    s.plugins.push_back(std::move(plugin));
    s.settingUp = raw;
    raw->setupResult = raw->setup(s.mainWindow);
    s.settingUp = nullptr;
    return raw;
}

Plugin* AddLinkedPlugin(const std::string& path, void (*registrations)()) {
    ensureStarted();
    HostState& s = State();
    auto plugin = std::make_unique<Plugin>();
    plugin->path = path;
    // Gets no handle, so UnloadPlugin skips FinishVnxDLL, WEP and dlclose for it. Its setupResult
    // is always 1.
    Plugin* raw = s.plugins.emplace_back(std::move(plugin)).get();
    s.settingUp = raw;
    if (registrations)
        registrations();
    raw->setupResult = 1;
    s.settingUp = nullptr;
    return raw;
}

int UnloadPlugin(Plugin* plugin) {
    HostState& s = State();
    auto found = std::find_if(s.plugins.begin(), s.plugins.end(),
                              [&](const std::unique_ptr<Plugin>& p) { return p.get() == plugin; });
    // A pointer that is not a loaded plug-in answers 0 and changes nothing.
    if (found == s.plugins.end())
        return 0;
    // Its module instances go first, as when the host closes the worksheet.
    for (size_t i = s.modules.size(); i-- > 0;)
        if (s.modules[i]->cls && s.modules[i]->cls->plugin == plugin)
            DeleteModule(s.modules[i].get());
    // The result stays 1 for a linked plug-in, which has no FinishVnxDLL to ask.
    int result = 1;
    if (plugin->handle) {
        result = plugin->finish(0);
        plugin->wep(0);
        dlclose(plugin->handle);
    }
    // Erasing destroys the Plugin, so the caller's pointer is invalid afterwards.
    s.plugins.erase(found);
    return result;
}

const std::vector<std::unique_ptr<Plugin>>& Plugins() {
    return State().plugins;
}

void Reset() {
    HostState& s = State();
    // Unloads from the back of the list, in reverse load order, until none remain.
    while (!s.plugins.empty())
        UnloadPlugin(s.plugins.back().get());
    for (auto& [block, info] : s.memory)
        std::free(const_cast<void*>(block));
    for (const void* font : s.fonts)
        DeleteObject(const_cast<void*>(font));
    if (s.mainWindow)
        DestroyWindow(s.mainWindow);
    UnregisterClass(kMainWindowClass, hostInstance());
    DestroyMenu(s.mainMenu);
    // The folder is saved across the wholesale reset of HostState and put back afterwards.
    std::string folder = s.folder;
    s = HostState{};
    s.folder = folder;
    vars().currentModule = nullptr;
    // HostVariables is not part of HostState, so the separator that SetNumberFormat changed is
    // restored here by hand.
    copyText(vars().decimalSeparator, sizeof vars().decimalSeparator, ".");
    // Rebuilds the resources, window, menu and folder variables, since mainWindow is now null.
    ensureStarted();
}

const std::vector<std::string>& LookupLog() {
    return State().lookupLog;
}
void AnswerZeroFor(const std::string& name) {
    // Names stay in the set until Reset replaces the state.
    State().zeroAnswers.insert(name);
}

const std::vector<Warning>& Warnings() {
    return State().warnings;
}
const std::vector<InternalError>& InternalErrors() {
    return State().internalErrors;
}
const std::vector<DefaultAction>& DefaultActions() {
    return State().defaultActions;
}
const std::vector<GlobalVarNotice>& GlobalVarNotices() {
    return State().notices;
}
const std::vector<UnitListCall>& UnitListCalls() {
    return State().unitLists;
}
int StopExperimentCalls() {
    return State().stopCalls;
}

// Leaves the look-up log, outstanding memory, plug-ins and modules as they are.
void ClearRecords() {
    HostState& s = State();
    s.warnings.clear();
    s.internalErrors.clear();
    s.defaultActions.clear();
    s.notices.clear();
    s.unitLists.clear();
    s.stopCalls = 0;
}

void SetEcho(bool on) {
    State().echo = on;
}

const std::map<const void*, MemoryBlock>& OutstandingMemory() {
    return State().memory;
}

// Plug-ins are searched in load order. The first one holding the id with a non-null handler runs
// it. An id whose handler is null does not stop the search.
bool RunMenuCommand(int command) {
    for (auto& plugin : State().plugins) {
        auto found = plugin->menuCommands.find(command);
        if (found != plugin->menuCommands.end() && found->second) {
            found->second();
            return true;
        }
    }
    return false;
}

void SetExperimentRunning(bool running) {
    State().bExperimentIsRunning = running ? 1 : 0;
    // Pushes the new flag into every plug-in's declared bExperimentIsRunning at once.
    SyncDeclaredVariables();
}

bool ExperimentRunning() {
    return State().bExperimentIsRunning != 0;
}
void SetExperimentTime(double seconds) {
    State().experimentTime = seconds;
}
double ExperimentTime() {
    return State().experimentTime;
}

void SetGlobalTimeBase(double millisecondsPerSample, unsigned blockSize) {
    State().fGlobalMilliSecondsPerSample = millisecondsPerSample;
    State().uiGlobalBlockSize = blockSize;
    SyncDeclaredVariables();
}

void SetNumberFormat(const std::string& decimalSeparator, bool leadingZero) {
    // The 4-byte buffer keeps at most three characters of the separator.
    copyText(vars().decimalSeparator, sizeof vars().decimalSeparator, decimalSeparator);
    State().decLeadingZero = leadingZero ? 1 : 0;
}

// An unknown number answers an empty string rather than inserting an entry.
std::string GlobalString(WORD number) {
    auto found = State().globalStrings.find(number);
    return found == State().globalStrings.end() ? std::string() : found->second;
}

void SetGlobalVariable(WORD number, double value) {
    State().globalVariables[number] = value;
}

// A connector never named answers an empty string.
std::string ChannelName(const OutputConnector* connector) {
    auto found = State().outputs.find(connector);
    return found == State().outputs.end() ? std::string() : found->second.channelName;
}

} // namespace vnxhost
