// kr2936: two-channel analog output card in a slot of a controller. Each
// worksheet input drives the card channel its number names, written when its
// value changed and it is due; each channel has its own output range and slew
// rate, and a safe value the dialog keeps.
#include "bus/scan_slots.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "host/numtext.h"
#include "resources/frame_ids.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

#pragma pack(push, 1)
// Packed to single bytes so that its byte layout matches the stored settings exactly. The
// static_asserts below pin every offset. Arrays have 16 entries although the card drives two
// channels.
struct Settings {
    int32_t Version;
    char Channel_Name[16][24];
    int32_t Module_Address;
    int32_t Module_Slot;
    WORD Channel_Mask; // no row: rebuilt at load from the inputs' channel numbers
    // Fills the two bytes after the 16-bit mask, which puts Watchdog_On at offset 400 as the field
    // table expects.
    WORD unusedAfterMask;
    BOOL Watchdog_On; // the card's own watchdog, as the dialog keeps it
    int32_t Watchdog_Time;
    float Watchdog_Value[16]; // safe value of each channel, in its range's unit
    // Starts at 472, that is Watchdog_Value at 408 plus 16 floats of 4 bytes.
    ComPortConfig Port;
    MeasureParams Measure;
    char Unit[16][64];
    BOOL Copy_Channel_Name[16];
    int32_t Range[16];     // 0: 0..20 mA, 1: 4..20 mA, 2: 0..10 V
    int32_t Slew_Rate[16]; // index into the range's slew-rate list
};
#pragma pack(pop)

// Rows run in struct order: own fields, then the template's port and measure rows, then the
// per-channel arrays. As the offset names below show, Watchdog_Value and Copy_Channel_Name rows
// cover indexes 0..3, while Unit, Range and Slew_Rate cover 0..15. Channel_Mask has no row.
constexpr auto kFieldTable = tmpl::JoinRows(
    std::array{TMPL_FIELD(Settings, Version, "int"),
               TMPL_FIELD_RANGE(Settings, Channel_Name, "string[24]", 3),
               TMPL_FIELD(Settings, Module_Address, "int"),
               TMPL_FIELD(Settings, Module_Slot, "int"), TMPL_FIELD(Settings, Watchdog_On, "BOOL"),
               TMPL_FIELD(Settings, Watchdog_Time, "int"),
               TMPL_FIELD_RANGE(Settings, Watchdog_Value, "float", 3)},
    tmpl::PortRows<Settings>(), tmpl::MeasureRows<Settings>(),
    std::array{TMPL_FIELD16(Settings, Unit, "string[64]"),
               TMPL_FIELD_RANGE(Settings, Copy_Channel_Name, "BOOL", 3),
               TMPL_FIELD16(Settings, Range, "int"), TMPL_FIELD16(Settings, Slew_Rate, "int")});
// 1776 is Slew_Rate's offset 1712 plus 16 ints of 4 bytes. Any added or resized field breaks this
// check and shifts every stored offset after it.
static_assert(sizeof(Settings) == 1776);
static_assert(tmpl::RowCount(kFieldTable) == 29);
static_assert(tmpl::FieldOffset(kFieldTable, "Module_Slot") == 392 &&
              tmpl::FieldOffset(kFieldTable, "Channel_Mask") == -1 &&
              offsetof(Settings, Channel_Mask) == 396);
// The chain follows the sizes: Unit at 560 plus 16×64 gives 1584 for Copy_Channel_Name. Adding 16
// BOOLs gives 1648 for Range, and 16 more ints give 1712 for Slew_Rate.
static_assert(tmpl::FieldOffset(kFieldTable, "Watchdog_On") == 400 &&
              tmpl::FieldOffset(kFieldTable, "Watchdog_Value[0..3]") == 408 &&
              tmpl::FieldOffset(kFieldTable, "Port_Number") == 472 &&
              tmpl::FieldOffset(kFieldTable, "Dummy1") == 496 &&
              tmpl::FieldOffset(kFieldTable, "Use_Global_Settings") == 504 &&
              tmpl::FieldOffset(kFieldTable, "Dummy2") == 546 &&
              tmpl::FieldOffset(kFieldTable, "Unit[0..15]") == 560 &&
              tmpl::FieldOffset(kFieldTable, "Copy_Channel_Name[0..3]") == 1584 &&
              tmpl::FieldOffset(kFieldTable, "Range[0..15]") == 1648 &&
              tmpl::FieldOffset(kFieldTable, "Slew_Rate[0..15]") == 1712);

