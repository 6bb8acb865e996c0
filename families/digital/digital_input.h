// What the digital input families share: the digital record, and the frame's
// values of one request per module whose reply gives every line as a bit (5.0
// set, 0.0 clear). A family file starts from InputFamily() and sets its own
// numbers, texts and Brand rows.
#pragma once

#include "families/digital/digital_record.h"
#include "families/template/family.h"

namespace digital {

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
        .layout = tmpl::LayoutOf<DigitalSettings>(),
        .fieldTable = kDigitalFields.data(),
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
    family.fieldTable = kDigitalFieldsWithWatchdog.data();
    return family;
}

} // namespace digital
