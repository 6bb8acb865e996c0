// What the digital input and output cards in a controller's slots share: the
// standard digital record with the slot after the address, its field tables,
// and the frame's values of one slot request per card. A card's file starts
// from InputCard() or OutputCard() and sets its own numbers, texts and rows.
#pragma once

#include "bus/scan_slots.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/settings.h"
#include "resources/frame_ids.h"

namespace digital_card {

struct CardFields {
    int32_t Module_Slot;
};
using CardSettings = tmpl::ModuleSettingsOf<CardFields>;

inline constexpr auto kCardFields = tmpl::StandardFieldTable<CardSettings>(
    std::array{TMPL_FAMILY_FIELD(CardSettings, Module_Slot, "int")});
// The halves of the 32-channel output card store their mask as "DWORD".
inline constexpr auto kWideMaskFields =
    tmpl::WithRow(kCardFields, tmpl::WideMaskRow<CardSettings>());

static_assert(sizeof(CardSettings) == 1576);
static_assert(tmpl::RowCount(kCardFields) == 25);
static_assert(tmpl::FieldOffset(kCardFields, "Module_Address") == 388 &&
              tmpl::FieldOffset(kCardFields, "Module_Slot") == 392);
static_assert(tmpl::HasStandardOffsets(kCardFields, {396, 400, 432, 488, 1512}));
static_assert(tmpl::HasStandardOffsets(kWideMaskFields, {396, 400, 432, 488, 1512}));
static_assert(tmpl::FieldOffset(kCardFields, "Dummy1") == 424 &&
              tmpl::FieldOffset(kCardFields, "Dummy2") == 474);

// The slot is locked with the port and address while an experiment runs.
inline constexpr int kLockedWhileRunning[] = {IDC_SLOT};

// The upper halves of the 32-channel cards label their buttons 16 to 31.
void LabelUpperHalf(const tmpl::FamilyDesc& family, HWND dialog, void* work);

// An input card read by `read` into `stateBits` lines, every line a channel.
constexpr tmpl::FamilyDesc InputCard(tmpl::SlotStateRequestFn read, int stateBits) {
    return tmpl::FamilyDesc{
        .restartNote = nullptr,
        .kind = tmpl::FamilyKind::Input,
        .channels = stateBits,
        .namedChannels = 16,
        .modelNumber = 0,
        .acceptedModels = {},
        .noAnswer = tmpl::NoAnswer::Stop,
        .modelTexts = tmpl::kTextsBySign,
        .requests = tmpl::Requests::OnePerModule,
        .stateBits = stateBits,
        .slotRequests = {.state = read},
        .layout = tmpl::LayoutOf<CardSettings>(),
        .fieldTable = kCardFields.data(),
        .channelRuntimeSize = tmpl::kUnusedChannelRuntimeSize,
        .defaultChannelName = "Vin %d",
        .defaultUnit = "V",
        .dialogName = nullptr,
        .hardwareControls = kLockedWhileRunning,
        .helpId = 0,
        .menuCommand = 0,
        .nameId = 0,
        .iconBitmap = nullptr,
        .brands = {},
        .hooks = {},
    };
}

// An output card written by `write` from `stateBits` lines. Nothing goes to
// the card at start; Watchdog_On still keeps the port's keep-alive going.
constexpr tmpl::FamilyDesc OutputCard(tmpl::SlotStateRequestFn write, int stateBits) {
    return tmpl::FamilyDesc{
        .restartNote = nullptr,
        .kind = tmpl::FamilyKind::Output,
        .channels = stateBits,
        .namedChannels = stateBits,
        .modelNumber = 0,
        .scanTag = 2194,
        .acceptedModels = {},
        .noAnswer = tmpl::NoAnswer::Stop,
        .modelTexts = tmpl::kTextsBySign,
        .requests = tmpl::Requests::OnePerModule,
        .stateBits = stateBits,
        .slotRequests = {.state = write},
        .watchdog = tmpl::HostWatchdog::ArmedByFamily,
        .resetWatchdogAtStop = true,
        .layout = tmpl::LayoutOf<CardSettings>(),
        .fieldTable = kCardFields.data(),
        .channelRuntimeSize = tmpl::kUnusedChannelRuntimeSize,
        .defaultChannelName = "DO %d",
        .defaultUnit = "V",
        .dialogName = nullptr,
        .hardwareControls = kLockedWhileRunning,
        .helpId = 0,
        .copyBox = tmpl::CopyBox::ShowsOwnName,
        .menuCommand = 0,
        .nameId = 0,
        .iconBitmap = nullptr,
        .brands = {},
        .hooks = {},
    };
}

// A half of the 32-channel output card: sixteen lines, the watchdog button
// of sixteen safe values, the mask stored as "DWORD".
constexpr tmpl::FamilyDesc OutputHalf(tmpl::SlotStateRequestFn write) {
    tmpl::FamilyDesc f = OutputCard(write, 16);
    f.fieldTable = kWideMaskFields.data();
    f.watchdogBits = 16;
    f.watchdogButtonBrands = {BRAND_DEFAULT, BRAND_XX03, BRAND_QARL};
    return f;
}

} // namespace digital_card
