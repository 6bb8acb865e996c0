// kr2964: 8-channel analog input card in a slot of a controller. Its range is
// kept and offered (by a hidden list) but never sent: the card is only
// switched to all channels at every start.
#include "families/slot3k/analog_card.h"

namespace {

int Configure(const tmpl::StartContext& start) {
    return slot3k::EnableAllChannels(start, true);
}

constexpr int kAcceptedCards[] = {3064, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2964_MODULE", nullptr, "KR2964_IN", nullptr, 1239},
    {BRAND_XX01, "1964_MODULE", "1964-00", "B9964_IN", "XX01-1964", 1239},
    {BRAND_XX04, "ZELV8_MODULE", "ZEL-V8-00", "ZELV8_IN", "DE04 ZEL-V8", 1239},
    {BRAND_XX03, "S5964-I_MODULE", "S5964-I-00", "S5964I_IN", "XX03 5964-I", 1633},
    {BRAND_XX06, "S3964_MODULE", "S3964-00", "HB3964_IN", "VA06-3964", 1239},
    {BRAND_XX05, "O2964_MODULE", "O2964-00", "TVL2964_IN", "TVL 2964", 1239},
    {BRAND_QARL, "I3064-I_MODULE", "I3064-I-00", "I5964I_IN", "QARD 3064-I", 1239},
};

const tmpl::FamilyDesc kKr2964{
    .restartNote = "Restart 2964",
    .kind = tmpl::FamilyKind::Input,
    .channels = slot3k::kInputCardChannels,
    .modelNumber = 3064,
    .scanTag = 2964,
    .acceptedModels = kAcceptedCards,
    .noAnswer = tmpl::NoAnswer::AskToStart,
    .modelTexts = tmpl::kTextsBySign,
    .layout = tmpl::LayoutOf<slot3k::RangeSettings>(),
    .fieldTable = slot3k::kRangeFieldTable.data(),
    .defaultChannelName = "Vin %d",
    .defaultUnit = "V",
    .dialogName = "DLG_KR2964",
    .hardwareControls = slot3k::kRangeControls,
    .lists = slot3k::kRangeLists,
    .helpId = 1142,
    .menuCommand = 2961,
    .nameId = 1238,
    .iconBitmap = "KR2964_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = slot3k::SetDefaultRange, .configure = Configure},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2964, kKr2964)
