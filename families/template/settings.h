// The parts every family's settings record shares, and typed access to them
// through the record's layout. Records differ in shape: most are the standard
// record with a family's fields in one of three places, a few are a family's
// own order (4 channel slots instead of 16, no channel mask, one address per
// channel). The frame reaches the shared fields only through the layout, so
// nothing writes beyond what a record holds.
#pragma once

#include "bus/com_port.h"
#include "host/measure_params.h"
#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace tmpl {

inline constexpr int kMaxChannels = 16;
inline constexpr int kChannelNameWidth = 24;
inline constexpr int kChannelNameEdited = 20; // the dialog edits at most this many
inline constexpr int kUnitWidth = 64;

using ChannelNameText = char[kChannelNameWidth];
using UnitText = char[kUnitWidth];

// Bytes that belong to no field; none at all for 0. Each place has its own
// type, so that two empty places take no byte.
template <std::size_t N, int Place> struct Unused { unsigned char bytes[N]; };
template <int Place> struct Unused<0, Place> {};

constexpr std::size_t PadTo(std::size_t offset, std::size_t alignment) {
    return (alignment - offset % alignment) % alignment;
}
template <class T> constexpr std::size_t SizeOf() {
    return std::is_empty_v<T> ? 0 : sizeof(T);
}

struct NoFamilyFields {};
struct NoFieldsAfterMask {};
struct NoTailFields {};

#pragma pack(push, 1)
// The standard settings record. A family's own fields go right after
// Module_Address (Fields), right after Channel_Mask on the next multiple of 4
// (AfterMask), or after the copy flags (Tail). The port block starts at the
// next multiple of 4 after the last field before it, the measurement block at
// the next multiple of 8 after the port block.
template <class Fields, class AfterMask = NoFieldsAfterMask, class Tail = NoTailFields>
struct ModuleSettingsOf {
    static constexpr std::size_t kMaskEnd = 4 + 16 * 24 + 4 + SizeOf<Fields>() + 2;
    static constexpr std::size_t kAfterMaskStart =
        kMaskEnd + (std::is_empty_v<AfterMask> ? 0 : PadTo(kMaskEnd, 4));
    static constexpr std::size_t kBeforePort = kAfterMaskStart + SizeOf<AfterMask>();
    static constexpr std::size_t kPortEnd = kBeforePort + PadTo(kBeforePort, 4) + 32;

    int32_t Version;
    char Channel_Name[16][24];
    int32_t Module_Address;
    [[no_unique_address]] Fields Family;
    WORD Channel_Mask;
    [[no_unique_address]] Unused<kAfterMaskStart - kMaskEnd, 1> unusedAfterMask;
    [[no_unique_address]] AfterMask FamilyAfterMask;
    [[no_unique_address]] Unused<PadTo(kBeforePort, 4), 2> unusedBeforePort;
    ComPortConfig Port;
    [[no_unique_address]] Unused<PadTo(kPortEnd, 8), 3> unusedAfterPort;
    MeasureParams Measure;
    char Unit[16][64];
    BOOL Copy_Channel_Name[16];
    [[no_unique_address]] Tail FamilyTail;
};
#pragma pack(pop)

// Where the shared fields sit in one family's record, and how many of each it
// holds. An offset of kNone: the record has no such field.
struct SettingsLayout {
    static constexpr uint32_t kNone = ~0u;
    uint32_t size;
    uint32_t version;
    uint32_t channelName;
    uint32_t moduleAddress;
    uint32_t addressCount; // 1, or one address per channel
    uint32_t moduleSlot;   // kNone: no slot
    uint32_t channelMask;  // kNone: the channels in use are the first n
    uint32_t port;
    uint32_t measure;
    uint32_t unit;
    uint32_t copyChannelName;
    uint32_t channelSlots;  // names and units the record holds
    uint32_t copyFlagSlots; // copy flags it holds (a record may keep more than it names)
};

