// Field tables built from the settings structs themselves: every row takes its
// offset from the struct and is checked, at compile time, against the size
// its type text stands for. A table and its struct cannot disagree.
#pragma once

#include "host/records.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tmpl {

// Bytes of one element of a field-table type text; 0 for an unknown text.
constexpr std::size_t TypeTextSize(std::string_view type) {
    if (type == "int" || type == "BOOL" || type == "DWORD" || type == "float")
        return 4;
    if (type == "WORD" || type == "short")
        return 2;
    if (type == "double")
        return 8;
    if (type == "string[24]")
        return 24;
    if (type == "string[64]")
        return 64;
    if (type == "WORD[0..3]")
        return 8;
    return 0;
}

// One row standing for `count` consecutive elements of a member (a row named
// "X[0..3]" may cover the first 4 elements of a 16-element member; a plain
// row covers the whole member).
template <class Member>
consteval FieldDesc MakeField(const char* name, const char* type, std::size_t offset,
                              std::size_t count) {
    const std::size_t element = TypeTextSize(type);
    if (element == 0)
        throw "unknown type text";
    if (count == 1 ? sizeof(Member) != element : sizeof(Member) < element * count)
        throw "member size does not match its type text";
    if (count > 1 && sizeof(Member) % element != 0)
        throw "member is no array of the type text";
    return FieldDesc{name, type, static_cast<int32_t>(offset), 0};
}

// TMPL_FIELD(Settings, Version, "int")                -> row "Version"
// TMPL_FIELD16(Settings, Unit, "string[64]")           -> row "Unit[0..15]"
// TMPL_FIELD_RANGE(Settings, Unit, "string[64]", 3)    -> row "Unit[0..3]"
// TMPL_FAMILY_FIELD(Settings, Range, "int")            -> row "Range" for Family.Range
// TMPL_FAMILY_FIELD16(Settings, TC_Type, "int")        -> row "TC_Type[0..15]"
// TMPL_AFTER_MASK_FIELD / TMPL_TAIL_FIELD(16): the same for FamilyAfterMask and FamilyTail.
// TMPL_FIELD_ALL (below): a channel array by its own length.
#define TMPL_FIELD_AS(S, name, member, type, count)                                                \
    ::tmpl::MakeField<std::remove_cvref_t<decltype(std::declval<S&>().member)>>(                   \
        name, type, offsetof(S, member), count)
