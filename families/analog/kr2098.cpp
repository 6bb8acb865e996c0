// kr2098: three-channel RTD input with one RTD type for the module, each
// channel read on a due time of its own counted from the module's start.
#include "families/analog/rtd_module.h"

namespace {

using rtd::IDC_RTD;
using rtd::kFieldTable;
using rtd::Settings;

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
    .hooks = {.setDefaults = rtd::SetDefaults, .configure = rtd::Configure},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2098, kKr2098)
