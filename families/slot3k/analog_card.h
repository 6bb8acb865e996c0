// What the analog cards of a slot controller share: the input cards' record
// and their configuration commands, and the slot check at load.
#pragma once

#include "families/template/family.h"
#include "families/template/field_table.h"

namespace slot3k {

#pragma pack(push, 1)
// The input cards' own fields: the slot, then the card's input type code.
struct RangeFields {
    int32_t Module_Slot;
    int32_t Range; // 8..13
};
struct TypeFields {
    int32_t Module_Slot;
    int32_t TC_Type; // 0..6 ranges, 14..22 thermocouples
};
#pragma pack(pop)
using RangeSettings = tmpl::ModuleSettingsOf<RangeFields>;
using TypeSettings = tmpl::ModuleSettingsOf<TypeFields>;

inline constexpr tmpl::StandardOffsets kInputCardOffsets{400, 404, 440, 496, 1520};
inline constexpr int kInputCardChannels = 8;

// Reads the card's input type ("$AASnB") and sets it ("$AASnATTFF") when it
// differs. 0 when a command failed (the experiment is stopped).
int SetInputType(const tmpl::StartContext& start, int code);
// Switches on every channel of the card ("$AASn5FF"); unless `always`, only
// when the card reports one switched off ("$AASn6").
int EnableAllChannels(const tmpl::StartContext& start, bool always);

// A loaded slot outside 0..7 would address another card: the user is told at
// once; the module stays in the worksheet and its start refuses the slot.
int CheckSlotAtLoad(const tmpl::FamilyDesc& family, ModuleRecord* module);

} // namespace slot3k
