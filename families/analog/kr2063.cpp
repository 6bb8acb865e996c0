// kr2063: RTD input of up to six channels with an RTD type per channel.
#include "families/analog/input_type.h"
#include "families/template/family.h"
#include "families/template/field_table.h"

namespace {

#pragma pack(push, 1)
// There are sixteen slots, one per possible channel, though the module has six. They take 16 x 4 =
// 64 bytes at offsets 396 to 459, so the next standard field sits at 460.
struct Kr2063AfterMask {
    int32_t RTD_Type[16]; // the module's own RTD code per channel, 0x20..0x2D
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields, Kr2063AfterMask>;

// There are no family fields before the mask; the RTD_Type row is the only family row, placed
// after the mask.
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>(
    {}, std::array{TMPL_AFTER_MASK_FIELD16(Settings, RTD_Type, "int")});
static_assert(sizeof(Settings) == 1640);
static_assert(tmpl::FieldOffset(kFieldTable, "RTD_Type[0..15]") == 396);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {392, 460, 496, 552, 1576}));

constexpr int kModuleChannels = 6;
constexpr int IDC_RTD = 1125;
constexpr int kHardwareControls[] = {IDC_RTD};
constexpr int kFirstType = 0x20;
// This wait follows the format and type-setting commands; the type query waits 0.
constexpr int kWaitMs = 50;

// The degree sign of the program's code page.
#define DEG "\xB0"
// The fourteen codes, 0x20 to 0x2D, are the values RTD_Type holds. Each text is built from
// literals joined with DEG.
constexpr tmpl::ListChoice kTypes[] = {
    {0x20, " Pt-100, -50" DEG "C - 150" DEG "C, alpha=0.00385", nullptr},
    {0x21, " Pt-100, 0" DEG "C - +100" DEG "C, alpha=0.00385", nullptr},
    {0x22, " Pt-100, 0" DEG "C - +200" DEG "C, alpha=0.00385", nullptr},
    {0x23, " Pt-100, 0" DEG "C - +400" DEG "C, alpha=0.00385", nullptr},
    {0x24, " Pt-100, -200" DEG "C - +200" DEG "C, alpha=0.00385", nullptr},
    {0x25, " Pt-100, -50" DEG "C - +150" DEG "C, alpha=0.003916", nullptr},
    {0x26, " Pt-100, 0" DEG "C - +100" DEG "C, alpha=0.003916", nullptr},
    {0x27, " Pt-100, 0" DEG "C - +200" DEG "C, alpha=0.003916", nullptr},
    {0x28, " Pt-100, 0" DEG "C - +400" DEG "C" DEG "C, alpha=0.003916", nullptr},
    {0x29, " Pt-100, -200" DEG "C - +200" DEG "C, alpha=0.003916", nullptr},
    {0x2A, " Pt-1000, -40" DEG "C - +160" DEG "C", nullptr},
    {0x2B, " BALCO 500, -30" DEG "C - +120" DEG "C", nullptr},
    {0x2C, " Ni-604, -80" DEG "C - +100" DEG "C", nullptr},
    {0x2D, " Ni-604, 0" DEG "C - +100" DEG "C", nullptr},
};
#undef DEG
// One list serves every channel, and each channel reads and writes its own RTD_Type slot.
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RTD,
     .field = TMPL_LIST_FIELD16(Settings, FamilyAfterMask.RTD_Type),
     .perChannel = true,
     .choices = kTypes,
     .filledWithoutChannel = true},
};

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    // All sixteen slots start at 0x20, not only the six the module uses.
    for (int32_t& type : tmpl::SettingsOf<Settings>(settings).FamilyAfterMask.RTD_Type)
        type = kFirstType;
}

// The module's format at every start, then each used channel's type, written
// only where the module reports another.
int Configure(const tmpl::StartContext& start) {
    const Settings& s = tmpl::SettingsOf<Settings>(start.settings);
    const int address = s.Module_Address;
    char buffer[40];
    // The address goes in twice, then 00, the baud code (Baud_Rate plus kBaudCodeOffset) and the
    // checksum format or 0, each as two hex digits. The result is 11 characters, well within the
    // 40-byte buffer.
    tmpl::FormatCommand(buffer, "%%%02X%02X%02X%02X%02X", address, address, 0,
                        s.Port.Baud_Rate + analog::kBaudCodeOffset,
                        start.checksum ? analog::kChecksumFormat : 0);
    // A failed format command ends the start before any channel is touched.
    if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, kWaitMs))
        return 0;
    // Only mask bits 0 to 5 are checked. A channel without its bit gets neither a query nor a
    // write.
    for (int channel = 0; channel < kModuleChannels; ++channel) {
        if (!(s.Channel_Mask & (1u << channel)))
            continue;
        // ProcessCommand leaves the reply in buffer, and the comparison below reads it from there.
        tmpl::FormatCommand(buffer, "$%02X8C%1X", address, channel);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
            return 0;
        // "!AACnRtt": the type follows the channel.
        const int type = s.FamilyAfterMask.RTD_Type[channel];
        if (tmpl::ReplyByteAt(buffer, 6) == type)
            continue;
        // For example, channel 2 at address 1 set to 0x25 sends "$017C2R25". Any failure ends the
        // start with 0.
        tmpl::FormatCommand(buffer, "$%02X7C%1XR%02X", address, channel, type);
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, kWaitMs))
            return 0;
    }
    return 1;
}

constexpr int kAcceptedModels[] = {2063, 5063, 3063, 1063, 0};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_XX03, "S5063_I_MODULE", "S5063-I-00", "S5063I_IN", "XX03-5063-I", 1160},
    {BRAND_QARL, "I5063_I_MODULE", "I5063-I-00", "I5063I_IN", "QARD-5063-I", 1160},
};

// Only XX03 and QARL have Brand rows. Commands are traced, and noAnswer is Refuse.
const tmpl::FamilyDesc kKr2063{
    .restartNote = "Restart 2063",
    .kind = tmpl::FamilyKind::Input,
    .channels = kModuleChannels,
    .modelNumber = 2063,
    .acceptedModels = kAcceptedModels,
    .noAnswer = tmpl::NoAnswer::Refuse,
    .modelTexts = tmpl::kTextsBySign,
    .traceCommands = true,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .defaultChannelName = "RTD %d",
    .defaultUnit = "\xB0"
                   "C",
    .dialogName = "DLG_KR2063",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = 1113,
    .channelBar = tmpl::ChannelBar::MaskPlain,
    .menuCommand = 2988,
    .nameId = 1130,
    .iconBitmap = "KR2063_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults, .configure = Configure},
};

} // namespace

TMPL_ENTRY_POINTS(Kr2063, kKr2063)
