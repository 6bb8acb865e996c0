// Test-only module types whose settings records have the shapes the stand-in
// host's worksheets must follow: arrays shorter than their storage, arrays
// over their whole storage, an index range that does not start at 0, a row
// name standing twice at different offsets, and the digital input tables
// that repeat three rows at the offsets of the measurement block. Each type
// answers MODMSG_FIELD_TABLE, MODMSG_CREATE (its defaults), MODMSG_LOADED and
// MODMSG_DELETE, logs every message and keeps a list of its live modules
// with the library's limit of 64. Tests register them in-process; the test
// plug-in registers them in the vnxhost program.
#pragma once

#include "host/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace shapes {

inline constexpr const char* kArraysClass = "SHAPES_ARRAYS";
inline constexpr const char* kTailClass = "SHAPES_TAIL";
inline constexpr int kModuleLimit = 64;

// SHAPES_ARRAYS: names and safe values of 4 channels over storage for 16,
// units over storage for 4, and two rows each of Watchdog_On and
// Watchdog_Time (the module's own and the measurement block's).
inline constexpr int kArraysSize = 776;
inline constexpr FieldDesc kArraysTable[] = {
    {"Version", "int", 0, 0},
    {"Channel_Name[0..3]", "string[24]", 4, 0}, // storage: 16 names to 388
    {"Module_Address", "int", 388, 0},
    {"Watchdog_On", "BOOL", 396, 0},
    {"Watchdog_Time", "int", 400, 0},
    {"Watchdog_Value[0..3]", "float", 404, 0}, // storage: 16 values to 468
    {"Dummy1", "WORD[0..3]", 468, 0},
    {"Counter", "DWORD", 476, 0},
    {"Offset", "short", 480, 0},
    {"Mask", "WORD", 482, 0},
    {"Sample_Distance", "double", 484, 0},
    {"Watchdog_On", "BOOL", 492, 0},
    {"Watchdog_Time", "int", 496, 0},
    {"Watchdog_Value", "WORD", 500, 0},
    {"Unit[0..3]", "string[64]", 504, 0},
    {"Range[2..5]", "int", 760, 0},
    {nullptr, nullptr, 0, 0},
};

// SHAPES_TAIL: the 27-row table of the digital input families, 1576 bytes.
inline constexpr int kTailSize = 1576;
inline constexpr FieldDesc kTailTable[] = {
    {"Version", "int", 0, 0},
    {"Channel_Name[0..15]", "string[24]", 4, 0},
    {"Module_Address", "int", 388, 0},
    {"Channel_Mask", "WORD", 392, 0},
    {"Port_Number", "int", 396, 0},
    {"Baud_Rate", "int", 400, 0},
    {"Data_Bits", "int", 404, 0},
    {"Stop_Bits", "int", 408, 0},
    {"Parity", "int", 412, 0},
    {"RS232_Buffer", "int", 416, 0},
    {"Dummy1", "WORD[0..3]", 420, 0},
    {"Use_Global_Settings", "BOOL", 432, 0},
    {"Time_Seconds", "BOOL", 436, 0},
    {"Sample_Distance", "double", 440, 0},
    {"Error_Stop", "BOOL", 448, 0},
    {"Error_Wait_Min", "int", 452, 0},
    {"Error_Set_Var", "BOOL", 456, 0},
    {"Error_Var_Nr", "int", 460, 0},
    {"Watchdog_On", "BOOL", 464, 0},
    {"Watchdog_Time", "int", 468, 0},
    {"Watchdog_Value", "WORD", 472, 0},
    {"Dummy2", "WORD[0..3]", 474, 0},
    {"Unit[0..15]", "string[64]", 488, 0},
    {"Copy_Channel_Name[0..15]", "BOOL", 1512, 0},
    {"Watchdog_On", "BOOL", 464, 0},
    {"Watchdog_Time", "int", 468, 0},
    {"Watchdog_Value", "WORD", 472, 0},
    {nullptr, nullptr, 0, 0},
};

struct Message {
    const ModuleRecord* module;
    UINT message;
    bool operator==(const Message&) const = default;
};

inline std::vector<Message>& Log() {
    static std::vector<Message> log;
    return log;
}
// The modules created or loaded and not yet deleted, as the library's scan list.
inline std::vector<const ModuleRecord*>& Live() {
    static std::vector<const ModuleRecord*> live;
    return live;
}
inline void Clear() {
    Log().clear();
    Live().clear();
}

