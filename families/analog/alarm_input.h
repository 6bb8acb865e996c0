// The alarm input families (kr2072, kr2072p, kr2046): one analog input that
// the module compares with a high and a low limit, two digital outputs that
// serve as alarm outputs or plain outputs, one digital input and an event
// counter, offered as five fixed-function channels. The families differ in
// their ranges and Brand data; their steps are shared here.
#pragma once

#include "families/template/family.h"
#include "families/template/field_table.h"

#include <array>
#include <span>

namespace alarm_input {

#pragma pack(push, 1)
struct Fields {
    int32_t Range;         // the module's own type code of the analog input
    int32_t Alarm_On;      // the module's alarm function is on
    int32_t Alarm_Latched; // 1 latched, 0 momentary
    unsigned char gap[4];
    double Alarm_High; // in the range's stored unit
    double Alarm_Low;
};
#pragma pack(pop)
using Settings = tmpl::ModuleSettingsOf<Fields>;

inline constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>(std::array{
    TMPL_FAMILY_FIELD(Settings, Range, "int"),
    TMPL_FAMILY_FIELD(Settings, Alarm_On, "BOOL"),
    TMPL_FAMILY_FIELD(Settings, Alarm_Latched, "BOOL"),
    TMPL_FAMILY_FIELD(Settings, Alarm_High, "double"),
    TMPL_FAMILY_FIELD(Settings, Alarm_Low, "double"),
});
static_assert(sizeof(Settings) == 1608);
static_assert(tmpl::FieldOffset(kFieldTable, "Range") == 392);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_On") == 396);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_Latched") == 400);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_High") == 408);
static_assert(tmpl::FieldOffset(kFieldTable, "Alarm_Low") == 416);
static_assert(tmpl::HasStandardOffsets(kFieldTable, {424, 428, 464, 520, 1544}));

// The run-time record: the readings, the three requests and the actions.
struct Runtime : tmpl::BasicRuntime {
    float analog;
    BYTE state[2]; // the digital input lines, the output lines
    WORD counter;
    int32_t handles[3]; // analog value, digital state, counter
    tmpl::ActionRing actions;
    WORD pattern; // the outputs the set and reset actions build
};
inline constexpr int kRuntimeSize = 120;
static_assert(sizeof(Runtime) <= kRuntimeSize);

// One entry of a family's range list: what the module calls it, what the
// dialog shows, the limits' bounds and their text in the limit commands.
struct Range {
    tmpl::ListChoice choice; // code, text and the unit it gives the analog channel
    double low, high;        // stored bounds of a limit
    const char* format;      // the limit in the HI and LO commands of some Brands
};

#define DEG "\xB0"
// The ranges of kr2072: voltage, current and thermocouple types.
inline constexpr std::array<Range, 16> kRanges2072{{
    {{0, "+/- 15 mV", "mV"}, -15, 15, "%+07.3f"},
    {{1, "+/- 50 mV", "mV"}, -50, 50, "%+07.3f"},
    {{2, "+/- 100 mV", "mV"}, -100, 100, "%+07.2f"},
    {{3, "+/- 500 mV", "mV"}, -500, 500, "%+07.2f"},
    {{4, "+/- 1 V", "V"}, -1, 1, "%+07.4f"},
    {{5, "+/- 2.5 V", "V"}, -2.5, 2.5, "%+07.4f"},
    {{6, "+/- 20 mA", "mA"}, -20, 20, "%+07.3f"},
    {{14, "Type J 0" DEG " - 760" DEG "C", DEG "C"}, 0, 760, "%+07.2f"},
    {{15, "Type K 0" DEG " - 1000" DEG "C", DEG "C"}, 0, 1000, "%+07.1f"},
    {{16, "Type T -100" DEG " - 400" DEG "C", DEG "C"}, -100, 400, "%+07.2f"},
    {{17, "Type E 0" DEG " - 1000" DEG "C", DEG "C"}, 0, 1000, "%+07.1f"},
    {{18, "Type R 500" DEG " - 1750 " DEG "C", DEG "C"}, 500, 1750, "%+07.1f"},
    {{19, "Type S 500" DEG " - 1750 " DEG "C", DEG "C"}, 500, 1750, "%+07.1f"},
    {{20, "Type B 500" DEG " - 1800 " DEG "C", DEG "C"}, 500, 1800, "%+07.1f"},
    {{21, "Type N -270" DEG " - 1300 " DEG "C", DEG "C"}, -270, 1300, "%+07.1f"},
    {{22, "Type C 0" DEG " - 2320 " DEG "C", DEG "C"}, 0, 2320, "%+07.1f"},
}};
#undef DEG

// What sets one family apart, for the shared steps (FamilyDesc::data).
struct AlarmFamily {
    std::span<const Range> ranges;
    int defaultRange;
    // The module's own watchdog by the reported model, set up after the
    // counter is cleared at start.
    std::span<const tmpl::ModuleWatchdog> watchdog;
    tmpl::BrandSet clearsWatchdogFlag; // Brands that send "~AA1" at start
    // The dialog shows and takes the limits of ranges above this code in
    // thousandths of the stored unit (mV and mA stored as V and A); 0: none.
    int milliAbove = 0;
};

