// What the digital and relay output families share: the digital record, and
// the output variant of the frame (one write request per module on the output
// state, the port's keep-alive while the watchdog is on, no start question).
// A family takes this description and sets its own values.
#pragma once

#include "families/digital/digital_record.h"
#include "families/template/family.h"

namespace digital {

// Where the watchdog button is shown, for most output families.
inline constexpr tmpl::BrandSet kWatchdogButtonBrands{BRAND_DEFAULT, BRAND_XX03, BRAND_QARL};

// The output variant with `outputs` lines written by `request`.
constexpr tmpl::FamilyDesc OutputFamily(int outputs, tmpl::StateRequestFn request) {
    return tmpl::FamilyDesc{
        .restartNote = nullptr,
        .kind = tmpl::FamilyKind::Output,
        .channels = outputs,
        .modelNumber = 0,
        .acceptedModels = {},
        .noAnswer = tmpl::NoAnswer::Stop,
        .modelTexts = tmpl::kTextsBySign,
        .requests = tmpl::Requests::OnePerModule,
        .stateRequest = request,
        .stateBits = outputs,
        .watchdog = tmpl::HostWatchdog::ArmedByFamily,
        .resetWatchdogAtStop = true,
        .layout = tmpl::LayoutOf<DigitalSettings>(),
        .fieldTable = kDigitalFields.data(),
        .channelRuntimeSize = tmpl::kUnusedChannelRuntimeSize,
        .defaultChannelName = "DO %d",
        .defaultUnit = "V",
        .dialogName = nullptr,
        .hardwareControls = {},
        .helpId = 0,
        .copyBox = tmpl::CopyBox::ShowsOwnName,
        .watchdogBits = outputs,
        .watchdogButtonBrands = kWatchdogButtonBrands,
        .menuCommand = 0,
        .nameId = 0,
        .iconBitmap = nullptr,
        .brands = {},
        .hooks = {},
    };
}

// The change-writing variant: the state goes out at the first due turn once
// every input has given a sample, then only when a used line changed, and
// again after a write that failed. A silent module is asked about; one
// without a name reply gets 1177, as no channel goes with it.
constexpr tmpl::FamilyDesc ChangeWritingFamily(int outputs, tmpl::StateRequestFn request) {
    tmpl::FamilyDesc family = OutputFamily(outputs, request);
    family.writePolicy = tmpl::WritePolicy::OnChange;
    family.runtimeSize = tmpl::kChangeRuntimeSize;
    family.scanTag = 2152;
    family.noAnswer = tmpl::NoAnswer::AskToContinue;
    family.modelTexts = tmpl::kTextsWithChecksumHint;
    family.requestRefusedText = 1179;
    return family;
}

} // namespace digital
