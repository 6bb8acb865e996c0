// Module instances and their data blocks.
#include "vnxhost/state.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace vnxhost {
namespace {

// The record's pointers lead into vectors the instance owns; moving the unique_ptr into the
// state's list keeps those pointers valid.
std::unique_ptr<ModuleInstance> newInstance(const RegisteredClass& cls) {
    auto m = std::make_unique<ModuleInstance>();
    m->cls = &cls;
    // Never empty, so the record's pointers are always valid.
    m->settings.assign(static_cast<size_t>(std::max(cls.def.settingsSize, 1)), 0);
    m->runtime.assign(static_cast<size_t>(std::max(cls.def.runtimeSize, 1)), 0);
    ModuleRecord& r = m->record;
    r.ownerWindow = MainWindow();
    std::strncpy(r.name, cls.defaultName.c_str(), sizeof r.name - 1);
    r.settings = m->settings.data();
    r.runtime = m->runtime.data();
    // All 16 channel buffers and connectors are set up whatever the class's counts, each connector
    // with block size 1 and sample distance 1.0.
    for (size_t i = 0; i < 16; ++i) {
        m->channels[i].assign(static_cast<size_t>(std::max(cls.def.channelRuntimeSize, 1)), 0);
        r.channelRuntime[i] = m->channels[i].data();
        m->connectors[i].blockSize = 1;
        m->connectors[i].sampleDistance = 1.0;
        r.outputConnector[i] = &m->connectors[i];
    }
    return m;
}

// A null shape keeps newInstance's defaults. snprintf cuts name and comment to their fields with a
// closing NUL. Counts are clamped to 0..16, so 20 outputs become 16, and at most 16 channel
// numbers are set.
void applyShape(ModuleInstance* m, const ModuleShape* shape) {
    if (!shape)
        return;
    ModuleRecord& r = m->record;
    std::snprintf(r.name, sizeof r.name, "%s", shape->name.c_str());
    std::snprintf(r.comment, sizeof r.comment, "%s", shape->comment.c_str());
    r.inputCount = std::clamp(shape->inputs, 0, 16);
    r.outputCount = std::clamp(shape->outputs, 0, 16);
    const int numbers = static_cast<int>(std::min<size_t>(shape->inputChannels.size(), 16));
    for (int k = 0; k < numbers; ++k)
        SetInputChannelNumber(&r, k, shape->inputChannels[static_cast<size_t>(k)]);
}

ModuleInstance* add(std::unique_ptr<ModuleInstance> m) {
    State().modules.push_back(std::move(m));
    return State().modules.back().get();
}

} // namespace

// Keeps the default when it is free; otherwise counts up from its trailing digits, zero-padded to
// their width but at least 2. "Gain3" taken gives stem "Gain", width 2, first 3, so "Gain04". A
// taken "Filter" gives "Filter01", and "Mix007" gives "Mix008". A count too long for the field
// returns the taken default.
std::string NumberedName(const std::string& defaultName, const std::vector<std::string>& taken) {
    const auto free = [&](const std::string& name) {
        return std::ranges::find(taken, name) == taken.end();
    };
    if (free(defaultName))
        return defaultName;
    size_t digits = defaultName.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(defaultName[digits - 1])))
        --digits;
    const std::string stem = defaultName.substr(0, digits);
    const size_t width = std::max<size_t>(defaultName.size() - digits, 2);
    const long first = digits < defaultName.size() ? std::atol(defaultName.c_str() + digits) : 0;
    constexpr size_t kNameLength = sizeof(ModuleRecord::name) - 1;
    for (long number = first + 1;; ++number) {
        std::string counted = std::to_string(number);
        counted.insert(0, width - std::min(width, counted.size()), '0');
        const std::string name = stem + counted;
        if (name.size() > kNameLength)
            return defaultName; // no room left to count in
        if (free(name))
            return name;
    }
}

// Case-insensitive. Plug-ins are searched in the order of State().plugins, and the first match
// wins.
const RegisteredClass* FindClass(const std::string& className) {
    for (auto& plugin : State().plugins)
        for (const RegisteredClass& cls : plugin->classes)
            if (strcasecmp(cls.className.c_str(), className.c_str()) == 0)
                return &cls;
    return nullptr;
}

// The instance is added and shaped before MODMSG_CREATE, so the procedure sees its name, counts
// and channels. It stays listed whatever the message answers; the result is null only for an
// unknown class.
ModuleInstance* CreateModule(const std::string& className, LRESULT* created,
                             const ModuleShape* shape) {
    const RegisteredClass* cls = FindClass(className);
    if (!cls)
        return nullptr;
    ModuleInstance* m = add(newInstance(*cls));
    applyShape(m, shape);
    LRESULT result = SendModuleMessage(m, MODMSG_CREATE);
    if (created)
        *created = result;
    return m;
}