inline constexpr int IDC_RANGE = 1054;
inline constexpr int kHardwareControls[] = {IDC_RANGE, 1130, 1131, 1132, 1133, 1136, 1137};

inline constexpr tmpl::ChannelDefault kChannels[] = {
    {"Analog In", "V"},  {"Alarm Low / DO0", "V"}, {"Alarm High / DO1", "V"},
    {"Digital In", "V"}, {"Counter", ""},
};

// The list choices of a range table, for the family's BoundList.
template <std::size_t N>
constexpr std::array<tmpl::ListChoice, N> ChoicesOf(const std::array<Range, N>& ranges) {
    std::array<tmpl::ListChoice, N> choices{};
    for (std::size_t i = 0; i < N; ++i)
        choices[i] = ranges[i].choice;
    return choices;
}

// Steps of the three families.
void SetDefaults(const tmpl::FamilyDesc& family, void* settings);
int Configure(const tmpl::StartContext& start);
int AddRequests(const tmpl::StartContext& start);
int AfterRequests(const tmpl::StartContext& start);
int OutputRequest(const tmpl::FamilyDesc& family, ModuleRecord* module, int output);
bool DeliverReply(const tmpl::FamilyDesc& family, ModuleRecord* module);
int AfterLoad(const tmpl::FamilyDesc& family, ModuleRecord* module);

void DialogInit(const tmpl::FamilyDesc& family, HWND dialog, void* work);
bool DialogCommand(const tmpl::FamilyDesc& family, HWND dialog, void* work, int id, int code);
void ShowChannel(const tmpl::FamilyDesc& family, HWND dialog, void* work, int channel);
bool DialogOk(const tmpl::FamilyDesc& family, HWND dialog, void* work);

// The actions: reset the counter (13), reset the latched alarm (14), set (15)
// and reset (16) digital outputs; both of these queue one write of the pattern.
bool CounterUsed(const tmpl::FamilyDesc& family, ModuleRecord* module, WPARAM argument);
bool AlarmLatched(const tmpl::FamilyDesc& family, ModuleRecord* module, WPARAM argument);
bool AlarmOff(const tmpl::FamilyDesc& family, ModuleRecord* module, WPARAM argument);
void SetOutputs(const tmpl::FamilyDesc& family, ModuleRecord* module, WPARAM argument);
void ResetOutputs(const tmpl::FamilyDesc& family, ModuleRecord* module, WPARAM argument);
tmpl::ActionRing* RingOf(const tmpl::FamilyDesc& family, ModuleRecord* module);
void SendAction(const tmpl::FamilyDesc& family, ModuleRecord* module, int code);
inline constexpr int kResetCounter = 13, kResetAlarm = 14, kWritePattern = 15;

// The four action rows under the family's names.
constexpr std::array<tmpl::ActionRow, 4> ActionRows(const char* resetCounter,
                                                    const char* resetAlarm, const char* setOut,
                                                    const char* resetOut) {
    return {{
        {13, resetCounter, 1330, kResetCounter, CounterUsed},
        {14, resetAlarm, 1331, kResetAlarm, AlarmLatched},
        {15, setOut, 1332, kWritePattern, AlarmOff, SetOutputs},
        {16, resetOut, 1333, kWritePattern, AlarmOff, ResetOutputs},
    }};
}

// The description every family starts from; each fills in its own data.
constexpr tmpl::FamilyDesc BaseFamily() {
    return tmpl::FamilyDesc{
        .restartNote = nullptr,
        .kind = tmpl::FamilyKind::Input,
        .channels = 5,
        .channelLimit = 5,
        .barButtons = 5,
        .modelNumber = 0,
        .acceptedModels = {},
        .noAnswer = tmpl::NoAnswer::Stop,
        .modelTexts = tmpl::kTextsBySign,
        .watchdog = tmpl::HostWatchdog::ArmedByFamily,
        .layout = tmpl::LayoutOf<Settings>(),
        .fieldTable = kFieldTable.data(),
        .runtimeSize = kRuntimeSize,
        .channelRuntimeSize = tmpl::kUnusedChannelRuntimeSize,
        .defaultChannelName = "Vin %d",
        .defaultUnit = nullptr,
        .channelDefaults = kChannels,
        .dialogName = nullptr,
        .hardwareControls = kHardwareControls,
        .helpId = 0,
        .channelBar = tmpl::ChannelBar::MaskPlain,
        .watchdogBits = 2,
        .watchdogButtonBrands = {BRAND_DEFAULT, BRAND_XX04, BRAND_XX03, BRAND_XX05, BRAND_XX06,
                                 BRAND_QARL},
        .menuCommand = 0,
        .nameId = 0,
        .iconBitmap = nullptr,
        .brands = {},
        .hooks = {.setDefaults = SetDefaults,
                  .afterLoad = AfterLoad,
                  .configure = Configure,
                  .addRequests = AddRequests,
                  .afterRequests = AfterRequests,
                  .outputRequest = OutputRequest,
                  .deliverReply = DeliverReply,
                  .dialogInit = DialogInit,
                  .dialogCommand = DialogCommand,
                  .showChannel = ShowChannel,
                  .dialogOk = DialogOk},
    };
}

} // namespace alarm_input
