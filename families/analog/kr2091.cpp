// kr2091: RTD input of up to three channels with one RTD type for the whole
// module. Under the one-channel Brands it serves a single-channel module,
// read without a channel digit.
#include "families/analog/rtd_module.h"

namespace {

using rtd::IDC_RTD;
using rtd::kFieldTable;
using rtd::Settings;

// The degree sign of the program's code page.
#define DEG "\xB0"
constexpr tmpl::ListChoice kTypes[] = {
    {0x20, " Pt-100, -100" DEG "C - +100" DEG "C, alpha=0.00385", nullptr},
    {0x21, " Pt-100, 0" DEG "C - +100" DEG "C, alpha=0.00385", nullptr},
    {0x22, " Pt-100, 0" DEG "C - +200" DEG "C, alpha=0.00385", nullptr},
    {0x23, " Pt-100, 0" DEG "C - +600" DEG "C, alpha=0.00385", nullptr},
    {0x24, " Pt-100, -100" DEG "C - +100" DEG "C, alpha=0.003916", nullptr},
    {0x25, " Pt-100, 0" DEG "C - +100" DEG "C, alpha=0.003916", nullptr},
    {0x26, " Pt-100, 0" DEG "C - +200" DEG "C, alpha=0.003916", nullptr},
    {0x27, " Pt-100, 0" DEG "C - +600" DEG "C, alpha=0.003916", nullptr},
    {0x28, " Ni-100, 0" DEG "C - +100" DEG "C", nullptr},
    {0x29, " Ni-120, 0" DEG "C - +100" DEG "C", nullptr},
};
#undef DEG
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RTD,
     .field = TMPL_LIST_FIELD(Settings, FamilyAfterMask.RTD_Type),
     .choices = kTypes},
};

constexpr int kAcceptedModels[] = {2091, 1091, 5091, 3091, 0};

// The one-channel Brands serve a single-channel module: one output, one
// button moved right (the dialog then centred anew over the host's main
// window), reads without a channel digit.
constexpr tmpl::BrandRow OneChannel(tmpl::BrandRow row, bool switchesOffOnly) {
    row.channelLimit = 1;
    row.shownButtons = {1, 20, true};
    row.channelInCommand = false;
    if (switchesOffOnly)
        row.channelBar = tmpl::ChannelBar::MaskOffOnly;
    return row;
}

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2091_MODULE", nullptr, "KR2091_IN", nullptr, 1135},
    OneChannel({BRAND_XX01, "1091_MODULE", "1091-00", "B9091_IN", "XX01-1091", 1135}, true),
    {BRAND_XX04, "ZRTD3_MODULE", "ZELRTD3-00", "ZRTD3_IN", "DE04 ZEL-RTD3", 1135},
    OneChannel({BRAND_XX03, "S5091_I_MODULE", "S5091-I-00", "S5091I_IN", "XX03-5091-I", 1605},
               false),
    OneChannel({BRAND_QARL, "I5091_I_MODULE", "I5091-I-00", "I5091I_IN", "QARD-5091-I", 1135},
               false),
    {BRAND_XX05, "O2091_MODULE", "O2091-00", "TVL2091_IN", "TVL-2091", 1135},
    OneChannel({BRAND_XX06, "HB3091_IN", "S3091-00", "HB3091_IN", "VA06 3091", 1135}, true),
};

const tmpl::FamilyDesc kKr2091{
    .restartNote = "Restart 2091",
    .kind = tmpl::FamilyKind::Input,
    .channels = 3,
    .barButtons = 8,
    .modelNumber = 2091,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::Refuse,
    .modelTexts = tmpl::kTextsBySign,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .defaultChannelName = "RTD %d",
    .defaultUnit = "\xB0"
                   "C",
    .dialogName = "DLG_KR2091",
    .hardwareControls = {},
    .lists = kLists,
    .helpId = 1110,
    .channelBar = tmpl::ChannelBar::MaskPlain,
    .menuCommand = 2953,
    .nameId = 1105,
    .iconBitmap = "KR2091_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = rtd::SetDefaults, .configure = rtd::Configure},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2091, kKr2091)
