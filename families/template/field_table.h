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
consteval std::size_t TypeTextSize(std::string_view type) {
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

// One row. `indexed` rows carry "[0..15]" in their name and stand for 16
// consecutive elements.
template <class Member>
consteval FieldDesc MakeField(const char* name, const char* type, std::size_t offset,
                              bool indexed) {
    std::size_t element = TypeTextSize(type);
    if (element == 0)
        throw "unknown type text";
    if (sizeof(Member) != element * (indexed ? 16 : 1))
        throw "member size does not match its type text";
    return FieldDesc{name, type, static_cast<int32_t>(offset), 0};
}

template <class S, class Get>
using MemberType = std::remove_cvref_t<decltype(std::declval<Get>()(std::declval<S&>()))>;

// TMPL_FIELD(Settings, Version, "int")              -> row "Version"
// TMPL_FIELD16(Settings, Unit, "string[64]")         -> row "Unit[0..15]"
// TMPL_FAMILY_FIELD(Settings, Range, "int")          -> row "Range" for Family.Range
// TMPL_FAMILY_FIELD16(Settings, TC_Type, "int")      -> row "TC_Type[0..15]"
#define TMPL_FIELD_AS(S, name, member, type, indexed)                                              \
    ::tmpl::MakeField<std::remove_cvref_t<decltype(std::declval<S&>().member)>>(                   \
        name, type, offsetof(S, member), indexed)
#define TMPL_FIELD(S, member, type) TMPL_FIELD_AS(S, #member, member, type, false)
#define TMPL_FIELD16(S, member, type) TMPL_FIELD_AS(S, #member "[0..15]", member, type, true)
#define TMPL_FAMILY_FIELD(S, member, type) TMPL_FIELD_AS(S, #member, Family.member, type, false)
#define TMPL_FAMILY_FIELD16(S, member, type)                                                       \
    TMPL_FIELD_AS(S, #member "[0..15]", Family.member, type, true)

// The standard table of a ModuleSettingsOf<> record: the shared rows, the
// family's rows after Module_Address, and the all-zero end.
template <class S, std::size_t N = 0>
consteval std::array<FieldDesc, 25 + N>
StandardFieldTable(std::array<FieldDesc, N> familyRows = {}) {
    std::array<FieldDesc, 25 + N> t{};
    std::size_t i = 0;
    auto add = [&](FieldDesc f) { t[i++] = f; };
    add(TMPL_FIELD(S, Version, "int"));
    add(TMPL_FIELD16(S, Channel_Name, "string[24]"));
    add(TMPL_FIELD(S, Module_Address, "int"));
    for (const FieldDesc& f : familyRows)
        add(f);
    add(TMPL_FIELD(S, Channel_Mask, "WORD"));
    add(TMPL_FIELD_AS(S, "Port_Number", Port.Port_Number, "int", false));
    add(TMPL_FIELD_AS(S, "Baud_Rate", Port.Baud_Rate, "int", false));
    add(TMPL_FIELD_AS(S, "Data_Bits", Port.Data_Bits, "int", false));
    add(TMPL_FIELD_AS(S, "Stop_Bits", Port.Stop_Bits, "int", false));
    add(TMPL_FIELD_AS(S, "Parity", Port.Parity, "int", false));
    add(TMPL_FIELD_AS(S, "RS232_Buffer", Port.RS232_Buffer, "int", false));
    add(TMPL_FIELD_AS(S, "Dummy1", Port.Dummy1, "WORD[0..3]", false));
    add(TMPL_FIELD_AS(S, "Use_Global_Settings", Measure.Use_Global_Settings, "BOOL", false));
    add(TMPL_FIELD_AS(S, "Time_Seconds", Measure.Time_Seconds, "BOOL", false));
    add(TMPL_FIELD_AS(S, "Sample_Distance", Measure.Sample_Distance, "double", false));
    add(TMPL_FIELD_AS(S, "Error_Stop", Measure.Error_Stop, "BOOL", false));
    add(TMPL_FIELD_AS(S, "Error_Wait_Min", Measure.Error_Wait_Min, "int", false));
    add(TMPL_FIELD_AS(S, "Error_Set_Var", Measure.Error_Set_Var, "BOOL", false));
    add(TMPL_FIELD_AS(S, "Error_Var_Nr", Measure.Error_Var_Nr, "int", false));
    add(TMPL_FIELD_AS(S, "Watchdog_On", Measure.Watchdog_On, "BOOL", false));
    add(TMPL_FIELD_AS(S, "Watchdog_Time", Measure.Watchdog_Time, "int", false));
    add(TMPL_FIELD_AS(S, "Watchdog_Value", Measure.Watchdog_Value, "WORD", false));
    add(TMPL_FIELD_AS(S, "Dummy2", Measure.Dummy2, "WORD[0..3]", false));
    add(TMPL_FIELD16(S, Unit, "string[64]"));
    add(TMPL_FIELD16(S, Copy_Channel_Name, "BOOL"));
    t[i] = FieldDesc{nullptr, nullptr, 0, 0};
    return t;
}

// Compile-time look-up of a row's offset by name, for the static_asserts that
// hold a table to the documented layout.
template <std::size_t N>
consteval int FieldOffset(const std::array<FieldDesc, N>& table, std::string_view name) {
    for (const FieldDesc& f : table)
        if (f.fieldName && name == f.fieldName)
            return f.offset;
    return -1;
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