// The two channels the card drives. SetDefaults, Configure and the dialog's channel checks only
// touch indexes below this, though the descriptor allows up to four channels.
constexpr int kChannels = 2;
constexpr int kBarButtons = 4;

constexpr int IDC_RANGE = 1054;
constexpr int IDC_SLEW_RATE = 1055;
constexpr int IDC_WATCHDOG_ON = 1060;
constexpr int IDC_SAFE_UNIT = 1061;
constexpr int IDC_SAFE_VALUE = 1062;
constexpr int IDC_WATCHDOG_TIME = 1151;
// The dialog controls handed to the template as this card's hardware controls; the card-watchdog
// switch, time and safe value are among them.
constexpr int kHardwareControls[] = {IDC_SLOT,        IDC_RANGE,         IDC_SLEW_RATE,
                                     IDC_WATCHDOG_ON, IDC_WATCHDOG_TIME, IDC_SAFE_VALUE};
// The watchdog combo lists seconds 2 to 13, and its index is seconds minus 2. For example, the
// default time 6 is index 4.
constexpr int kShortestWatchdog = 2;
constexpr int kLongestWatchdog = 13;

// The writable overload goes through the template's accessor; the const one casts directly.
Settings& Of(void* settings) {
    return tmpl::SettingsOf<Settings>(settings);
}
const Settings& Of(const void* settings) {
    return *static_cast<const Settings*>(settings);
}

// ---- ranges and slew rates ----

constexpr int kVolts = 2;
// The codes are the values stored in Settings::Range, and the third field gives each range's unit;
// code 2 (kVolts) is the only voltage range.
constexpr tmpl::ListChoice kRanges[] = {
    {0, nullptr, "mA", 1801},
    {1, nullptr, "mA", 1802},
    {kVolts, nullptr, "V", 1803},
};
// Slew rates 0 ("keine") to 14 of a current range (strings 1840 on) and of
// the voltage range (1820 on).
constexpr auto SlewRates(int firstText) {
    // Fifteen entries, codes 0 to 14, each with text id firstText + code. For example, voltage
    // slew code 3 shows text 1823.
    std::array<tmpl::ListChoice, 15> rates{};
    for (int code = 0; code < 15; ++code)
        rates[static_cast<size_t>(code)] =
            tmpl::ListChoice{code, nullptr, nullptr, firstText + code};
    return rates;
}
constexpr auto kCurrentSlewRates = SlewRates(1840);
constexpr auto kVoltageSlewRates = SlewRates(1820);
// The slew list depends on the channel's current Range, so it switches as the range changes.
// Ranges 0 and 1, and any code other than kVolts, share the current-range list.
tmpl::ListEntries SlewRatesOf(const tmpl::FamilyDesc&, const void* settings, int channel) {
    const bool volts = Of(settings).Range[channel] == kVolts;
    return tmpl::ListEntries{volts ? std::span<const tmpl::ListChoice>(kVoltageSlewRates)
                                   : std::span<const tmpl::ListChoice>(kCurrentSlewRates)};
}
// Both lists are per channel, and each writes its field's entry for the channel being shown; the
// slew list is built on demand by SlewRatesOf.
constexpr tmpl::BoundList kLists[] = {
    {.control = IDC_RANGE,
     .field = TMPL_LIST_FIELD16(Settings, Range),
     .perChannel = true,
     .choices = kRanges},
    {.control = IDC_SLEW_RATE,
     .field = TMPL_LIST_FIELD16(Settings, Slew_Rate),
     .perChannel = true,
     .choicesFor = SlewRatesOf},
};

// What a channel's range can put out; an unknown code holds nothing back.
float HeldInRange(int range, double value) {
    // Clamps to the range's span. Range 1 with 2.5 gives 4.0, range kVolts with 12 gives 10.0, and
    // range 0 with -3 gives 0.0.
    switch (range) {
    case 0:
        return static_cast<float>(std::clamp(value, 0.0, 20.0));
    case 1:
        return static_cast<float>(std::clamp(value, 4.0, 20.0));
    case kVolts:
        return static_cast<float>(std::clamp(value, 0.0, 10.0));
    default:
        return static_cast<float>(value);
    }
}

