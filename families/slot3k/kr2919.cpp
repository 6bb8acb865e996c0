// kr2919: 8-channel voltage and current input card in a slot of a controller,
// one input range for the whole card.
#include "families/slot3k/analog_card.h"

namespace {

// Returns nonzero only when both steps succeed. Because of the short-circuiting &&, the channels
// are not enabled when setting the input type fails. The range comes from the Family block of the
// shared slot3k RangeSettings layout, and one value covers all eight channels.
int Configure(const tmpl::StartContext& start) {
    return slot3k::SetInputType(
               start, tmpl::SettingsOf<slot3k::RangeSettings>(start.settings).Family.Range) &&
           slot3k::EnableAllChannels(start, false);
}

// The accepted card number is 3019, the same as modelNumber below, while the scan tag is 2919.
constexpr int kAcceptedCards[] = {3019, 0};

// The sixth value of each row is the brand's description text. Only XX03 has its own (1631); every
// other brand shares 1234. The default brand has no fixed name and no caption.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2919_MODULE", nullptr, "KR2919_IN", nullptr, 1234},
    {BRAND_XX01, "1919_MODULE", "1919-00", "B9919_IN", "XX01-1919", 1234},
    {BRAND_XX04, "ZELV8_MODULE", "ZEL-V8-00", "ZELV8_IN", "DE04 ZEL-V8", 1234},
    {BRAND_XX03, "S5919-I_MODULE", "S5919-I-00", "S5919I_IN", "XX03 5919-I", 1631},
    {BRAND_XX06, "S3919_MODULE", "S3919-00", "HB3919_IN", "VA06-3919", 1234},
    {BRAND_XX05, "O2919_MODULE", "O2919-00", "TVL2919_IN", "TVL 2919", 1234},
    {BRAND_QARL, "I3019-I_MODULE", "I3019-I-00", "I5919I_IN", "QARD 3019-I", 1234},
};

// Layout, field table, controls and lists all come from the shared slot3k range set. So Configure
// is the only behaviour that belongs to this card alone, and the card's range list is the one
// kr2964 uses.
const tmpl::FamilyDesc kKr2919{
    .restartNote = "Restart 2919",
    .kind = tmpl::FamilyKind::Input,
    .channels = slot3k::kInputCardChannels,
    .modelNumber = 3019,
    .scanTag = 2919,
    .acceptedModels = kAcceptedCards,
    .noAnswer = tmpl::NoAnswer::AskToStart,
    .modelTexts = tmpl::kTextsBySign,
    .layout = tmpl::LayoutOf<slot3k::RangeSettings>(),
    .fieldTable = slot3k::kRangeFieldTable.data(),
    .defaultChannelName = "Vin %d",
    .defaultUnit = "V",
    .dialogName = "DLG_KR2919",
    .hardwareControls = slot3k::kRangeControls,
    .lists = slot3k::kRangeLists,
    .helpId = 1140,
    .menuCommand = 2958,
    .nameId = 1233,
    .iconBitmap = "KR2919_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = slot3k::SetDefaultRange, .configure = Configure},
};

} // namespace

// Exports the family's entry points under the name Kr2919, all bound to kKr2919.
TMPL_ENTRY_POINTS(Kr2919, kKr2919)
