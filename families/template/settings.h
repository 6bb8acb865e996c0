// The parts every family's settings record shares, and typed access to them
// through the record's layout.
#pragma once

#include "bus/com_port.h"
#include "host/measure_params.h"
#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tmpl {

inline constexpr int kMaxChannels = 16;
inline constexpr int kChannelNameWidth = 24;
inline constexpr int kChannelNameEdited = 20; // the dialog edits at most this many
inline constexpr int kUnitWidth = 64;

// Bytes that belong to no field; none at all for 0.
template <std::size_t N> struct Unused { unsigned char bytes[N]; };
template <> struct Unused<0> {};

constexpr std::size_t PadTo(std::size_t offset, std::size_t alignment) {
    return (alignment - offset % alignment) % alignment;
}

#pragma pack(push, 1)
// The standard settings record, with a family's own fields right after
// Module_Address: the port block starts at the next multiple of 4 after
// Channel_Mask, the measurement block at the next multiple of 8 after the port
// block, and the record ends with the 16 copy flags. A family without fields
// of its own passes NoFamilyFields.
template <class Fields> struct ModuleSettingsOf {
    static constexpr std::size_t kMaskEnd =
        4 + 16 * 24 + 4 + (std::is_empty_v<Fields> ? 0 : sizeof(Fields)) + 2;
    static constexpr std::size_t kPortEnd = kMaskEnd + PadTo(kMaskEnd, 4) + 32;

    int32_t Version;
    char Channel_Name[16][24];
    int32_t Module_Address;
    [[no_unique_address]] Fields Family;
    WORD Channel_Mask;
    [[no_unique_address]] Unused<PadTo(kMaskEnd, 4)> unusedAfterMask;
    ComPortConfig Port;
    [[no_unique_address]] Unused<PadTo(kPortEnd, 8)> unusedAfterPort;
    MeasureParams Measure;
    char Unit[16][64];
    BOOL Copy_Channel_Name[16];
};
#pragma pack(pop)
struct NoFamilyFields {};

// Where the shared fields sit in one family's ModuleSettings.
struct SettingsLayout {
    uint32_t size;
    uint32_t version;
    uint32_t channelName;
    uint32_t moduleAddress;
    uint32_t channelMask;
    uint32_t port;
    uint32_t measure;
    uint32_t unit;
    uint32_t copyChannelName;
};

template <class S> consteval SettingsLayout LayoutOf() {
    static_assert(std::is_standard_layout_v<S>);
    return SettingsLayout{sizeof(S),
                          offsetof(S, Version),
                          offsetof(S, Channel_Name),
                          offsetof(S, Module_Address),
                          offsetof(S, Channel_Mask),
                          offsetof(S, Port),
                          offsetof(S, Measure),
                          offsetof(S, Unit),
                          offsetof(S, Copy_Channel_Name)};
}

// The shared fields of one settings record, by reference.
struct StandardView {
    int32_t& Version;
    char (&Channel_Name)[kMaxChannels][kChannelNameWidth];
    int32_t& Module_Address;
    WORD& Channel_Mask;
    ComPortConfig& Port;
    MeasureParams& Measure;
    char (&Unit)[kMaxChannels][kUnitWidth];
    BOOL (&Copy_Channel_Name)[kMaxChannels];
};

inline StandardView View(const SettingsLayout& l, void* settings) {
    auto* b = static_cast<unsigned char*>(settings);
    return StandardView{
        *reinterpret_cast<int32_t*>(b + l.version),
        *reinterpret_cast<char(*)[kMaxChannels][kChannelNameWidth]>(b + l.channelName),
        *reinterpret_cast<int32_t*>(b + l.moduleAddress),
        *reinterpret_cast<WORD*>(b + l.channelMask),
        *reinterpret_cast<ComPortConfig*>(b + l.port),
        *reinterpret_cast<MeasureParams*>(b + l.measure),
        *reinterpret_cast<char(*)[kMaxChannels][kUnitWidth]>(b + l.unit),
        *reinterpret_cast<BOOL(*)[kMaxChannels]>(b + l.copyChannelName)};
}

// The basic run-time record (registered with 56 bytes).
struct BasicRuntime {
    int currentChannel; // output whose request is under way
    int scanHandle;     // the module's single request, where it has one
    double dt;          // seconds between samples
    WORD blockSize;     // samples per output block
    double blockDuration;
    double nextDue;   // experiment time of the next block
    int checksum;     // the module answers with checksums
    int errorWait;    // pausing after a bus error
    double waitUntil; // end of that pause
};
inline constexpr int kBasicRuntimeSize = 56;
static_assert(sizeof(BasicRuntime) <= kBasicRuntimeSize);

// Per-output record of the analog input families (registered with 8 bytes):
// the value the channel's request reads, and that request's handle.
struct ChannelRuntime {
    float value;
    int scanHandle;
};
inline constexpr int kChannelRuntimeSize = 8;
static_assert(sizeof(ChannelRuntime) == kChannelRuntimeSize);

} // namespace tmpl