// ---- module life ----

void SetDefaults(const tmpl::FamilyDesc&, void* settings) {
    // Only channels 0 and 1 get defaults; entries 2..15 keep whatever the buffer held.
    Settings& s = Of(settings);
    for (int c = 0; c < kChannels; ++c) {
        s.Watchdog_Value[c] = 0;
        s.Range[c] = kVolts;
        s.Slew_Rate[c] = 0;
    }
    s.Watchdog_On = FALSE;
    s.Watchdog_Time = 6;
}

// The worksheet keeps the inputs' channel numbers, not the mask: the mask
// follows them, up to the four channels a stored worksheet may name (the
// card drives its two). Numbers that name no such channel, or one twice,
// give the first channels, numbered anew.
int RebuildMask(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    // Example: inputs numbered {2, 1} set bits 1 and 0, giving mask 3. Inputs {1, 1} fail on the
    // repeated bit, so the mask becomes (1<<2)-1 = 3 and the inputs are renumbered 1 and 2. With
    // no inputs the mask is 0.
    Settings& s = Of(module->settings);
    // Guards against a count outside 0..kMaxChannels coming from the record.
    const int inputs = std::clamp(int{module->inputCount}, 0, tmpl::kMaxChannels);
    const int channels = tmpl::StoredChannels(family);
    unsigned mask = 0;
    // More inputs than storable channels means renumbering from the start, without looking at any
    // number.
    bool valid = inputs <= channels;
    for (int k = 0; k < inputs && valid; ++k) {
        const int32_t number = InputChannelNumber(module, k);
        // A number outside 1..channels yields bit 0, which marks the whole set invalid in the next
        // line.
        const unsigned bit = number >= 1 && number <= channels ? 1u << (number - 1) : 0;
        valid = bit && !(mask & bit);
        mask |= bit;
    }
    if (!valid) {
        // Takes the lowest min(inputs, channels) bits. For example, 3 inputs with 4 channels gives
        // 0b0111.
        mask = (1u << std::min(inputs, channels)) - 1;
        MapInputChannels(module, mask);
    }
    s.Channel_Mask = static_cast<WORD>(mask);
    // Always succeeds: bad numbering is repaired, never refused.
    return 1;
}

// ---- start ----

// Each used channel gets its range and slew rate.
int Configure(const tmpl::StartContext& start) {
    // Relies on Channel_Mask, which only RebuildMask sets, because the mask has no field row and
    // is not loaded.
    const Settings& s = Of(start.settings);
    for (int c = 0; c < kChannels; ++c) {
        if (!(s.Channel_Mask & (1u << c)))
            continue;
        char buffer[40];
        // Address 1, slot 2, channel 0, range 2, slew 3 without checksum gives "$01S2C0A320C". The
        // range is sent as 0x32, and the last byte is 3×4 = 12; with checksum it is 12+0x40 =
        // "4C".
        tmpl::FormatCommand(buffer, "$%02XS%01XC%01XA%02X%02X", s.Module_Address, s.Module_Slot, c,
                            s.Range[c] + 0x30, s.Slew_Rate[c] * 4 + (start.checksum ? 0x40 : 0));
        // The first channel whose command fails ends the start; later channels are not configured.
        if (!tmpl::ProcessCommand(start.family, start.module, buffer, '!', start.checksum, 0))
            return 0;
    }
    return 1;
}

// The card's own watchdog is not set up, so the port's keep-alive stays off.
int AfterRequests(const tmpl::StartContext& start) {
    // This clears the measure block's switch only. Settings::Watchdog_On, which the dialog edits,
    // is left as the user set it.
    Of(start.settings).Measure.Watchdog_On = FALSE;
    return 1;
}

// The card never gets a value its channel's range cannot put out.
float OutputValue(const tmpl::FamilyDesc&, const void* settings, int channel, float sample) {
    // The bound is the template's channel limit, not kChannels, so Range entries up to index 15
    // can be used. Any other index passes the sample through unchanged.
    if (channel < 0 || channel >= tmpl::kMaxChannels)
        return sample;
    return HeldInRange(Of(settings).Range[channel], sample);
}

