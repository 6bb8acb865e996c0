// kr2046: analog input with alarm outputs, digital input and event counter;
// six voltage and current ranges, the limits of mV and mA ranges stored in V
// and A.
#include "families/analog/alarm_input.h"

namespace {

using alarm_input::Range;

// Each row gives a list code, label and unit, then the lower and upper limit and a print format.
// The codes run from 8 to 13. Each format is signed and zero-padded to seven characters, so the
// range ends print as "-10.000" and "+5.0000".
constexpr std::array<Range, 6> kRanges{{
    {{8, "+/- 10 V", "V"}, -10, 10, "%+07.3f"},
    {{9, "+/- 5 V", "V"}, -5, 5, "%+07.4f"},
    {{10, "+/- 1 V", "V"}, -1, 1, "%+07.4f"},
    {{11, "+/- 500 mV", "mV"}, -0.5, 0.5, "%+07.2f"},
    {{12, "+/- 150 mV", "mV"}, -0.15, 0.15, "%+07.2f"},
    {{13, "+/- 20 mA", "mA"}, -0.02, 0.02, "%+07.3f"},
}};
// Built from kRanges at compile time, so the range list offers the same six rows in the same
// order.
constexpr auto kChoices = alarm_input::ChoicesOf(kRanges);
constexpr tmpl::BoundList kLists[] = {
    {.control = alarm_input::IDC_RANGE,
     .field = TMPL_LIST_FIELD(alarm_input::Settings, Family.Range),
     .choices = kChoices,
     .unitChannels = 1},
};

// Rows are matched by model under every Brand: 2046 gets kWatchdogSetupA and 5046 gets
// kInputWatchdog. No row names 5027, 3027 or 1046.
constexpr tmpl::ModuleWatchdog kWatchdog[] = {
    {tmpl::BrandSet::All(), 2046, &tmpl::kWatchdogSetupA},
    {tmpl::BrandSet::All(), 5046, &tmpl::kInputWatchdog},
};

// defaultRange is 9, the code of the +/- 5 V row; read as a position it would lie past the six
// rows. Only XX03 is listed in clearsWatchdogFlag.
constexpr alarm_input::AlarmFamily kData{
    .ranges = kRanges,
    .defaultRange = 9,
    .watchdog = kWatchdog,
    .clearsWatchdogFlag = {BRAND_XX03},
    .milliAbove = 10,
};

constexpr auto kActions = alarm_input::ActionRows("KR2046_RESET_COUNTER", "KR2046_RESET_ALARM",
                                                  "KR2046_SET_DOUT", "KR2046_RESET_DOUT");
constexpr int kAcceptedModels[] = {2046, 5046, 5027, 3027, 1046, 0};

// The positional rows fill brand, className, fixedName, inputBitmap, caption and descriptionId, in
// the order the XX06 row names them. Only XX06 sets testModel, to 3027. The default row leaves
// fixedName and caption null.
constexpr tmpl::BrandRow kBrands[] = {
    {BRAND_DEFAULT, "KR2046_MODULE", nullptr, "KR2046_IN", nullptr, 1133},
    {BRAND_XX01, "1046_MODULE", "1046-00", "B9046_IN", "XX01-1046", 1133},
    {BRAND_XX03, "S5046_I_MODULE", "S5046-I-00", "S5046I_IN", "XX03-5046-I", 1606},
    {BRAND_QARL, "I5046_I_MODULE", "I5046-I-00", "I5046I_IN", "QARD-5046-I", 1133},
    {BRAND_XX05, "O2046_MODULE", "O2046-00", "TVL2046_IN", "TVL-2046", 1133},
    {.brand = BRAND_XX06,
     .className = "HB3027_MODULE",
     .fixedName = "S3027-00",
     .inputBitmap = "HB3027_IN",
     .caption = "VA06-3027",
     .descriptionId = 1133,
     .testModel = 3027},
};

// Starts from the shared alarm-input description and overrides only the fields below. Because it
// is constexpr, the whole description is fixed at compile time in kKr2046.
constexpr tmpl::FamilyDesc Describe() {
    tmpl::FamilyDesc family = alarm_input::BaseFamily();
    family.restartNote = "Restart 2046";
    family.modelNumber = 2046;
    family.acceptedModels = kAcceptedModels;
    family.noAnswer = tmpl::NoAnswer::AskToContinue;
    family.actions = {
        .rows = kActions, .ring = alarm_input::RingOf, .send = alarm_input::SendAction};
    family.dialogName = "DLG_KR2046";
    family.lists = kLists;
    family.helpId = 1105;
    family.menuCommand = 2952;
    family.nameId = 1103;
    family.iconBitmap = "KR2046_ICO";
    family.brands = kBrands;
    family.data = &kData;
    return family;
}
constexpr tmpl::FamilyDesc kKr2046 = Describe();

} // namespace

TMPL_ENTRY_POINTS(Kr2046, kKr2046)
