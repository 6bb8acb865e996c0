// What the digital input families share: a settings record without family
// fields, its field tables, and the frame's values of one request per module
// whose reply gives every line as a bit (5.0 set, 0.0 clear). A family file
// starts from InputFamily() and sets its own numbers, texts and Brand rows.
#pragma once

#include "families/template/family.h"
#include "families/template/field_table.h"

namespace digital {

using InputSettings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
static_assert(sizeof(InputSettings) == 1576);

inline constexpr auto kInputFields = tmpl::StandardFieldTable<InputSettings>();
// The families with a module watchdog name its three fields again at the end.
inline constexpr auto kInputFieldsWithWatchdog =
    tmpl::StandardFieldTable<InputSettings>({}, {}, tmpl::WatchdogRowsAgain<InputSettings>());
static_assert(tmpl::RowCount(kInputFields) == 24);
static_assert(tmpl::RowCount(kInputFieldsWithWatchdog) == 27);
static_assert(tmpl::HasStandardOffsets(kInputFields, {392, 396, 432, 488, 1512}));
static_assert(tmpl::HasStandardOffsets(kInputFieldsWithWatchdog, {392, 396, 432, 488, 1512}));
static_assert(tmpl::FieldOffset(kInputFields, "Error_Var_Nr") == 460);
static_assert(kInputFieldsWithWatchdog[24].offset == 464 &&
              kInputFieldsWithWatchdog[25].offset == 468 &&
              kInputFieldsWithWatchdog[26].offset == 472);

// The module's own watchdog of the families that have one: under BRAND_QARL,
// for the one model that has it.
template <int Model>
inline constexpr tmpl::ModuleWatchdog kQarlWatchdog[] = {
    {{BRAND_QARL}, Model, &tmpl::kInputWatchdog}};

// The values every digital input family starts from; the family's own
// numbers (channels, models, request, dialog, registration) are left empty.
constexpr tmpl::FamilyDesc InputFamily() {
    return tmpl::FamilyDesc{
        .restartNote = nullptr,
        .kind = tmpl::FamilyKind::Input,
        .channels = 8,
        .modelNumber = 0,
        .acceptedModels = {},
        .noAnswer = tmpl::NoAnswer::Stop,
        .modelTexts = tmpl::kTextsBySign,
        .requests = tmpl::Requests::OnePerModule,
        .layout = tmpl::LayoutOf<InputSettings>(),
        .fieldTable = kInputFields.data(),
        .channelRuntimeSize = tmpl::kUnusedChannelRuntimeSize,
        .defaultChannelName = "DI %d",
        .defaultUnit = "V",
        .dialogName = nullptr,
        .hardwareControls = {},
        .helpId = 0,
        .menuCommand = 0,
        .nameId = 0,
        .iconBitmap = nullptr,
        .brands = {},
        .hooks = {},
    };
}

// The word-read families: refused without a stop when silent, inputs named
// "Vin", imports that take names and copy flags; read by `request`.
constexpr tmpl::FamilyDesc WordReadFamily(tmpl::StateRequestFn request, int stateBits) {
    tmpl::FamilyDesc f = InputFamily();
    f.noAnswer = tmpl::NoAnswer::Refuse;
    f.stateRequest = request;
    f.stateBits = stateBits;
    f.defaultChannelName = "Vin %d";
    f.importTakes = tmpl::ImportTakes::CopyFlags;
    return f;
}

// A family with the module watchdog of `Model` under BRAND_QARL: its set-up
// at start for that model, and the port's keep-alive for every model while
// Watchdog_On is set.
template <int Model> constexpr tmpl::FamilyDesc WithQarlWatchdog(tmpl::FamilyDesc family) {
    family.watchdog = tmpl::HostWatchdog::ArmedByFamily;
    family.watchdogBrands = {BRAND_QARL};
    family.moduleWatchdog = kQarlWatchdog<Model>;
    family.fieldTable = kInputFieldsWithWatchdog.data();
    return family;
}

} // namespace digital
