// kr2054: 8-channel thermocouple and millivolt input with one type for the
// whole module. kr2054p is the same family with two more thermocouple types,
// so it starts from this description.
#pragma once

#include "families/template/family.h"
#include "families/template/field_table.h"

#include <array>
#include <cstddef>

namespace kr2054 {

#pragma pack(push, 1)
// Packed to byte alignment so TC_Type sits at offset 392 of the wrapped Settings. Its four bytes
// end exactly at 396, the first standard offset the asserts below check.
struct Fields {
    int32_t TC_Type; // the module's own type code: 0..6 ranges, 14.. thermocouples
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<Fields>;

inline constexpr auto kFieldTable =
    tmpl::StandardFieldTable<Settings>(std::array{TMPL_FAMILY_FIELD(Settings, TC_Type, "int")});
// Any change that moves a field or resizes Settings from 1576 bytes stops compilation instead of
// silently shifting the layout.
static_assert(sizeof(Settings) == 1576);
static_assert(tmpl::FieldOffset(kFieldTable, "TC_Type") == 392);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {396, 400, 432, 488, 1512}));

inline constexpr int IDC_TYPE = 1053;
// Thermocouple codes start here, after a gap. TypeChoices gives ranges the codes 0 to 6, so codes
// 7 to 13 never appear in a list.
inline constexpr int kFirstThermocouple = 14;
inline constexpr int IDS_TYPE_LETTER = 1200; // "Type %c"

// The type list: the seven ranges (codes 0..6; the default Brand lists only
// the thermocouples), then one "Type %c" per thermocouple letter, codes 14 up.
template <std::size_t N>
consteval std::array<tmpl::ListChoice, 7 + N - 1> TypeChoices(const char (&letters)[N]) {
    constexpr tmpl::BrandSet kRangeBrands{BRAND_XX01, BRAND_XX04, BRAND_XX03,
                                          BRAND_XX05, BRAND_XX06, BRAND_QARL};
    constexpr const char* kRanges[] = {"\xB1"
                                       "15 mV",
                                       "\xB1"
                                       "50 mV",
                                       "\xB1"
                                       "100 mV",
                                       "\xB1"
                                       "500 mV",
                                       "\xB1"
                                       "1 V",
                                       "\xB1"
                                       "2.5 V",
                                       "\xB1"
                                       "20 mA"};
    // N counts the string's closing null, so "JKTERSBNC" (N = 10) yields 7 + 9 = 16 choices.
    std::array<tmpl::ListChoice, 7 + N - 1> choices{};
    // Range rows carry their text directly with no string id, and they are offered only under the
    // Brands in kRangeBrands.
    for (int i = 0; i < 7; ++i)
        choices[i] = tmpl::ListChoice{i, kRanges[i], nullptr, 0, 0, kRangeBrands};
    // The test i + 1 < N skips the closing null. Letter i becomes code 14 + i, so J is 14, K is 15
    // and C is 22. Its text is string IDS_TYPE_LETTER filled in with that letter.
    for (std::size_t i = 0; i + 1 < N; ++i)
        choices[7 + i] = tmpl::ListChoice{kFirstThermocouple + static_cast<int>(i), nullptr,
                                          nullptr, IDS_TYPE_LETTER, letters[i]};
    return choices;
}

// Both are defined in kr2054.cpp. kFamily's hooks point at them, and kr2054p inherits those hooks
// by copying kFamily.
void SetDefaults(const tmpl::FamilyDesc& family, void* settings);
int Configure(const tmpl::StartContext& start);

inline constexpr int kHardwareControls[] = {IDC_TYPE};
inline constexpr int kAcceptedModels[] = {2054, 1054, 5054, 3054, 0};
inline constexpr auto kTypes = TypeChoices("JKTERSBNC");
// The list has no perChannel flag, so the chosen type is stored once, in Family.TC_Type, rather
// than per channel.
inline constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_TYPE, .field = TMPL_LIST_FIELD(Settings, Family.TC_Type), .choices = kTypes},
};

inline constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2054_MODULE", nullptr, "KR2054_IN", nullptr, 1137},
    {BRAND_XX01, "1054_MODULE", "1054-00", "B9054_IN", "XX01-1054", 1137},
    {BRAND_XX04, "ZVTH8_MODULE", "ZELVTH8-00", "ZVTH8_IN", "DE04 ZEL-VTH8", 1137},
    {BRAND_XX03, "S5054_I_MODULE", "S5054-I-00", "S5054I_IN", "XX03 S5054-I", 1604},
    {BRAND_QARL, "I5054_I_MODULE", "I5054-I-00", "I5054I_IN", "QARD I5054-I", 1137},
    {BRAND_XX05, "O2054_MODULE", "O2054-00", "TVL2054_IN", "TVL-2054", 1137},
    {BRAND_XX06, "S3054_MODULE", "S3054-00", "HB3054_IN", "VA06-3054", 1137},
};

// kr2054p copies this whole description and replaces only the restart note, menu command, Brands
// and lists. Every other field set here, such as noAnswer Stop and the hooks, also holds there.
inline constexpr tmpl::FamilyDesc kFamily{
    .restartNote = "Restart 2054",
    .kind = tmpl::FamilyKind::Input,
    .channels = 8,
    .modelNumber = 2054,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::Stop,
    .modelTexts = tmpl::kTextsWithChecksumHint,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .defaultChannelName = "Vin %d",
    .defaultUnit = "\xB0"
                   "C",
    .dialogName = "DLG_KR2054",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = 1120,
    .menuCommand = 2955,
    .nameId = 1107,
    .iconBitmap = "KR2054_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults, .configure = Configure},
};

} // namespace kr2054
