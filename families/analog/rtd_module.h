// The record and start of the RTD modules with one RTD type for the whole
// module (kr2091, kr2098): the type stands after Channel_Mask.
#pragma once

#include "families/analog/input_type.h"
#include "families/template/family.h"
#include "families/template/field_table.h"

namespace rtd {

#pragma pack(push, 1)
struct ModuleTypeAfterMask {
    int32_t RTD_Type; // the module's own RTD code, from 0x20
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields, ModuleTypeAfterMask>;

inline constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>(
    {}, std::array{TMPL_AFTER_MASK_FIELD(Settings, RTD_Type, "int")});
static_assert(sizeof(Settings) == 1576);
static_assert(tmpl::FieldOffset(kFieldTable, "RTD_Type") == 396);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {392, 400, 432, 488, 1512}));

inline constexpr int IDC_RTD = 1125;
inline constexpr int32_t kFirstType = 0x20;

inline void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    tmpl::SettingsOf<Settings>(settings).FamilyAfterMask.RTD_Type = kFirstType;
}

inline int Configure(const tmpl::StartContext& start) {
    return analog::ConfigureInputType(
        start, tmpl::SettingsOf<Settings>(start.settings).FamilyAfterMask.RTD_Type);
}

} // namespace rtd
