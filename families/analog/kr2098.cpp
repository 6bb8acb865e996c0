// kr2098: three-channel RTD input with one RTD type for the module, each
// channel read on a due time of its own counted from the module's start.
#include "families/analog/input_type.h"
#include "families/template/family.h"
#include "families/template/field_table.h"

namespace {

#pragma pack(push, 1)
struct Kr2098AfterMask {
    int32_t RTD_Type; // the module's own RTD code, 0x20..0x2A
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields, Kr2098AfterMask>;

constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>(
    {}, std::array{TMPL_AFTER_MASK_FIELD(Settings, RTD_Type, "int")});
static_assert(sizeof(Settings) == 1576);
static_assert(tmpl::FieldOffset(kFieldTable, "RTD_Type") == 396);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {392, 400, 432, 488, 1512}));

constexpr int IDC_RTD = 1125;

// The degree sign of the program's code page.
#define DEG "\xB0"
constexpr tmpl::ListChoice kTypes[] = {
    {0x20, " Pt-100, -100" DEG "C...+100" DEG "C, alpha=0.00385", nullptr},
    {0x21, " Pt-100, 0" DEG "C...+100" DEG "C, alpha=0.00385", nullptr},
    {0x22, " Pt-100, 0" DEG "C...+200" DEG "C, alpha=0.00385", nullptr},
    {0x23, " Pt-100, 0" DEG "C...+600" DEG "C, alpha=0.00385", nullptr},
    {0x24, " Pt-100, -100" DEG "C...+100" DEG "C, alpha=0.003916", nullptr},
    {0x25, " Pt-100, 0" DEG "C...+100" DEG "C, alpha=0.003916", nullptr},
    {0x26, " Pt-100, 0" DEG "C...+200" DEG "C, alpha=0.003916", nullptr},
    {0x27, " Pt-100, 0" DEG "C...+600" DEG "C, alpha=0.003916", nullptr},
    {0x28, " Ni-120, -80" DEG "C...+100" DEG "C", nullptr},
    {0x29, " Ni-120, 0" DEG "C...+100" DEG "C", nullptr},
    {0x2A, " Pt-1000, -200" DEG "C...+600" DEG "C, alpha=0.00385", nullptr},
};
#undef DEG
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RTD,
     .field = TMPL_LIST_FIELD(Settings, FamilyAfterMask.RTD_Type),
     .choices = kTypes},
};

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    tmpl::SettingsOf<Settings>(settings).FamilyAfterMask.RTD_Type = kTypes[0].code;
}

int Configure(const tmpl::StartContext& start) {
    return analog::ConfigureInputType(
        start, tmpl::SettingsOf<Settings>(start.settings).FamilyAfterMask.RTD_Type);
}

constexpr int kAcceptedModels[] = {5098, 0};

// One output only, as the one-channel Brands of kr2091 accept; the dialog
// keeps its three buttons where the resource puts them.
constexpr tmpl::BrandRow OneOutput(tmpl::BrandRow row) {
    row.channelLimit = 1;
    return row;
}

constexpr tmpl::BrandRow kBrands[] = {
    OneOutput({BRAND_QARL, "I5098_I_MODULE", "I5098-I-00", "I5098I_IN", "QARD-5098-I", 2001}),
};

const tmpl::FamilyDesc kKr2098{
    .restartNote = "Restart 2098",
    .kind = tmpl::FamilyKind::Input,
    .channels = 3,
    .barButtons = 8,
    .modelNumber = 2098,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::Refuse,
    .modelTexts = tmpl::kTextsBySign,
    .clock = tmpl::Clock::SinceStart,
    .dueTimes = tmpl::DueTimes::PerChannel,
    .passOverTrace = "NextChannel",
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .runtimeSize = tmpl::kChannelDueRuntimeSize,
    .defaultChannelName = "RTD %d",
    .defaultUnit = "\xB0"
                   "C",
    .dialogName = "DLG_KR2098",
    .hardwareControls = {},
    .lists = kLists,
    .helpId = 1225,
    .channelBar = tmpl::ChannelBar::MaskPlain,
    .menuCommand = 2970,
    .nameId = 1900,
    .iconBitmap = "KR2098I_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults,
              .checkSettings = analog::CheckBaudRate,
              .configure = Configure},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2098, kKr2098)