// ---- settings dialog ----

bool IsChannel(int channel) {
    return channel >= 0 && channel < kChannels;
}

// The combo is emptied and refilled on every call. The time and safe value are editable only while
// the watchdog is on and no experiment runs, and the switch itself is locked during a run.
void ShowWatchdogFields(HWND dialog, const Settings& s, int channel) {
    CheckDlgButton(dialog, IDC_WATCHDOG_ON, s.Watchdog_On ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessage(dialog, IDC_WATCHDOG_TIME, CB_RESETCONTENT, 0, 0);
    const BOOL editable = s.Watchdog_On && !bExperimentIsRunning ? TRUE : FALSE;
    if (s.Watchdog_On) {
        for (int seconds = kShortestWatchdog; seconds <= kLongestWatchdog; ++seconds) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", seconds);
            SendDlgItemMessage(dialog, IDC_WATCHDOG_TIME, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(text));
        }
        // Selects index Watchdog_Time − 2, matching the list just built from kShortestWatchdog.
        SendDlgItemMessage(dialog, IDC_WATCHDOG_TIME, CB_SETCURSEL,
                           s.Watchdog_Time - kShortestWatchdog, 0);
        // With no valid current channel, the safe-value box and unit keep whatever they showed
        // before.
        if (IsChannel(channel)) {
            char value[32];
            FormatValue(value, s.Watchdog_Value[channel], 1);
            SetDlgItemText(dialog, IDC_SAFE_VALUE, value);
            // Any range other than kVolts shows mA, matching the slew-list split.
            SetDlgItemText(dialog, IDC_SAFE_UNIT, s.Range[channel] == kVolts ? "V" : "mA");
        }
    } else {
        SetDlgItemText(dialog, IDC_SAFE_VALUE, "---");
        SetDlgItemText(dialog, IDC_SAFE_UNIT, "");
    }
    EnableWindow(GetDlgItem(dialog, IDC_WATCHDOG_TIME), editable);
    EnableWindow(GetDlgItem(dialog, IDC_SAFE_VALUE), editable);
    EnableWindow(GetDlgItem(dialog, IDC_WATCHDOG_ON), bExperimentIsRunning ? FALSE : TRUE);
}

// The safe value as typed, held in the channel's range ("---" reads as 0).
void ClampSafeValue(HWND dialog, Settings& s, int channel) {
    if (!IsChannel(channel))
        return;
    char text[32] = "";
    GetDlgItemText(dialog, IDC_SAFE_VALUE, text, sizeof text);
    // For example, typing "25" on a channel with range 1 stores 20.0, and "1" stores 4.0.
    s.Watchdog_Value[channel] = HeldInRange(s.Range[channel], ParseValue(text));
}

// The card's watchdog switch and time are shown when the dialog opens, also
// with no channel current.
void DialogInit(const tmpl::FamilyDesc&, HWND dialog, void* work) {
    // The current channel may be outside 0..1 here; ShowWatchdogFields then still sets the switch
    // and time.
    ShowWatchdogFields(dialog, Of(work), static_cast<int>(tmpl::CurrentChannel()));
}

void ShowChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
    ShowWatchdogFields(dialog, Of(work), channel);
}

void SaveChannel(const tmpl::FamilyDesc&, HWND dialog, void* work, int channel) {
    // Stores the edit box's value, clamped, for the channel given.
    ClampSafeValue(dialog, Of(work), channel);
}

