// kr2072: analog input with alarm outputs, digital input and event counter;
// 16 voltage, current and thermocouple ranges.
#include "families/analog/alarm_input.h"

namespace {

// The choices are built from the shared 16-row kRanges2072, which kr2072p extends.
constexpr auto kChoices = alarm_input::ChoicesOf(alarm_input::kRanges2072);
// Family.Range holds the chosen list code, with unitChannels set to 1 as in kr2046.
constexpr tmpl::BoundList kLists[] = {
    {.control = alarm_input::IDC_RANGE,
     .field = TMPL_LIST_FIELD(alarm_input::Settings, Family.Range),
     .choices = kChoices,
     .unitChannels = 1},
};

// Models without their own watchdog get the input modules' one under QARL.
constexpr tmpl::ModuleWatchdog kWatchdog[] = {
    {tmpl::BrandSet::All(), 2072, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 5072, &tmpl::kInputWatchdog},
    {{BRAND_QARL}, tmpl::kAnyModel, &tmpl::kInputWatchdog},
};

// defaultRange is 5. Both XX03 and QARL appear in clearsWatchdogFlag, where kr2046 lists only
// XX03.
constexpr alarm_input::AlarmFamily kData{
    .ranges = alarm_input::kRanges2072,
    .defaultRange = 5,
    .watchdog = kWatchdog,
    .clearsWatchdogFlag = {BRAND_XX03, BRAND_QARL},
};

// These action names belong to this family; kr2072p uses its own KR2072P names.
constexpr auto kActions = alarm_input::ActionRows("KR2072_RESET_COUNTER", "KR2072_RESET_ALARM",
                                                  "KR2072_SET_DOUT", "KR2072_RESET_DOUT");
constexpr int kAcceptedModels[] = {2072, 5072, 1072, 0};

// There is no XX06 row, unlike kr2046.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2072_MODULE", nullptr, "KR2072_IN", nullptr, 1131},
    {BRAND_XX01, "1072_MODULE", "1072-00", "A1072_IN", "XX01-1072", 1131},
    {BRAND_XX03, "S5072_I_MODULE", "S5072-I-00", "S5072I_IN", "XX03-5072-I", 1607},
    {BRAND_QARL, "I5072_I_MODULE", "I5072-I-00", "I5072I_IN", "QARD-5072-I", 1131},
    {BRAND_XX05, "O2072_MODULE", "O2072-00", "TVL2072_IN", "TVL-2072", 1131},
};

constexpr tmpl::FamilyDesc Describe() {
    // Unlike kr2046, this sets requestRefusedText and resetWatchdogAtStop and keeps BaseFamily's
    // noAnswer.
    tmpl::FamilyDesc family = alarm_input::BaseFamily();
    family.restartNote = "Restart 2072";
    family.modelNumber = 2072;
    family.acceptedModels = kAcceptedModels;
    family.requestRefusedText = 1179;
    family.resetWatchdogAtStop = true;
    family.actions = {
        .rows = kActions, .ring = alarm_input::RingOf, .send = alarm_input::SendAction};
    family.dialogName = "DLG_KR2072";
    family.lists = kLists;
    family.helpId = 1100;
    family.menuCommand = 2950;
    family.nameId = 1101;
    family.iconBitmap = "KR2072_ICO";
    family.brands = kBrands;
    family.data = &kData;
    return family;
}
constexpr tmpl::FamilyDesc kKr2072 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2072, kKr2072)
