// The host functions that the plug-ins bind by name. The ones the library
// uses are real; the others are stubs that stop the program when called.
#include "host/hostapi.h"
#include "host/hostnames.h"
#include "platform/gdi.h"
#include "platform/text_encoding.h"
#include "platform/window.h"
#include "vnxhost/state.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

namespace vnxhost {
namespace {

// Each block is entered in the memory map with its size and the caller's file and line, and stays
// there until NewDoMemFree removes it. A request for 0 bytes still allocates 1, so it gets its own
// non-null pointer and its own entry.
void* NewMemAlloc(uint32_t size, const char* file, int line) {
    void* block = std::malloc(size ? size : 1);
    if (block)
        State().memory[block] = {size, file ? file : "", line};
    return block;
}

// A null pointer is ignored. A pointer that is not in the map is never passed to std::free: it is
// recorded as an internal error and reported on stderr instead. This covers a second free of the
// same block or a block from another allocator.
void NewDoMemFree(void* block, const char* file, int line) {
    if (!block)
        return;
    auto& memory = State().memory;
    auto found = memory.find(block);
    if (found == memory.end()) {
        State().internalErrors.push_back(
            {"NewDoMemFree of a block the host did not hand out", file ? file : "", line});
        std::fprintf(stderr, "vnxhost: NewDoMemFree of an unknown block at %s:%d\n",
                     file ? file : "", line);
        return;
    }
    memory.erase(found);
    std::free(block);
}

BOOL DefineDllModule() {
    // Calls count only while a plug-in is being set up. Outside set-up the call is not counted but
    // still answers TRUE.
    Plugin* plugin = State().settingUp;
    if (plugin)
        ++plugin->defineDllModuleCalls;
    return TRUE;
}

BOOL DefineDllVariable(const char* name, void* address, int size) {
    // Only these names are accepted, each with exactly its listed size. For example,
    // "fGlobalMilliSecondsPerSample" with size 4 returns FALSE, as does any other name. Defining a
    // known name again replaces its stored address.
    static const std::pair<const char*, int> known[] = {
        {"fGlobalMilliSecondsPerSample", 8},
        {"uiGlobalBlockSize", 4},
        {"bAnimation", 4},
        {"bExperimentIsRunning", 4},
        {"bExperimentIsPaused", 4},
        {"dwExperimentStartTimeTicks", 4},
        {"BBoxModul", 4},
    };
    Plugin* plugin = State().settingUp;
    // Outside set-up, or with a null name or address, nothing is recorded.
    if (!plugin || !name || !address)
        return FALSE;
    for (auto& [knownName, knownSize] : known)
        if (std::strcmp(name, knownName) == 0 && size == knownSize) {
            plugin->variables[name] = {address, size};
            SyncDeclaredVariables();
            return TRUE;
        }
    return FALSE;
}

// The class is kept both as a struct copy and as raw bytes. Its strings are copied into owned
// std::strings because the caller's pointers need not outlive the call.
int RegisterModuleClass(ModuleClassDef* def) {
    Plugin* plugin = State().settingUp;
    if (!def || !plugin)
        return 0;
    RegisteredClass cls;
    cls.def = *def;
    std::memcpy(cls.bytes.data(), def, sizeof *def);
    cls.className = def->className ? def->className : "";
    cls.defaultName = def->defaultName ? def->defaultName : "";
    cls.description = def->description ? def->description : "";
    cls.helpFile = def->helpFile ? def->helpFile : ""; // lives on the caller's stack
    // The stored definition must not keep the caller's stack pointer, so it is cleared. The help
    // file survives only in cls.helpFile.
    cls.def.helpFile = nullptr;
    cls.plugin = plugin;
    plugin->classes.push_back(std::move(cls));
    // The return value is the plug-in's class count after adding this one, so the first
    // registration returns 1. 0 is returned only when there is no definition or no plug-in being
    // set up.
    return static_cast<int>(plugin->classes.size());
}

LRESULT PerformDefaultAction(ModuleRecord* module, UINT message, WPARAM wParam, LPARAM lParam) {
    // The request is only recorded. No default handling is done, yet the caller always gets 1.
    State().defaultActions.push_back({module, message, wParam, lParam});
    return 1;
}

void ChangeModuleSize(ModuleRecord* module, int inputs, int outputs) {
    if (!module)
        return;
    // Counts are clamped into 0..16. For example, asking for 20 outputs and -1 inputs gives 16
    // outputs and 0 inputs.
    module->inputCount = std::clamp(inputs, 0, 16);
    module->outputCount = std::clamp(outputs, 0, 16);
}

void ChangeModuleName(ModuleRecord* module, const char* name) {
    if (!module || !name)
        return;
    // At most sizeof name - 1 characters are copied and the next line always terminates the
    // string. Longer names are cut short.
    std::strncpy(module->name, name, sizeof module->name - 1);
    module->name[sizeof module->name - 1] = '\0';
}

void CopyChannelName(OutputConnector* connector, const char* name) {
    // A name is kept to at most 23 characters, and null stores an empty name. operator[] creates
    // the connector's slot if it has none yet.
    if (connector)
        State().outputs[connector].channelName = std::string(name ? name : "").substr(0, 23);
}

void FillUnitList(HWND dialog, int controlId, const char* unit) {
    // The call is recorded even when the dialog has no control with that id. The control's text is
    // set only when GetDlgItem finds it.
    State().unitLists.push_back({dialog, controlId, unit ? unit : ""});
    if (HWND control = GetDlgItem(dialog, controlId))
        SetWindowText(control, unit ? unit : "");
}

void ShowWarning(const char* caption, const char* text) {
    // Warnings are always kept but only printed when echo is on. Internal errors, below, are
    // printed every time.
    State().warnings.push_back({caption ? caption : "", text ? text : ""});
    if (State().echo)
        std::fprintf(stderr, "[warning] %s: %s\n",
                     plat::Utf8FromAnsi(caption ? caption : "").c_str(),
                     plat::Utf8FromAnsi(text ? text : "").c_str());
}

void ShowInternalError(const char* text, const char* file, int line) {
    State().internalErrors.push_back({text ? text : "", file ? file : "", line});
    std::fprintf(stderr, "[internal error] %s (%s:%d)\n",
                 plat::Utf8FromAnsi(text ? text : "").c_str(), file ? file : "", line);
}

void StopExperiment() {
    // The run loop compares the count of calls with its value at the start of the run to tell that
    // a module stopped it. The running flag also drops at once.
    ++State().stopCalls;
    SetExperimentRunning(false);
}

// The argument is ignored; every caller gets the same stored time.
double CurrentExperimentTime(int) {
    return State().experimentTime;
}

DataBlock* GetCurrentOutputBlock(OutputConnector* connector) {
    // While output is withheld, every module gets null and so releases nothing.
    if (!connector || State().withholdOutput)
        return nullptr;
    OutputSlot& slot = State().outputs[connector];
    size_t samples = static_cast<size_t>(std::max(connector->blockSize, 1));
    // Each call replaces the connector's buffer with a zeroed header plus blockSize floats, with
    // at least one float. A block fetched earlier and not yet released is discarded.
    slot.bytes.assign(offsetof(DataBlock, samples) + samples * sizeof(float), 0);
    auto* block = reinterpret_cast<DataBlock*>(slot.bytes.data());
    // sampleCount is capped at 0xFFFF. For example, a blockSize of 100000 gives room for 100000
    // floats but a count of 65535.
    block->sampleCount = static_cast<uint16_t>(std::min<size_t>(samples, 0xFFFF));
    return block;
}

void NewReleaseOutputBlock(OutputConnector* connector, const char*, int) {
    auto found = State().outputs.find(connector);
    // A connector that never fetched a block, or a second release without a new fetch, does
    // nothing.
    if (found == State().outputs.end() || found->second.bytes.empty())
        return;
    OutputSlot& slot = found->second;
    const auto* block = reinterpret_cast<const DataBlock*>(slot.bytes.data());
    size_t room = (slot.bytes.size() - offsetof(DataBlock, samples)) / sizeof(float);
    // At most as many floats are copied as the buffer holds. For example, blockSize 100 with
    // sampleCount set to 200 keeps 100 samples.
    size_t count = std::min<size_t>(block->sampleCount, room);
    ReleasedBlock released{block->startTime, block->sampleDistance, std::vector<float>(count)};
    if (count)
        std::memcpy(released.samples.data(), slot.bytes.data() + offsetof(DataBlock, samples),
                    count * sizeof(float));
    slot.released.push_back(std::move(released));
    // Clearing the buffer marks that this connector has no block pending.
    slot.bytes.clear();
}

// The newest block of the input: a module that missed a turn catches up at
// once instead of working through the backlog.
DataBlock* GetInputBlock(ModuleRecord* module, int input) {
    auto found = State().inputs.find({module, input});
    if (found == State().inputs.end() || found->second.blocks.empty())
        return nullptr;
    InputQueue& queue = found->second;
    // taken records how many blocks were queued when this one was handed out. For example, with 3
    // queued, taken becomes 3 and the third is returned.
    queue.taken = queue.blocks.size();
    return reinterpret_cast<DataBlock*>(queue.blocks.back().bytes.data());
}

// Gives back the block GetInputBlock handed out and every older one; a block
// that arrived since stays.
void NewReleaseInputBlock(ModuleRecord* module, int input, const char*, int) {
    auto found = State().inputs.find({module, input});
    if (found == State().inputs.end())
        return;
    InputQueue& queue = found->second;
    // Only the first taken blocks are erased. For example, with taken 3 and a fourth block queued
    // since, the first three go and the fourth stays. Because taken is reset to 0 afterwards, a
    // second release removes nothing.
    queue.blocks.erase(queue.blocks.begin(),
                       queue.blocks.begin() +
                           static_cast<std::ptrdiff_t>(std::min(queue.taken, queue.blocks.size())));
    queue.taken = 0;
}

void GlStr_Set(WORD number, const char* text, int length) {
    std::string value = text ? text : "";
    // A negative length means the whole text. A shorter one cuts it, so "abcdef" with 3 stores
    // "abc". A later call replaces the string kept under that number.
    if (length >= 0 && static_cast<size_t>(length) < value.size())
        value.resize(static_cast<size_t>(length));
    State().globalStrings[number] = value;
}

BOOL GlVar_Get(WORD number, double* value) {
    auto found = State().globalVariables.find(number);
    // A number that was never set, or a null target, gives FALSE and leaves the target untouched.
    if (found == State().globalVariables.end() || !value)
        return FALSE;
    *value = found->second;
    return TRUE;
}

// Global variables are written "V<number>" in this host.
BOOL ExpandVarNumber(const char* text, int length, WORD* number) {
    if (!text || !number)
        return FALSE;
    // At most length characters are read, stopping at a NUL, and leading spaces are skipped. For
    // example, "  v12x" gives 12, because strtol stops at the x.
    std::string s(text, strnlen(text, static_cast<size_t>(std::max(length, 0))));
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos || (s[b] != 'V' && s[b] != 'v'))
        return FALSE;
    char* end = nullptr;
    long n = std::strtol(s.c_str() + b + 1, &end, 10);
    // "V" with no digits, a negative number or one above 65535 is refused.
    if (end == s.c_str() + b + 1 || n < 0 || n > 0xFFFF)
        return FALSE;
    *number = static_cast<WORD>(n);
    return TRUE;
}

void GlVar_SetSyntax(char* buffer, WORD number) {
    // The buffer must hold 8 bytes. The longest result, "V65535", needs 7 including the
    // terminator, so every WORD fits.
    if (buffer)
        std::snprintf(buffer, 8, "V%u", static_cast<unsigned>(number));
}

void SetMenuForGlobalVars(HWND, int) {}

void GlvoModuleNotifyGlobalVar(GlobalVarNotice* notice) {
    // The notice is copied, so the caller may reuse its struct afterwards.
    if (notice)
        State().notices.push_back(*notice);
}

void RegisterMenuEntry(int command, void (*handler)()) {
    // Handlers are recorded only during set-up, and registering a command again keeps the last
    // handler.
    if (Plugin* plugin = State().settingUp)
        plugin->menuCommands[command] = handler;
}

HFONT CreateStackedFontIndirect(const LOGFONT* font) {
    if (!font)
        return nullptr;
    // A real font of the platform, so the library can read it back.
    HFONT made = CreateFontIndirect(font);
    // Each font made here is tracked. That way DeleteStackedObject deletes only these, and
    // LiveStackedFonts counts those not yet deleted.
    State().fonts.insert(made);
    return made;
}

void DeleteStackedObject(HGDIOBJ object) {
    auto& fonts = State().fonts;
    auto found = fonts.find(object);
    // An object not made by CreateStackedFontIndirect, or one already deleted, is ignored.
    if (found == fonts.end())
        return;
    DeleteObject(const_cast<void*>(*found));
    fonts.erase(found);
}

// Every function the library only binds: called, it stops the program, so a
// use that the host does not provide is never silent.
template <size_t I> void Unprovided() {
    // Each instantiation carries its own index, so the message can name the exact function that
    // was called.
    std::fprintf(stderr,
                 "vnxhost: the plug-in called host function %s, which this host does not provide\n",
                 HostFunctionNames[I]);
    std::abort();
}

template <size_t... I>
constexpr std::array<void (*)(), sizeof...(I)> stubTable(std::index_sequence<I...>) {
    return {&Unprovided<I>...};
}

// The look-up below indexes kStubs by a name's position in HostFunctionNames. kHostFunctionCount
// must therefore cover every position in that list.
const auto kStubs = stubTable(std::make_index_sequence<kHostFunctionCount>{});

template <typename F> LRESULT address(F* function) {
    return reinterpret_cast<LRESULT>(function);
}

// This table is searched before the stubs, so a name listed here gets the real function instead of
// its stub.
const std::pair<const char*, LRESULT> kProvided[] = {
    {"NewMemAlloc", address(NewMemAlloc)},
    {"NewDoMemFree", address(NewDoMemFree)},
    {"DefineDllModule", address(DefineDllModule)},
    {"DefineDllVariable", address(DefineDllVariable)},
    {"RegisterModuleClass", address(RegisterModuleClass)},
    {"PerformDefaultAction", address(PerformDefaultAction)},
    {"GetCurrentOutputBlock", address(GetCurrentOutputBlock)},
    {"NewReleaseOutputBlock", address(NewReleaseOutputBlock)},
    {"GetInputBlock", address(GetInputBlock)},
    {"NewReleaseInputBlock", address(NewReleaseInputBlock)},
    {"ChangeModuleSize", address(ChangeModuleSize)},
    {"ChangeModuleName", address(ChangeModuleName)},
    {"CopyChannelName", address(CopyChannelName)},
    {"FillUnitList", address(FillUnitList)},
    {"ShowWarning", address(ShowWarning)},
    {"ShowInternalError", address(ShowInternalError)},
    {"StopExperiment", address(StopExperiment)},
    {"CurrentExperimentTime", address(CurrentExperimentTime)},
    {"GlStr_Set", address(GlStr_Set)},
    {"GlVar_Get", address(GlVar_Get)},
    {"ExpandVarNumber", address(ExpandVarNumber)},
    {"GlVar_SetSyntax", address(GlVar_SetSyntax)},
    {"SetMenuForGlobalVars", address(SetMenuForGlobalVars)},
    {"GlvoModuleNotifyGlobalVar", address(GlvoModuleNotifyGlobalVar)},
    {"RegisterMenuEntry", address(RegisterMenuEntry)},
    {"CreateStackedFontIndirect", address(CreateStackedFontIndirect)},
    {"DeleteStackedObject", address(DeleteStackedObject)},
};

// The function types the library binds them with must match ours.
static_assert(std::is_same_v<decltype(HostFunctions::NewMemAlloc), decltype(&NewMemAlloc)>);
static_assert(
    std::is_same_v<decltype(HostFunctions::RegisterModuleClass), decltype(&RegisterModuleClass)>);
static_assert(
    std::is_same_v<decltype(HostFunctions::PerformDefaultAction), decltype(&PerformDefaultAction)>);
static_assert(std::is_same_v<decltype(HostFunctions::GetCurrentOutputBlock),
                             decltype(&GetCurrentOutputBlock)>);
static_assert(
    std::is_same_v<decltype(HostFunctions::RegisterMenuEntry), decltype(&RegisterMenuEntry)>);
static_assert(std::is_same_v<decltype(HostFunctions::CurrentExperimentTime),
                             decltype(&CurrentExperimentTime)>);
static_assert(std::is_same_v<decltype(HostFunctions::GlvoModuleNotifyGlobalVar),
                             decltype(&GlvoModuleNotifyGlobalVar)>);
static_assert(std::is_same_v<decltype(HostFunctions::CreateStackedFontIndirect),
                             decltype(&CreateStackedFontIndirect)>);

} // namespace

LRESULT HostFunctionAddress(const char* name) {
    // The result is the real function if there is one, else the stub for a known host name. An
    // unknown name or a null name gives 0.
    if (!name)
        return 0;
    for (auto& [provided, fn] : kProvided)
        if (std::strcmp(provided, name) == 0)
            return fn;
    for (size_t i = 0; i < HostFunctionNames.size(); ++i)
        if (std::strcmp(HostFunctionNames[i], name) == 0)
            return reinterpret_cast<LRESULT>(kStubs[i]);
    return 0;
}

int LiveStackedFonts() {
    // This counts fonts made by CreateStackedFontIndirect that have not yet passed through
    // DeleteStackedObject.
    return static_cast<int>(State().fonts.size());
}

} // namespace vnxhost
