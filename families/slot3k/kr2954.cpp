// kr2954: 8-channel voltage, current and thermocouple input card in a slot of
// a controller, one input type for the whole card.
#include "families/slot3k/analog_card.h"

namespace {

using Settings = slot3k::TypeSettings;

// The standard field table plus two family rows: the slot and the input-type code.
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>(std::array{
    TMPL_FAMILY_FIELD(Settings, Module_Slot, "int"), TMPL_FAMILY_FIELD(Settings, TC_Type, "int")});
// The type settings layout must stay 1584 bytes to match stored settings.
static_assert(sizeof(Settings) == 1584);
// TC_Type sits directly after Module_Slot, at 392 + 4.
static_assert(tmpl::FieldOffset(kFieldTable, "Module_Slot") == 392 &&
              tmpl::FieldOffset(kFieldTable, "TC_Type") == 396);
// Every standard field keeps the offset shared by the slot3k input cards.
static_assert(tmpl::HasStandardOffsets(kFieldTable, slot3k::kInputCardOffsets));
static_assert(tmpl::RowCount(kFieldTable) == 26);

// The type list is this card's only hardware control.
constexpr int IDC_TYPE = 1053;
constexpr int kHardwareControls[] = {IDC_TYPE};
constexpr int IDS_TYPE_LETTER = 1200; // "Type %c"
// Ranges use codes 0 to 6, and thermocouples start at 14; codes 7 to 13 appear in no entry.
constexpr int kFirstThermocouple = 14;
constexpr char kCelsius[] = "oC";

// The seven ranges (not offered under the default Brand), then the
// thermocouples J, K, T, E, R, S, B, N, C from code 14 on. Every type sets
// the unit of all channels; the +-2.5 V range reads volts.
constexpr tmpl::BrandSet kRangeBrands{BRAND_XX01, BRAND_XX04, BRAND_XX03,
                                      BRAND_XX05, BRAND_XX06, BRAND_QARL};
// For example, Thermocouple(1, 'K') gives code 15 with unit "oC" and text 1200 filled with 'K'.
// Thermocouple(8, 'C') gives code 22.
constexpr tmpl::ListChoice Thermocouple(int index, char letter) {
    return {kFirstThermocouple + index, nullptr, kCelsius, IDS_TYPE_LETTER, letter};
}
// Range entries carry their own name (text id 0) and are offered only under kRangeBrands.
// Thermocouple entries take their name from text 1200 and have no brand limit.
constexpr tmpl::ListChoice kTypes[] = {
    {0, "+-15 mV", "mV", 0, 0, kRangeBrands},
    {1, "+-50 mV", "mV", 0, 0, kRangeBrands},
    {2, "+-100 mV", "mV", 0, 0, kRangeBrands},
    {3, "+-500 mV", "mV", 0, 0, kRangeBrands},
    {4, "+-1V", "mV", 0, 0, kRangeBrands},
    {5, "+-2.5 V", "V", 0, 0, kRangeBrands},
    {6, "+-20 mA", "mA", 0, 0, kRangeBrands},
    Thermocouple(0, 'J'),
    Thermocouple(1, 'K'),
    Thermocouple(2, 'T'),
    Thermocouple(3, 'E'),
    Thermocouple(4, 'R'),
    Thermocouple(5, 'S'),
    Thermocouple(6, 'B'),
    Thermocouple(7, 'N'),
    Thermocouple(8, 'C'),
};
// The choice is stored in the type settings' Family.TC_Type, and its unit goes to all
// kInputCardChannels.
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_TYPE,
     .field = TMPL_LIST_FIELD(Settings, Family.TC_Type),
     .choices = kTypes,
     .unitChannels = slot3k::kInputCardChannels},
};

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    // Defaults to code 14 (J), which every brand offers, including the default brand where no
    // voltage or current range is listed.
    tmpl::SettingsOf<Settings>(settings).Family.TC_Type = kFirstThermocouple;
}

int Configure(const tmpl::StartContext& start) {
    // Sends the stored code as it is, in a single call. Unlike kr2919, it does not also enable the
    // channels.
    return slot3k::SetInputType(start, tmpl::SettingsOf<Settings>(start.settings).Family.TC_Type);
}

// Only card number 3054 is accepted.
constexpr int kAcceptedCards[] = {3054};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2954_MODULE", nullptr, "KR2954_IN", nullptr, 1236},
    {BRAND_XX01, "1954_MODULE", "1954-00", "B9954_IN", "XX01-1954", 1236},
    {BRAND_XX04, "ZVTH8_MODULE", "ZELVTH8-00", "ZVTH8_IN", "DE04 ZEL-VTH8", 1236},
    {BRAND_XX03, "S5954_I_MODULE", "S5954-I-00", "S5954I_IN", "XX03 S5954-I", 1632},
    {BRAND_XX06, "S3954_MODULE", "S3954-00", "HB3954_IN", "VA06-3954", 1236},
    {BRAND_XX05, "O2954_MODULE", "O2954-00", "TVL2954_IN", "TVL-2954", 1236},
    {BRAND_QARL, "I24054_I_MODULE", "I24054-I-00", "I5954I_IN", "QARD I24054-I", 1236},
};

// A card that does not answer stops the run, and its model texts include the checksum hint. The
// default unit "oC" matches the default thermocouple type, and afterLoad checks the slot.
const tmpl::FamilyDesc kKr2954{
    .restartNote = "Restart 2954",
    .kind = tmpl::FamilyKind::Input,
    .channels = slot3k::kInputCardChannels,
    .modelNumber = 3054,
    .scanTag = 2954,
    .acceptedModels = kAcceptedCards,
    .noAnswer = tmpl::NoAnswer::Stop,
    .modelTexts = tmpl::kTextsWithChecksumHint,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .defaultChannelName = "Vin %d",
    .defaultUnit = kCelsius,
    .dialogName = "DLG_KR2954",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = 1141,
    .menuCommand = 2959,
    .nameId = 1235,
    .iconBitmap = "KR2054_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults,
              .afterLoad = slot3k::CheckSlotAtLoad,
              .configure = Configure},
};

} // namespace

// Exports the family's entry points under the name Kr2954, bound to kKr2954.
TMPL_ENTRY_POINTS(Kr2954, kKr2954)