#define TMPL_FIELD(S, member, type) TMPL_FIELD_AS(S, #member, member, type, 1)
#define TMPL_FIELD_RANGE(S, member, type, last)                                                    \
    TMPL_FIELD_AS(S, #member "[0.." #last "]", member, type, (last) + 1)
#define TMPL_FIELD16(S, member, type) TMPL_FIELD_RANGE(S, member, type, 15)
#define TMPL_FAMILY_FIELD(S, member, type) TMPL_FIELD_AS(S, #member, Family.member, type, 1)
#define TMPL_FAMILY_FIELD16(S, member, type)                                                       \
    TMPL_FIELD_AS(S, #member "[0..15]", Family.member, type, 16)
#define TMPL_AFTER_MASK_FIELD(S, member, type)                                                     \
    TMPL_FIELD_AS(S, #member, FamilyAfterMask.member, type, 1)
#define TMPL_AFTER_MASK_FIELD16(S, member, type)                                                   \
    TMPL_FIELD_AS(S, #member "[0..15]", FamilyAfterMask.member, type, 16)
#define TMPL_TAIL_FIELD(S, member, type) TMPL_FIELD_AS(S, #member, FamilyTail.member, type, 1)

// A channel array of a record of its own order, named by its own length:
// TMPL_FIELD_ALL(Settings, Channel_Name, "string[24]") is "Channel_Name[0..3]"
// for four names and "Channel_Name[0..15]" for sixteen.
template <class Member> consteval std::size_t ChannelArrayLength() {
    constexpr std::size_t n = std::extent_v<Member>;
    if (n != 4 && n != 16)
        throw "a channel array holds 4 or 16 entries";
    return n;
}
#define TMPL_FIELD_ALL(S, member, type)                                                            \
    TMPL_FIELD_AS(S,                                                                               \
                  ::tmpl::ChannelArrayLength<decltype(S::member)>() == 4 ? #member "[0..3]"        \
                                                                         : #member "[0..15]",      \
                  member, type, ::tmpl::ChannelArrayLength<decltype(S::member)>())

// Rows joined in order, with the all-zero end.
template <std::size_t... N>
consteval std::array<FieldDesc, (N + ... + 0) + 1>
JoinRows(const std::array<FieldDesc, N>&... rows) {
    std::array<FieldDesc, (N + ... + 0) + 1> table{};
    std::size_t i = 0;
    ((void)([&] {
         for (const FieldDesc& f : rows)
             table[i++] = f;
     }()),
     ...);
    table[i] = FieldDesc{nullptr, nullptr, 0, 0};
    return table;
}

// The port block's seven rows and the measurement block's eleven, for any
// record with members Port and Measure.
template <class S> consteval std::array<FieldDesc, 7> PortRows() {
    return {TMPL_FIELD_AS(S, "Port_Number", Port.Port_Number, "int", 1),
            TMPL_FIELD_AS(S, "Baud_Rate", Port.Baud_Rate, "int", 1),
            TMPL_FIELD_AS(S, "Data_Bits", Port.Data_Bits, "int", 1),
            TMPL_FIELD_AS(S, "Stop_Bits", Port.Stop_Bits, "int", 1),
            TMPL_FIELD_AS(S, "Parity", Port.Parity, "int", 1),
            TMPL_FIELD_AS(S, "RS232_Buffer", Port.RS232_Buffer, "int", 1),
            TMPL_FIELD_AS(S, "Dummy1", Port.Dummy1, "WORD[0..3]", 1)};
}
template <class S> consteval std::array<FieldDesc, 11> MeasureRows() {
    return {TMPL_FIELD_AS(S, "Use_Global_Settings", Measure.Use_Global_Settings, "BOOL", 1),
            TMPL_FIELD_AS(S, "Time_Seconds", Measure.Time_Seconds, "BOOL", 1),
            TMPL_FIELD_AS(S, "Sample_Distance", Measure.Sample_Distance, "double", 1),
            TMPL_FIELD_AS(S, "Error_Stop", Measure.Error_Stop, "BOOL", 1),
            TMPL_FIELD_AS(S, "Error_Wait_Min", Measure.Error_Wait_Min, "int", 1),
            TMPL_FIELD_AS(S, "Error_Set_Var", Measure.Error_Set_Var, "BOOL", 1),
            TMPL_FIELD_AS(S, "Error_Var_Nr", Measure.Error_Var_Nr, "int", 1),
            TMPL_FIELD_AS(S, "Watchdog_On", Measure.Watchdog_On, "BOOL", 1),
            TMPL_FIELD_AS(S, "Watchdog_Time", Measure.Watchdog_Time, "int", 1),
            TMPL_FIELD_AS(S, "Watchdog_Value", Measure.Watchdog_Value, "WORD", 1),
            TMPL_FIELD_AS(S, "Dummy2", Measure.Dummy2, "WORD[0..3]", 1)};
}
// The measurement block's watchdog rows once more, as the digital input
// families with a module watchdog list them after the copy flags.
template <class S> consteval std::array<FieldDesc, 3> WatchdogRowsAgain() {
    const auto measure = MeasureRows<S>();
    return {measure[7], measure[8], measure[9]};
}

// The standard table of a ModuleSettingsOf<> record: the shared rows, the
// family's rows after Module_Address, after Channel_Mask and after the copy
// flags, and the all-zero end.
template <class S, std::size_t A = 0, std::size_t M = 0, std::size_t T = 0>
consteval auto StandardFieldTable(std::array<FieldDesc, A> afterAddress = {},
                                  std::array<FieldDesc, M> afterMask = {},
                                  std::array<FieldDesc, T> tail = {}) {
    return JoinRows(
        std::array{TMPL_FIELD(S, Version, "int"), TMPL_FIELD16(S, Channel_Name, "string[24]"),
                   TMPL_FIELD(S, Module_Address, "int")},
        afterAddress, std::array{TMPL_FIELD(S, Channel_Mask, "WORD")}, afterMask, PortRows<S>(),
        MeasureRows<S>(),
        std::array{TMPL_FIELD16(S, Unit, "string[64]"), TMPL_FIELD16(S, Copy_Channel_Name, "BOOL")},
        tail);
}

// Channel_Mask listed as "DWORD": the row covers the WORD and the two bytes
// of padding after it, which the host then stores too (the 32-channel output
// cards list their mask so). A record without those two free bytes fails to
// compile.
template <class S> consteval FieldDesc WideMaskRow() {
    static_assert(std::is_same_v<decltype(S::Channel_Mask), WORD>);
    const std::size_t next =
        std::is_empty_v<decltype(S::FamilyAfterMask)> ? offsetof(S, Port) : S::kAfterMaskStart;
    if (next < offsetof(S, Channel_Mask) + 4)
        throw "no padding after Channel_Mask";
    return FieldDesc{"Channel_Mask", "DWORD", static_cast<int32_t>(offsetof(S, Channel_Mask)), 0};
}

// A table with its first row of `row`'s name replaced by `row`.
template <std::size_t N>
consteval std::array<FieldDesc, N> WithRow(std::array<FieldDesc, N> table, FieldDesc row) {
    for (FieldDesc& f : table)
        if (f.fieldName && std::string_view(f.fieldName) == row.fieldName) {
            f = row;
            return table;
        }
    throw "no row of that name";
}

// Compile-time look-up of a row's offset by name (the first row of that
// name), for the static_asserts that hold a table to the documented layout.
template <std::size_t N>
consteval int FieldOffset(const std::array<FieldDesc, N>& table, std::string_view name) {
    for (const FieldDesc& f : table)
        if (f.fieldName && name == f.fieldName)
            return f.offset;
    return -1;
}
// Rows before the end mark.
template <std::size_t N> consteval int RowCount(const std::array<FieldDesc, N>& table) {
    int rows = 0;
    while (rows < static_cast<int>(N) && table[rows].fieldName)
        ++rows;
    return rows;
}

// Where a standard table puts the shared blocks, as the family documents them.
struct StandardOffsets {
    int channelMask, portNumber, useGlobalSettings, unit, copyChannelName;
};
template <std::size_t N>
consteval bool HasStandardOffsets(const std::array<FieldDesc, N>& table, StandardOffsets o) {
    return FieldOffset(table, "Version") == 0 && FieldOffset(table, "Channel_Name[0..15]") == 4 &&
           FieldOffset(table, "Module_Address") == 388 &&
           FieldOffset(table, "Channel_Mask") == o.channelMask &&
           FieldOffset(table, "Port_Number") == o.portNumber &&
           FieldOffset(table, "Dummy1") == o.portNumber + 24 &&
           FieldOffset(table, "Use_Global_Settings") == o.useGlobalSettings &&
           FieldOffset(table, "Sample_Distance") == o.useGlobalSettings + 8 &&
           FieldOffset(table, "Dummy2") == o.useGlobalSettings + 42 &&
           FieldOffset(table, "Unit[0..15]") == o.unit &&
           FieldOffset(table, "Copy_Channel_Name[0..15]") == o.copyChannelName;
}

} // namespace tmpl
