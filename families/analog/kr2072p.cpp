// kr2072p: kr2072 with the thermocouple types L and M, for 2072 and 5072
// modules, registered under QARL only.
#include "families/analog/alarm_input.h"

namespace {

using alarm_input::Range;

// L and M have no bounds of their own: a limit is kept only within what the
// seven characters of their limit text hold.
constexpr double kWidestLimit = 9999.9;
// Runs once at compile time. It copies every kRanges2072 row into the first slots, then fills
// slots 16 and 17 with codes 23 and 24. With "%+07.1f" the limit 9999.9 prints as "+9999.9",
// exactly seven characters, while 10000 would need eight.
constexpr std::array<Range, 18> kRanges = [] {
    std::array<Range, 18> ranges{};
    for (std::size_t i = 0; i < alarm_input::kRanges2072.size(); ++i)
        ranges[i] = alarm_input::kRanges2072[i];
    ranges[16] = {{23,
                   "Type L -200\xB0 - 800 \xB0"
                   "C",
                   "\xB0"
                   "C"},
                  -kWidestLimit,
                  kWidestLimit,
                  "%+07.1f"};
    ranges[17] = {{24,
                   "Type M -200\xB0 - 100 \xB0"
                   "C",
                   "\xB0"
                   "C"},
                  -kWidestLimit,
                  kWidestLimit,
                  "%+07.1f"};
    return ranges;
}();
// The list offers all 18 rows, with the 16 shared ones first.
constexpr auto kChoices = alarm_input::ChoicesOf(kRanges);
constexpr tmpl::BoundList kLists[] = {
    {.control = alarm_input::IDC_RANGE,
     .field = TMPL_LIST_FIELD(alarm_input::Settings, Family.Range),
     .choices = kChoices,
     .unitChannels = 1},
};

// Unlike kr2072, there is no any-model QARL row. kAcceptedModels holds only 2072 and 5072, and
// each of them has its own row here.
constexpr tmpl::ModuleWatchdog kWatchdog[] = {
    {tmpl::BrandSet::All(), 2072, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 5072, &tmpl::kInputWatchdog},
};

// QARL, the only Brand with a row, is the only one in clearsWatchdogFlag.
constexpr alarm_input::AlarmFamily kData{
    .ranges = kRanges,
    .defaultRange = 5,
    .watchdog = kWatchdog,
    .clearsWatchdogFlag = {BRAND_QARL},
};

// Its own action names set kr2072p's actions apart from kr2072's.
constexpr auto kActions = alarm_input::ActionRows("KR2072P_RESET_COUNTER", "KR2072P_RESET_ALARM",
                                                  "KR2072P_SET_DOUT", "KR2072P_RESET_DOUT");
constexpr int kAcceptedModels[] = {2072, 5072};

constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_QARL, "I5072P_I_MODULE", "I5072P-I-00", "I5072P_IN", "QARD-5072P-I", 1131},
};

// The same as kr2072's description apart from the restart note, menu command 2951 and nameId 1102.
// The dialog, help id and icon are shared with kr2072.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc family = alarm_input::BaseFamily();
    family.restartNote = "Restart 2072P";
    family.modelNumber = 2072;
    family.acceptedModels = kAcceptedModels;
    family.requestRefusedText = 1179;
    family.resetWatchdogAtStop = true;
    family.actions = {
        .rows = kActions, .ring = alarm_input::RingOf, .send = alarm_input::SendAction};
    family.dialogName = "DLG_KR2072";
    family.lists = kLists;
    family.helpId = 1100;
    family.menuCommand = 2951;
    family.nameId = 1102;
    family.iconBitmap = "KR2072_ICO";
    family.brands = kBrands;
    family.data = &kData;
    return family;
}
constexpr tmpl::FamilyDesc kKr2072p = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2072p, kKr2072p)
