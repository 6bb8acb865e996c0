// What the analog input cards of a slot controller share: their record and
// their configuration commands.
#pragma once

#include "families/template/family.h"
#include "families/template/field_table.h"

#include <array>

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

// The range cards (kr2919, kr2964): their record's rows, the range list 1054
// of input type codes 8..13 (a range sets the unit of all channels) and its
// default, the first range.
inline constexpr auto kRangeFieldTable = tmpl::StandardFieldTable<RangeSettings>(
    std::array{TMPL_FAMILY_FIELD(RangeSettings, Module_Slot, "int"),
               TMPL_FAMILY_FIELD(RangeSettings, Range, "int")});
static_assert(sizeof(RangeSettings) == 1584);
static_assert(tmpl::FieldOffset(kRangeFieldTable, "Module_Slot") == 392 &&
              tmpl::FieldOffset(kRangeFieldTable, "Range") == 396);
static_assert(tmpl::HasStandardOffsets(kRangeFieldTable, kInputCardOffsets));
static_assert(tmpl::RowCount(kRangeFieldTable) == 26);

inline constexpr int IDC_RANGE = 1054;
inline constexpr int kRangeControls[] = {IDC_RANGE};
inline constexpr tmpl::ListChoice kRanges[] = {
    {8, "+/- 10 V", "V"},     {9, "+/- 5 V", "V"},      {10, "+/- 1 V", "V"},
    {11, "+/- 500 mV", "mV"}, {12, "+/- 150 mV", "mV"}, {13, "+/- 20 mA", "mA"},
};
inline constexpr tmpl::BoundList kRangeLists[] = {
    {.control = IDC_RANGE,
     .field = TMPL_LIST_FIELD(RangeSettings, Family.Range),
     .choices = kRanges,
     .unitChannels = kInputCardChannels},
};
void SetDefaultRange(const tmpl::FamilyDesc& family, void* settings);

// Reads the card's input type ("$AASnB") and sets it ("$AASnATTFF") when it
// differs. 0 when a command failed (the experiment is stopped).
int SetInputType(const tmpl::StartContext& start, int code);
// Switches on every channel of the card ("$AASn5FF"); unless `always`, only
// when the card reports one switched off ("$AASn6").
int EnableAllChannels(const tmpl::StartContext& start, bool always);

} // namespace slot3k