template <class T> T& At(void* settings, size_t offset) {
    return *reinterpret_cast<T*>(static_cast<BYTE*>(settings) + offset);
}
inline void PutText(void* settings, size_t offset, size_t width, const char* text) {
    std::snprintf(&At<char>(settings, offset), width, "%s", text);
}

inline WORD MaskOf(int channels) {
    return static_cast<WORD>((1u << std::clamp(channels, 0, 16)) - 1);
}

inline void ArraysDefaults(ModuleRecord* module) {
    void* s = module->settings;
    At<int32_t>(s, 0) = 1;
    for (int i = 0; i < 16; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "CH %d", i);
        PutText(s, 4 + 24 * i, 24, name);
        At<float>(s, 404 + 4 * i) = -1.5f;
    }
    At<int32_t>(s, 388) = 1;
    At<int32_t>(s, 396) = 1;
    At<int32_t>(s, 400) = 5;
    At<uint32_t>(s, 476) = 4000000000u;
    At<int16_t>(s, 480) = -7;
    At<WORD>(s, 482) = MaskOf(module->inputCount);
    At<double>(s, 484) = 0.25;
    At<int32_t>(s, 496) = 6;
    for (int i = 0; i < 4; ++i) {
        PutText(s, 504 + 64 * i, 64, "V");
        At<int32_t>(s, 760 + 4 * i) = 3;
    }
}

inline void TailDefaults(ModuleRecord* module) {
    void* s = module->settings;
    At<int32_t>(s, 0) = 1;
    for (int i = 0; i < 16; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "DI %d", i);
        PutText(s, 4 + 24 * i, 24, name);
        PutText(s, 488 + 64 * i, 64, "V");
    }
    At<int32_t>(s, 388) = 1;
    At<WORD>(s, 392) = MaskOf(module->outputCount);
    At<int32_t>(s, 396) = 1;  // Port_Number
    At<int32_t>(s, 400) = 3;  // Baud_Rate
    At<int32_t>(s, 404) = 8;  // Data_Bits
    At<int32_t>(s, 416) = 1;  // RS232_Buffer
    At<int32_t>(s, 436) = 1;  // Time_Seconds
    At<double>(s, 440) = 1.0; // Sample_Distance
    At<int32_t>(s, 448) = 1;  // Error_Stop
    At<int32_t>(s, 468) = 6;  // Watchdog_Time
}

// Adds the module to the live list; false when the list is full.
inline bool Enlist(const ModuleRecord* module) {
    auto& live = Live();
    if (std::find(live.begin(), live.end(), module) != live.end())
        return true;
    if (static_cast<int>(live.size()) >= kModuleLimit)
        return false;
    live.push_back(module);
    return true;
}

inline LRESULT ModuleProc(const FieldDesc* table, void (*defaults)(ModuleRecord*),
                          ModuleRecord* module, UINT message) {
    Log().push_back({module, message});
    switch (message) {
    case MODMSG_FIELD_TABLE:
        return reinterpret_cast<LRESULT>(table);
    case MODMSG_CREATE:
        defaults(module);
        return Enlist(module);
    case MODMSG_LOADED:
        return At<int32_t>(module->settings, 0) >= 1 && Enlist(module);
    case MODMSG_DELETE: {
        auto& live = Live();
        live.erase(std::remove(live.begin(), live.end(), module), live.end());
        return 1;
    }
    default:
        return 0;
    }
}

inline LRESULT ArraysProc(ModuleRecord* module, UINT message, WPARAM, LPARAM) {
    return ModuleProc(kArraysTable, ArraysDefaults, module, message);
}
inline LRESULT TailProc(ModuleRecord* module, UINT message, WPARAM, LPARAM) {
    return ModuleProc(kTailTable, TailDefaults, module, message);
}

// Registers both types through the host's RegisterModuleClass.
inline void Register(int (*registerClass)(ModuleClassDef*)) {
    ModuleClassDef def{};
    def.className = kArraysClass;
    def.settingsSize = kArraysSize;
    def.runtimeSize = 4;
    def.channelRuntimeSize = 4;
    def.defaultName = "ARRAYS-00";
    def.moduleProc = ArraysProc;
    registerClass(&def);
    def.className = kTailClass;
    def.settingsSize = kTailSize;
    def.defaultName = "TAIL-00";
    def.moduleProc = TailProc;
    registerClass(&def);
}

} // namespace shapes