namespace detail {
template <class S>
concept HasMask = requires(S s) {
    s.Channel_Mask;
};
template <class S>
concept HasOwnSlot = requires(S s) {
    s.Module_Slot;
};
template <class S>
concept HasFamilySlot = requires(S s) {
    s.Family.Module_Slot;
};
} // namespace detail

// The layout of a record from its members: Version, Channel_Name[n][24],
// Module_Address (an int, or one per channel), Module_Slot (its own or the
// first family field), Channel_Mask (a WORD, or none), Port, Measure,
// Unit[n][64] and Copy_Channel_Name[f], where f may differ from n.
template <class S> consteval SettingsLayout LayoutOf() {
    static_assert(std::is_standard_layout_v<S>);
    constexpr std::size_t slots = std::extent_v<decltype(S::Channel_Name)>;
    static_assert(slots == 4 || slots == 16);
    constexpr std::size_t copyFlags = std::extent_v<decltype(S::Copy_Channel_Name)>;
    static_assert(std::extent_v<decltype(S::Unit)> == slots);
    static_assert(copyFlags == 4 || copyFlags == 16);
    static_assert(sizeof(S::Channel_Name[0]) == kChannelNameWidth &&
                  sizeof(S::Unit[0]) == kUnitWidth);
    using Address = decltype(S::Module_Address);
    static_assert(std::is_same_v<std::remove_all_extents_t<Address>, int32_t>);
    constexpr uint32_t addresses = sizeof(Address) / sizeof(int32_t);
    static_assert(addresses == 1 || addresses == slots);

    uint32_t slot = SettingsLayout::kNone;
    if constexpr (detail::HasOwnSlot<S>)
        slot = offsetof(S, Module_Slot);
    else if constexpr (detail::HasFamilySlot<S>)
        slot = offsetof(S, Family.Module_Slot);
    uint32_t mask = SettingsLayout::kNone;
    if constexpr (detail::HasMask<S>) {
        static_assert(std::is_same_v<decltype(S::Channel_Mask), WORD>);
        mask = offsetof(S, Channel_Mask);
    }
    return SettingsLayout{sizeof(S),
                          offsetof(S, Version),
                          offsetof(S, Channel_Name),
                          offsetof(S, Module_Address),
                          addresses,
                          slot,
                          mask,
                          offsetof(S, Port),
                          offsetof(S, Measure),
                          offsetof(S, Unit),
                          offsetof(S, Copy_Channel_Name),
                          static_cast<uint32_t>(slots),
                          static_cast<uint32_t>(copyFlags)};
}

// The shared fields of one settings record. The arrays hold exactly the
// record's slots (the copy flags their own count); a field the record does
// not have is null.
struct StandardView {
    int32_t& Version;
    std::span<ChannelNameText> Channel_Name;
    std::span<int32_t> Module_Addresses; // one, or one per channel
    int32_t* Module_Slot;
    WORD* Channel_Mask; // null: the channels in use are the first n
    ComPortConfig& Port;
    MeasureParams& Measure;
    std::span<UnitText> Unit;
    std::span<BOOL> Copy_Channel_Name;

    int32_t& Module_Address() const { return Module_Addresses[0]; }
    // The address of one channel's module (the module's in most records).
    int32_t& AddressOf(int channel) const {
        return Module_Addresses[Module_Addresses.size() > 1 && channel >= 0 &&
                                        static_cast<std::size_t>(channel) < Module_Addresses.size()
                                    ? channel
                                    : 0];
    }
    int Slots() const { return static_cast<int>(Channel_Name.size()); }
    bool HasSlot(int channel) const { return channel >= 0 && channel < Slots(); }
    int CopyFlags() const { return static_cast<int>(Copy_Channel_Name.size()); }
    bool HasCopyFlag(int channel) const { return channel >= 0 && channel < CopyFlags(); }
};