// Runs a full create on a scratch instance to get the settings the module sets up itself, then
// deletes it with MODMSG_DELETE. The result is empty only for an unknown class, since an instance
// has at least 1 byte.
std::vector<BYTE> NewModuleSettings(const std::string& className, const ModuleShape* shape) {
    ModuleInstance* scratch = CreateModule(className, nullptr, shape);
    if (!scratch)
        return {};
    std::vector<BYTE> settings = scratch->settings;
    DeleteModule(scratch);
    return settings;
}

ModuleInstance* LoadModule(const std::string& className, const std::vector<BYTE>& settings,
                           LRESULT* loaded, const ModuleShape* shape) {
    const RegisteredClass* cls = FindClass(className);
    if (!cls)
        return nullptr;
    ModuleInstance* m = add(newInstance(*cls));
    applyShape(m, shape);
    // Only the overlap is copied: shorter saved settings leave the rest zero, and longer ones are
    // cut to the class's size before MODMSG_LOADED.
    std::memcpy(m->settings.data(), settings.data(), std::min(settings.size(), m->settings.size()));
    LRESULT result = SendModuleMessage(m, MODMSG_LOADED);
    if (loaded)
        *loaded = result;
    return m;
}

LRESULT SendModuleMessage(ModuleInstance* module, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!module || !module->cls || !module->cls->def.moduleProc)
        return 0;
    if (message == MODMSG_SETTINGS) // the host points at the module whose dialog opens
        SetCurrentModule(&module->record);
    return module->cls->def.moduleProc(&module->record, message, wParam, lParam);
}

int ProcessModule(ModuleInstance* module) {
    if (!module || !module->cls || !module->cls->def.processModule)
        return 0;
    return module->cls->def.processModule(&module->record);
}

// Drops the map entries keyed by this module's connectors and record, so no key points into a
// freed instance; erase's returned iterator keeps the loop valid.
void ForgetModuleBlocks(ModuleInstance* module) {
    HostState& s = State();
    for (auto& c : module->connectors)
        s.outputs.erase(&c);
    for (auto it = s.inputs.begin(); it != s.inputs.end();)
        it = it->first.first == &module->record ? s.inputs.erase(it) : std::next(it);
}

// A pointer not in the list is ignored. MODMSG_DELETE goes out while the record and buffers still
// exist, then the blocks are forgotten, and only then is the instance freed.
void DeleteModule(ModuleInstance* module) {
    auto& modules = State().modules;
    auto found =
        std::find_if(modules.begin(), modules.end(),
                     [&](const std::unique_ptr<ModuleInstance>& m) { return m.get() == module; });
    if (found == modules.end())
        return;
    SendModuleMessage(module, MODMSG_DELETE);
    ForgetModuleBlocks(module);
    modules.erase(found);
}

const std::vector<std::unique_ptr<ModuleInstance>>& Modules() {
    return State().modules;
}

ModuleInstance* InstanceOf(const ModuleRecord* record) {
    for (auto& m : State().modules)
        if (&m->record == record)
            return m.get();
    return nullptr;
}

void WithholdOutputBlocks(bool withhold) {
    State().withholdOutput = withhold;
}

// operator[] makes an empty entry for a connector not seen yet, so there is always a list to refer
// to.
const std::vector<ReleasedBlock>& ReleasedBlocks(const OutputConnector* connector) {
    return State().outputs[connector].released;
}

void QueueInputBlock(ModuleRecord* module, int input, const std::vector<float>& samples,
                     double startTime, double sampleDistance) {
    // Lays out a DataBlock in a byte buffer: the header up to samples, then the floats. Room for
    // one float is made even with no samples, while sampleCount stays 0.
    InputBlock block;
    size_t count = std::max<size_t>(samples.size(), 1);
    block.bytes.assign(offsetof(DataBlock, samples) + count * sizeof(float), 0);
    auto* b = reinterpret_cast<DataBlock*>(block.bytes.data());
    b->startTime = startTime;
    b->sampleDistance = sampleDistance;
    b->sampleCount = static_cast<uint16_t>(samples.size());
    if (!samples.empty())
        std::memcpy(block.bytes.data() + offsetof(DataBlock, samples), samples.data(),
                    samples.size() * sizeof(float));
    State().inputs[{module, input}].blocks.push_back(std::move(block));
}

size_t QueuedInputBlocks(ModuleRecord* module, int input) {
    // Uses find, not operator[], so asking never creates an entry.
    auto found = State().inputs.find({module, input});
    return found == State().inputs.end() ? 0 : found->second.blocks.size();
}

} // namespace vnxhost