bool DialogCommand(const tmpl::FamilyDesc&, HWND dialog, void* work, int id, int code) {
    Settings& s = Of(work);
    // Read once; every case below acts on this channel.
    const int channel = static_cast<int>(tmpl::CurrentChannel());
    switch (id) {
    case IDC_WATCHDOG_ON:
        if (code == BN_CLICKED) {
            s.Watchdog_On = IsDlgButtonChecked(dialog, IDC_WATCHDOG_ON) ? TRUE : FALSE;
            ShowWatchdogFields(dialog, s, channel);
        }
        return true;
    case IDC_WATCHDOG_TIME:
        if (code == CBN_SELCHANGE) {
            // With no selection CB_GETCURSEL returns CB_ERR (-1), which gives 1 second; the clamp
            // raises that to 2.
            int seconds = static_cast<int>(
                              SendDlgItemMessage(dialog, IDC_WATCHDOG_TIME, CB_GETCURSEL, 0, 0)) +
                          kShortestWatchdog;
            ClampInt(&seconds, kShortestWatchdog, kLongestWatchdog);
            s.Watchdog_Time = seconds;
        }
        return true;
    case IDC_SAFE_VALUE:
        // On losing focus the stored, clamped value is written back to the box, so the box always
        // shows what will be kept.
        if (code == EN_KILLFOCUS && IsChannel(channel)) {
            ClampSafeValue(dialog, s, channel);
            char value[32];
            FormatValue(value, s.Watchdog_Value[channel], 1);
            SetDlgItemText(dialog, IDC_SAFE_VALUE, value);
        }
        return true;
    default:
        // Control ids outside these three are reported as unhandled. Handled ids return true even
        // when their notification code is ignored.
        return false;
    }
}

constexpr int kAcceptedCards[] = {3036, 0};

// QARL is the only brand this card lists.
constexpr tmpl::BrandRow kBrands[] = {
    {.brand = BRAND_QARL,
     .className = "I2936O_MODULE",
     .fixedName = "I24036-00",
     .inputBitmap = "I5936O_IN",
     .caption = "QARD-24036",
     .descriptionId = 2000,
     .shownButtons = {kChannels, 25, true}},
};

// Drives two channels but allows up to four in a worksheet, transfers four, and exports
// kMaxChannels. Values are written on change with per-channel due times. A card that does not
// answer stops the run. afterLoad must fill Channel_Mask before configure reads it.
const tmpl::FamilyDesc kKr2936{
    .restartNote = "Restart 2936",
    .kind = tmpl::FamilyKind::Output,
    .channels = kChannels,
    .channelLimit = 4,
    .barButtons = kBarButtons,
    .namedChannels = kChannels,
    .nameRange = kChannels,
    .fieldRange = kChannels,
    .transferRange = 4,
    .exportRange = tmpl::kMaxChannels,
    .modelNumber = 3036,
    .scanTag = 2936,
    .acceptedModels = kAcceptedCards,
    .noAnswer = tmpl::NoAnswer::Stop,
    .modelTexts = tmpl::kTextsBySign,
    .addressRefusedText = 1171,
    .slotRequests = {.channel = ScanAddWriteSlotAo},
    .resetWatchdogAtStop = true,
    .writePolicy = tmpl::WritePolicy::OnChange,
    .clock = tmpl::Clock::SinceStart,
    .dueTimes = tmpl::DueTimes::PerChannel,
    .layout = tmpl::LayoutOf<Settings>(),
    .fieldTable = kFieldTable.data(),
    .runtimeSize = tmpl::kChannelDueRuntimeSize,
    .channelRuntimeSize = tmpl::kChangeChannelRuntimeSize,
    .defaultChannelName = "I24036 %02d",
    .defaultUnit = "V",
    .numbering = tmpl::Numbering::NotAtLoad,
    .connectorTimeBase = tmpl::ConnectorTimeBase::OwnOnly,
    .dialogName = "DLG_KR2936_WITH_RANGE",
    .hardwareControls = kHardwareControls,
    .lists = kLists,
    .helpId = 1136,
    .channelBar = tmpl::ChannelBar::MaskPlain,
    .copyBox = tmpl::CopyBox::ShowsCopyFlag,
    .copiesToMask = true,
    .menuCommand = 2960,
    .nameId = 1237,
    .iconBitmap = "KR2936_ICO",
    .brands = kBrands,
    .hooks = {.setDefaults = SetDefaults,
              .afterLoad = RebuildMask,
              .configure = Configure,
              .afterRequests = AfterRequests,
              .outputValue = OutputValue,
              .dialogInit = DialogInit,
              .dialogCommand = DialogCommand,
              .showChannel = ShowChannel,
              .saveChannel = SaveChannel},
};

} // namespace

// Exports the family's entry points under the name Kr2936, bound to kKr2936.
TMPL_ENTRY_POINTS(Kr2936, kKr2936)