inline StandardView View(const SettingsLayout& l, void* settings) {
    auto* b = static_cast<unsigned char*>(settings);
    auto at = [&](uint32_t offset) { return b + offset; };
    return StandardView{
        *reinterpret_cast<int32_t*>(at(l.version)),
        {reinterpret_cast<ChannelNameText*>(at(l.channelName)), l.channelSlots},
        {reinterpret_cast<int32_t*>(at(l.moduleAddress)), l.addressCount},
        l.moduleSlot == SettingsLayout::kNone ? nullptr
                                              : reinterpret_cast<int32_t*>(at(l.moduleSlot)),
        l.channelMask == SettingsLayout::kNone ? nullptr
                                               : reinterpret_cast<WORD*>(at(l.channelMask)),
        *reinterpret_cast<ComPortConfig*>(at(l.port)),
        *reinterpret_cast<MeasureParams*>(at(l.measure)),
        {reinterpret_cast<UnitText*>(at(l.unit)), l.channelSlots},
        {reinterpret_cast<BOOL*>(at(l.copyChannelName)), l.copyFlagSlots}};
}

// The basic run-time record (registered with 56 bytes). Families with a larger
// record begin theirs with this one.
struct BasicRuntime {
    int currentChannel; // output whose request is under way; digital: the I/O state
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

// The basic record of a family whose due times count from its own start.
struct TimedRuntime : BasicRuntime {
    double startTime; // experiment time of the module's start
};
static_assert(sizeof(TimedRuntime) <= 64);

// The record of a family whose outputs each have a due time of their own:
// output 0's is the basic record's next due time, the others follow here.
struct ChannelDueRuntime : TimedRuntime {
    double laterDue[15]; // outputs 1 to 15
};
inline constexpr int kChannelDueRuntimeSize = 184;
static_assert(sizeof(ChannelDueRuntime) <= kChannelDueRuntimeSize);

// The basic record of a family whose channels are modules of their own, each
// at its own address: one checksum flag per channel.
struct ChannelChecksumRuntime : BasicRuntime {
    int32_t channelChecksum[kMaxChannels];
};
inline constexpr int kChannelChecksumRuntimeSize = 120;
static_assert(sizeof(ChannelChecksumRuntime) <= kChannelChecksumRuntimeSize);

// The record of an output family that writes its state only on a change.
struct ChangeRuntime : BasicRuntime {
    int forceWrite;        // a write is owed: kFirstWrite or kRewrite, else 0
    uint32_t lastState;    // the state the module last confirmed
    uint32_t pendingState; // the state of the write under way
};
inline constexpr int kChangeRuntimeSize = 64;
// The first write of a run waits until every input has given a sample; a
// write owed after a failed one goes out at the next due turn.
inline constexpr int kFirstWrite = 1;
inline constexpr int kRewrite = 2;
static_assert(sizeof(ChangeRuntime) <= kChangeRuntimeSize);

// Per-output record of the analog input families (registered with 8 bytes):
// the value the channel's request reads, and that request's handle.
struct ChannelRuntime {
    float value;
    int scanHandle;
};
inline constexpr int kChannelRuntimeSize = 8;
static_assert(sizeof(ChannelRuntime) == kChannelRuntimeSize);
// Per-output record of an output family that writes a channel only when its
// value changed (registered with 12 bytes). A start sets the value and the
// last value sent to kNothingSent, so a channel waits for its input's first
// value and then writes it.
struct ChangeChannelRuntime : ChannelRuntime {
    float lastSent; // the value of the last write begun; kNothingSent after a failed one
};
inline constexpr int kChangeChannelRuntimeSize = 12;
inline constexpr float kNothingSent = -99999.9f;
static_assert(sizeof(ChangeChannelRuntime) == kChangeChannelRuntimeSize);
// The digital families register a per-channel record they never use.
inline constexpr int kUnusedChannelRuntimeSize = 4;

} // namespace tmpl
