// The analog output families against simulated output modules: what a start
// sends per Brand and model (configuration and the modules' own watchdogs,
// safe values limited to the range), the worksheet value to the exact line
// sent, at and beyond the range and as NaN, a resend carrying the text its
// write began with, and the safe value a module takes when the keep-alive
// stops.
#include "tests/families/frame_family_fixture.h"

#include "builds/families_5k.h"
#include "framework/watchdog.h"
#include "host/utility.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// kr2083's record: per-channel fields after the sixteen addresses.
struct Kr2083Fields {
    int32_t* address;
    int32_t* range;
    int32_t* slew;
    BOOL* watchdogOn;
    int32_t* watchdogTime;
    float* safeValue;
    ComPortConfig* port;
    MeasureParams* measure;
};
// Each pointer aliases the module's live settings block, so writes through it change what the next
// start or pass reads. The per-channel arrays start 64 bytes apart (388, 452, 516, 580, 644, 708),
// which is sixteen 4-byte slots each. The port block follows at 772 and the measurement block at
// 808. The pointers are valid only while the instance exists.
Kr2083Fields Kr2083(vnxhost::ModuleInstance* m) {
    auto* b = static_cast<unsigned char*>(m->record.settings);
    return {reinterpret_cast<int32_t*>(b + 388),       reinterpret_cast<int32_t*>(b + 452),
            reinterpret_cast<int32_t*>(b + 516),       reinterpret_cast<BOOL*>(b + 580),
            reinterpret_cast<int32_t*>(b + 644),       reinterpret_cast<float*>(b + 708),
            reinterpret_cast<ComPortConfig*>(b + 772), reinterpret_cast<MeasureParams*>(b + 808)};
}

class AnalogOutputs : public FrameFamilyTest {
  protected:
    // The framework's watchdog state is queried per port through WatchdogInterval, not per module.
    // Resetting it before and after each test keeps a keep-alive armed by one test's start from
    // showing up in the next.
    void SetUp() override {
        FrameFamilyTest::SetUp();
        WatchdogReset();
    }
    void TearDown() override {
        // The base teardown runs first; the reset follows it.
        FrameFamilyTest::TearDown();
        WatchdogReset();
    }

    // A module of kr2083 under `brand` with one input per module in
    // `addresses`, on COM1, writing every second.
    vnxhost::ModuleInstance* Kr2083Module(BrandCode brand, std::initializer_list<int> addresses) {
        // Registration under `brand` decides which class name exists, so the name must be picked
        // from the same brand that was registered.
        Register([] { Kr2083_Register(); }, brand);
        const char* className = brand == BRAND_QARL   ? "I5083_O_MODULE"
                                : brand == BRAND_XX03 ? "S5083_O_MODULE"
                                : brand == BRAND_XX05 ? "O2083_MODULE"
                                                      : "KR2083_MODULE";
        // The counter gives every module created in a test its own name. The input count is the
        // number of addresses, one input per channel, and there are no outputs.
        vnxhost::ModuleShape shape{"M" + std::to_string(++created), "",
                                   static_cast<int>(addresses.size()), 0};
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &answer, &shape);
        // Creation must both return an instance and answer nonzero; the message names the class
        // that failed.
        EXPECT_TRUE(m && answer) << className;
        const Kr2083Fields f = Kr2083(m);
        int j = 0;
        // Addresses fill the channels in list order, so {1, 2} puts channel 0 on module 1 and
        // channel 1 on module 2.
        for (int address : addresses)
            f.address[j++] = address;
        *f.port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        // With the global settings off, the module uses its own Sample_Distance of 1.0. That
        // matches the one-second steps of experiment time the tests take.
        f.measure->Use_Global_Settings = 0;
        f.measure->Sample_Distance = 1.0;
        f.measure->Error_Stop = 0;
        return m;
    }
    // The default reply matches range 0 in the mapping used by the start test. That mapping makes
    // the module already report the type its range wants, so no configuration write appears.
    modsim::SimModule* Output(int address, int model, const char* config = "300600") {
        modsim::SimModule s;
        s.address = address;
        s.model = model;
        s.configReply = config;
        return sim().AddModule(1, s);
    }
    // Cycles until the module's pass at experiment time `t` is done.
    bool PassAt(vnxhost::ModuleInstance* m, double t) {
        // Experiment time is set first, so the pass that follows belongs to `t`. Cycling stops
        // once nextDue has moved beyond `t`, meaning that pass is complete. It returns false if
        // the host cycles give up first.
        vnxhost::SetExperimentTime(t);
        return CycleUntil([&] { return tmpl::Runtime(&m->record).nextDue > t; });
    }
    static std::vector<double> Received(const modsim::SimModule* s) {
        std::vector<double> values;
        // Values are rounded to three decimals so a float received as 0.2500001 compares as 0.25
        // (250.0001 rounds to 250, divided by 1000).
        for (const modsim::AnalogReceived& r : s->analogReceived)
            values.push_back(std::round(r.value * 1000) / 1000);
        return values;
    }
};

// A start of two kr2083 channels: the models their modules report and the
// watchdog settings, and what follows both modules' configuration.
struct WatchdogCase {
    const char* what;
    BrandCode brand;
    int models[2];
    bool on;
    int range;
    float safe;
    bool units53ms;
    // These lines are expected after both modules' configuration lines, in this order.
    std::vector<std::string> watchdog;
    bool armed; // the measurement block's Watchdog_On and the port's keep-alive
};
class Kr2083Start : public AnalogOutputs, public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(Kr2083Start, ConfiguresEachModuleAndSetsUpItsWatchdogByItsOwnModel) {
    const WatchdogCase& c = GetParam();
    vnxhost::ModuleInstance* m = Kr2083Module(c.brand, {1, 2});
    const Kr2083Fields f = Kr2083(m);
    for (int j = 0; j < 2; ++j) {
        f.range[j] = c.range;
        f.watchdogOn[j] = c.on;
        f.safeValue[j] = c.safe;
    }
    // The reply is picked from the range so each simulated module already reports the wanted type.
    // Range 0 gets "300600", range 1 "310600" and range 2 "320600", which keeps any configuration
    // write out of the expected lines.
    const char* config = c.range == 0 ? "300600" : c.range == 1 ? "310600" : "320600";
    modsim::SimModule* one = Output(1, c.models[0], config);
    modsim::SimModule* two = Output(2, c.models[1], config);
    // The same setting goes to both simulated modules, inside sim().Edit like the other changes to
    // simulated modules here.
    sim().Edit([&] { two->watchdog.units53ms = one->watchdog.units53ms = c.units53ms; });
    // Under XX03 and QARL each module's name query is followed by one more line before its
    // configuration is read again. Under the other brands it is not.
    const bool switches = c.brand == BRAND_XX03 || c.brand == BRAND_QARL;
    Lines expected = switches
                         ? Lines{"$012", "$01M", "~011", "$012", "$022", "$02M", "~021", "$022"}
                         : Lines{"$012", "$01M", "$012", "$022", "$02M", "$022"};
    expected.insert(expected.end(), c.watchdog.begin(), c.watchdog.end());
    // Start returns the lines sent during the start. Both modules' configuration comes first, then
    // the case's watchdog lines.
    EXPECT_EQ(Start(m), expected);
    EXPECT_EQ(f.measure->Watchdog_On, c.armed);
    // "Armed" is checked two ways: through the measurement block's flag and through a nonzero
    // keep-alive interval on port 1.
    EXPECT_EQ(WatchdogInterval(1) > 0, c.armed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Kr2083Start,
    ::testing::Values(
        WatchdogCase{"TwoOff",
                     BRAND_QARL,
                     {2083, 5083},
                     false,
                     0,
                     0,
                     false,
                     {"~012000000", "~023000"},
                     false},
        // Each module by its own model, a 1083 before a 2083.
        WatchdogCase{"EachItsOwn",
                     BRAND_XX03,
                     {1083, 2083},
                     true,
                     0,
                     10.0f,
                     false,
                     {"#01+10.000", "~015", "~01313C", "$02F", "~02213C7FF"},
                     true},
        WatchdogCase{"Units53AllBits",
                     BRAND_DEFAULT,
                     {2083, 2083},
                     true,
                     0,
                     20.0f,
                     true,
                     {"$01F", "~012171FFF", "$02F", "~022171FFF"},
                     true},
        // -1 mA is the lower limit, not about 19 mA.
        WatchdogCase{"BelowZero",
                     BRAND_DEFAULT,
                     {2083, 2083},
                     true,
                     0,
                     -1.0f,
                     false,
                     {"$01F", "~01213C000", "$02F", "~02213C000"},
                     true},
        WatchdogCase{"Below4mA",
                     BRAND_DEFAULT,
                     {2083, 2083},
                     true,
                     1,
                     2.0f,
                     false,
                     {"$01F", "~01213C333", "$02F", "~02213C333"},
                     true},
        WatchdogCase{"HalfOf10V",
                     BRAND_DEFAULT,
                     {2083, 2083},
                     true,
                     2,
                     5.0f,
                     false,
                     {"$01F", "~01213C7FF", "$02F", "~02213C7FF"},
                     true},
        // 12 V is 10 V, written unsigned under QARL.
        WatchdogCase{"OtherModelQarl",
                     BRAND_QARL,
                     {5083, 5083},
                     true,
                     2,
                     12.0f,
                     false,
                     {"#0110.000", "~015", "~01313C", "#0210.000", "~025", "~02313C"},
                     true},
        WatchdogCase{
            "OtherModelElsewhere", BRAND_XX05, {5083, 5083}, true, 2, 5.0f, false, {}, false}),
    [](const ::testing::TestParamInfo<WatchdogCase>& info) {
        // Each instantiated test is named by its case's `what`.
        return std::string(info.param.what);
    });

TEST_F(AnalogOutputs, Kr2083ConfiguresOnlyWhatTheModuleDoesNotReportAlready) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_DEFAULT, {1});
    Kr2083(m).slew[0] = 5;
    Kr2083(m).range[0] = 0;
    modsim::SimModule* s = Output(1, 2083, "300614");
    EXPECT_EQ(Start(m), (Lines{"$012", "$01M", "$012", "~012000000"}))
        << "type 30 and data format 14 are what the module has";
    // The module is stopped before its range changes and it is started again.
    vnxhost::SendModuleMessage(m, MODMSG_STOP);
    Kr2083(m).range[0] = 2;
    EXPECT_EQ(Start(m), (Lines{"$012", "$01M", "$012", "%0101320614", "~012000000"}))
        << "range 2 wants type 32";
    // The simulated module's reply now carries the written type, showing it took the "%" write.
    EXPECT_EQ(s->configReply, "320614");
}

TEST_F(AnalogOutputs, Kr2083WritesTheWorksheetValueWithinTheRangeAndKeepsItsValueForNaN) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_QARL, {1});
    // With range 2 the samples trace as follows. 5.0 goes out as 5.000 and 10.0 as 10.000. 12.5 is
    // clamped to 10.000 and -3.0 to 00.000. NaN repeats the last value sent, 00.000. 0.25 goes out
    // as 00.250.
    Kr2083(m).range[0] = 2; // 0-10 V
    modsim::SimModule* s = Output(1, 2083, "320600");
    Start(m);
    const float samples[] = {5.0f, 10.0f, 12.5f, -3.0f, kNaN, 0.25f};
    double t = 0;
    for (float sample : samples) {
        // Each block holds two values, and the written one is the block's last: {1.0, 5.0} sends
        // 5.000.
        vnxhost::QueueInputBlock(&m->record, 0, {1.0f, sample});
        ASSERT_TRUE(PassAt(m, t));
        t += 1.0;
    }
    // The simulator is drained before its received lines and values are compared.
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(),
              (Lines{"#0105.000", "#0110.000", "#0110.000", "#0100.000", "#0100.000", "#0100.250"}))
        << "beyond the range its limit; a NaN keeps the last value";
    EXPECT_EQ(Received(s), (std::vector<double>{5, 10, 10, 0, 0, 0.25}));
    EXPECT_EQ(vnxhost::Warnings().size(), 0u);
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
    // errorWait staying zero shows that no pass was treated as a failed exchange.
    EXPECT_EQ(tmpl::Runtime(&m->record).errorWait, 0) << "a NaN is no bus error";
}

// Before its input's first value each channel writes its safe value within
// its range: a 4-20 mA module gets no 0.000 it would refuse.
TEST_F(AnalogOutputs, Kr2083WritesTheSafeValueWithinTheRangeBeforeTheFirstValue) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_QARL, {1, 2});
    const Kr2083Fields f = Kr2083(m);
    // A safe value of 0.0 under 4-20 mA is raised to the range's lower limit, so pass 0 sends
    // 04.000.
    f.range[0] = 1; // 4-20 mA, safe value 0.0 as created
    f.range[1] = 2; // 0-10 V
    f.safeValue[1] = 7.5f;
    Output(1, 2083, "310600");
    Output(2, 2083, "320600");
    Start(m);
    // At pass 0 neither channel has had an input, so both write their limited safe values.
    ASSERT_TRUE(PassAt(m, 0));
    // Only channel 0 gets a value. At pass 1 channel 0 sends 12.500, while channel 1 still has
    // none and sends its safe value 07.500 again.
    vnxhost::QueueInputBlock(&m->record, 0, {12.5f});
    ASSERT_TRUE(PassAt(m, 1));
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"#0104.000", "#0207.500", "#0112.500", "#0207.500"}));
    EXPECT_EQ(vnxhost::Warnings().size(), 0u);
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
}

TEST_F(AnalogOutputs, Kr2083ResendsTheTextItsWriteBeganWith) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_QARL, {1});
    modsim::SimModule* s = Output(1, 2083);
    Start(m);
    vnxhost::QueueInputBlock(&m->record, 0, {3.0f});
    // The simulated module goes silent for the write that follows, so that write's reply is lost.
    sim().InjectFault(1, 1, modsim::Fault::Silent);
    vnxhost::SetExperimentTime(0);
    // A single process call only begins the write of 3.0 without cycling it to completion. The 7.0
    // queued next therefore arrives while that write is outstanding.
    vnxhost::ProcessModule(m); // the write begins
    vnxhost::QueueInputBlock(&m->record, 0, {7.0f});
    // The pass at 0 resends the write's original text, 03.000, rather than the newer sample.
    ASSERT_TRUE(PassAt(m, 0));
    ASSERT_TRUE(PassAt(m, 1));
    sim().WaitIdle();
    // The newer sample waits for the next write, which leaves once a fence
    // (the module's name query) has shown that the first write's lost reply
    // can come no more.
    EXPECT_EQ(sentTexts(), (Lines{"#0103.000", "#0103.000", "$01M", "#0107.000"}));
    // The simulated module records two values, 3 and 7.
    EXPECT_EQ(Received(s), (std::vector<double>{3, 7}));
}

TEST_F(AnalogOutputs, Kr2083ModuleTakesItsSafeValueWhenTheKeepAliveStops) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_DEFAULT, {1});
    const Kr2083Fields f = Kr2083(m);
    f.range[0] = 2;
    f.watchdogOn[0] = 1;
    f.watchdogTime[0] = 2;
    f.safeValue[0] = 2.5f;
    // The reply matches range 2, so the start writes no configuration.
    modsim::SimModule* s = Output(1, 2083, "320600");
    // The module clock is held, so only the explicit advances below move it toward a watchdog
    // trip.
    sim().HoldModuleTime();
    Start(m);
    vnxhost::QueueInputBlock(&m->record, 0, {8.0f});
    ASSERT_TRUE(PassAt(m, 0));
    // This advance comes before pass 1, whose turn then refreshes the module's watchdog.
    sim().AdvanceModuleTime(1500);
    ASSERT_TRUE(PassAt(m, 1)); // its turn sends the keep-alive
    sim().WaitIdle();
    sim().AdvanceModuleTime(1500);
    // Since the keep-alive, the module clock has moved by 1500 only. The module still holds just
    // the two values written by the passes.
    EXPECT_EQ(s->analogReceived.size(), 2u) << "kept alive: no trip";
    sim().AdvanceModuleTime(1000);
    // The third value appears only after the further advance of 1000. It must be the safe one, 2.5
    // within 0.01.
    ASSERT_EQ(s->analogReceived.size(), 3u);
    EXPECT_TRUE(s->analogReceived.back().safe);
    EXPECT_NEAR(s->analogReceived.back().value, 2.5, 0.01);
}

} // namespace

namespace {

// kr2061's record, by its documented offsets.
struct Kr2061Fields {
    int32_t* address;
    WORD* mask;
    BOOL* watchdogOn;
    int32_t* watchdogTime;
    float* safeValue;
    ComPortConfig* port;
    MeasureParams* measure;
    int32_t* range;
};
// Unlike kr2083, kr2061 has one address, one mask, one watchdog switch and one watchdog time for
// the whole module. The safe values are four floats from 116 to 131, ending just before the port
// block at 132. The range array starts at 496.
Kr2061Fields Kr2061(vnxhost::ModuleInstance* m) {
    auto* b = static_cast<unsigned char*>(m->record.settings);
    return {reinterpret_cast<int32_t*>(b + 100),       reinterpret_cast<WORD*>(b + 104),
            reinterpret_cast<BOOL*>(b + 108),          reinterpret_cast<int32_t*>(b + 112),
            reinterpret_cast<float*>(b + 116),         reinterpret_cast<ComPortConfig*>(b + 132),
            reinterpret_cast<MeasureParams*>(b + 168), reinterpret_cast<int32_t*>(b + 496)};
}

class Kr2061Outputs : public AnalogOutputs {
  protected:
    // A kr2061 module under `brand` with inputs on the hardware channels of
    // `mask`, at address 1 on COM1, every second.
    vnxhost::ModuleInstance* Kr2061Module(BrandCode brand, WORD mask) {
        // Registration by brand selects which of the four class names exists.
        Register([] { Kr2061_Register(); }, brand);
        const char* className = brand == BRAND_QARL   ? "I2061O_MODULE"
                                : brand == BRAND_XX03 ? "S2061O_MODULE"
                                : brand == BRAND_XX05 ? "O2061_MODULE"
                                                      : "KR2061_MODULE";
        // The input count is the number of set bits in the mask: 0x07 gives three inputs and 0x05
        // gives two.
        vnxhost::ModuleShape shape{"M" + std::to_string(++created), "", CountBits(mask), 0};
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &answer, &shape);
        EXPECT_TRUE(m && answer) << className;
        const Kr2061Fields f = Kr2061(m);
        *f.address = 1;
        *f.mask = mask;
        *f.port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        f.measure->Use_Global_Settings = 0;
        f.measure->Sample_Distance = 1.0;
        f.measure->Error_Stop = 0;
        return m;
    }
    // Cycles at `t` seconds after the start (at experiment time 0) until the
    // module's due time has moved past it.
    bool DueAt(vnxhost::ModuleInstance* m, double t) { return PassAt(m, t); }
};

struct Kr2061WatchdogCase {
    const char* what;
    BrandCode brand;
    bool on;
    // These lines are expected after the configuration read-back that ends "$012".
    std::vector<std::string> watchdog; // after the configuration read-back
};
class Kr2061Start : public Kr2061Outputs,
                    public ::testing::WithParamInterface<Kr2061WatchdogCase> {};

// Safe values 10.0, -10.0 and 12.5 (beyond the range) on channels 0 to 2,
// channel 3 not in use.
TEST_P(Kr2061Start, SetsUpTheModulesWatchdogByBrand) {
    const Kr2061WatchdogCase& c = GetParam();
    // Mask 0x07 puts inputs on channels 0 to 2. Under QARL, 12.5 goes out limited to +10.000 and
    // channel 3 gets +00.000 rather than its 3.0.
    vnxhost::ModuleInstance* m = Kr2061Module(c.brand, 0x07);
    const Kr2061Fields f = Kr2061(m);
    *f.watchdogOn = c.on;
    const float safe[] = {10.0f, -10.0f, 12.5f, 3.0f};
    for (int i = 0; i < 4; ++i)
        f.safeValue[i] = safe[i];
    Output(1, 2061, "330600");
    Lines expected = {"$012", "$01M", "$012"};
    expected.insert(expected.end(), c.watchdog.begin(), c.watchdog.end());
    EXPECT_EQ(Start(m), expected);
    // Every brand except XX05 sets the measurement block's Watchdog_On to follow the switch. XX05
    // leaves it off even when the switch is on.
    EXPECT_EQ(f.measure->Watchdog_On, c.on && c.brand != BRAND_XX05);
}

INSTANTIATE_TEST_SUITE_P(
    Brands, Kr2061Start,
    ::testing::Values(
        Kr2061WatchdogCase{"DefaultOn", BRAND_DEFAULT, true, {"$01F", "~01213CFFF001FFF800"}},
        Kr2061WatchdogCase{"DefaultOff", BRAND_DEFAULT, false, {"~012080800800800800"}},
        Kr2061WatchdogCase{"QarlOn",
                           BRAND_QARL,
                           true,
                           {"~011", "#010+10.000", "~0150", "#011-10.000", "~0151", "#012+10.000",
                            "~0152", "#013+00.000", "~0153", "~01313C"}},
        Kr2061WatchdogCase{"Xx03Off", BRAND_XX03, false, {"~011", "~013000"}},
        Kr2061WatchdogCase{"Xx05None", BRAND_XX05, true, {}}),
    [](const ::testing::TestParamInfo<Kr2061WatchdogCase>& info) {
        return std::string(info.param.what);
    });

TEST_F(Kr2061Outputs, WritesAChangedValueWithinTheRangeOnItsHardwareChannel) {
    // Mask 0x05 places input 0 on hardware channel 0 and input 1 on hardware channel 2.
    vnxhost::ModuleInstance* m = Kr2061Module(BRAND_DEFAULT, 0x05);
    Kr2061(m).range[0] = 2; // 0-10 V
    modsim::SimModule* s = Output(1, 2061, "320600");
    Start(m);
    // Kr2061 writes nothing before its first value; kr2083, by contrast, writes its safe values at
    // that point.
    TurnsAt(m, 0.0);
    EXPECT_EQ(sentTexts(), Lines{}) << "no value has come";
    struct Step {
        float input0, input1;
    };
    // The steps trace as follows. {0.0, NaN} sends 0.0 on channel 0 and nothing on channel 2.
    // {12.5, 4.0} sends 10.0 and 4.0. {12.5, NaN} sends nothing, because 10.0 is unchanged and NaN
    // is no number. {-1.0, 4.0} sends only 0.0, because 4.0 is unchanged.
    const Step steps[] = {{0.0f, kNaN}, {12.5f, 4.0f}, {12.5f, kNaN}, {-1.0f, 4.0f}};
    // Time starts at 1 because the pass at 0 already ran in TurnsAt.
    double t = 1;
    for (const Step& step : steps) {
        vnxhost::QueueInputBlock(&m->record, 0, {step.input0});
        vnxhost::QueueInputBlock(&m->record, 1, {step.input1});
        ASSERT_TRUE(DueAt(m, t));
        t += 1.0;
    }
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"#01A+00.000", "#01A+10.000", "#01C+04.000", "#01A+00.000"}))
        << "the first 0.0 goes out; input 1 on channel 2 waits for a number; 12.5 is 10.0 "
           "and not written again; -1.0 is 0.0";
    EXPECT_EQ(Received(s), (std::vector<double>{0, 10, 4, 0}));
    EXPECT_EQ(tmpl::Runtime(&m->record).errorWait, 0);
    EXPECT_EQ(vnxhost::Warnings().size(), 0u);
}

// The mask has no row: a loaded module has the mask its new shape got, and
// the channel numbers the worksheet keeps decide.
TEST_F(Kr2061Outputs, TheMaskIsRebuiltAtLoadFromTheInputsChannelNumbers) {
    struct Case {
        const char* what;
        std::array<int32_t, 2> numbers; // as loaded
        WORD mask;                      // as loaded
        WORD rebuilt;
        std::array<int32_t, 2> numbered;
    };
    // Channel numbers count from 1: {2, 4} rebuilds the mask as bits 1 and 3, which is 0x0A. A 0
    // or a repeated number falls back to the lowest channels, 0x03, and the inputs are renumbered
    // {1, 2}. With no numbers at all, the mask is kept only if its bit count equals the two
    // inputs; 0x01 becomes 0x03.
    const Case cases[] = {
        {"the mask counts other channels", {2, 4}, 0x03, 0x0A, {2, 4}},
        {"the mask does not count the inputs", {2, 4}, 0x01, 0x0A, {2, 4}},
        {"a number that names no channel: the lowest", {0, 3}, 0x01, 0x03, {1, 2}},
        {"one channel twice: the lowest", {2, 2}, 0x0F, 0x03, {1, 2}},
        {"no numbers: a mask that counts the inputs stays", {0, 0}, 0x05, 0x05, {0, 0}},
        {"no numbers and a mask that does not count them", {0, 0}, 0x01, 0x03, {0, 0}},
    };
    // One module serves every case. Each case overwrites the first two channel numbers and the
    // mask, then sends the load message again.
    vnxhost::ModuleInstance* m = Kr2061Module(BRAND_QARL, 0x05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memcpy(m->record.inputChannel, c.numbers.data(), sizeof c.numbers);
        *Kr2061(m).mask = c.mask;
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_LOADED), 1);
        EXPECT_EQ(*Kr2061(m).mask, c.rebuilt);
        std::array<int32_t, 2> numbered{};
        std::memcpy(numbered.data(), m->record.inputChannel, sizeof numbered);
        EXPECT_EQ(numbered, c.numbered);
    }
}

} // namespace

namespace {

// kr2036's record, by its documented offsets.
struct Kr2036Fields {
    WORD* mask;
    BOOL* watchdogOn;
    float* safeValue;
    ComPortConfig* port;
    MeasureParams* measure;
    int32_t* range;
    int32_t* slew;
};
// The safe values span sixteen floats from 404, ending at the port block at 468. Range and slew
// are per-channel arrays 64 bytes apart, at 1648 and 1712.
Kr2036Fields Kr2036(vnxhost::ModuleInstance* m) {
    auto* b = static_cast<unsigned char*>(m->record.settings);
    return {reinterpret_cast<WORD*>(b + 392),          reinterpret_cast<BOOL*>(b + 396),
            reinterpret_cast<float*>(b + 404),         reinterpret_cast<ComPortConfig*>(b + 468),
            reinterpret_cast<MeasureParams*>(b + 504), reinterpret_cast<int32_t*>(b + 1648),
            reinterpret_cast<int32_t*>(b + 1712)};
}

class Kr2036Outputs : public AnalogOutputs {
  protected:
    // Both channels in use, channel 0 on 0-10 V, channel 1 on 0-20 mA with
    // slew rate 12, at address 1 on COM1, every second.
    vnxhost::ModuleInstance* Kr2036Module() {
        // Only the QARL class is registered and created here.
        Register([] { Kr2036_Register(); }, BRAND_QARL);
        vnxhost::ModuleShape shape{"M" + std::to_string(++created), "", 2, 0};
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule("I2036O_MODULE", &answer, &shape);
        EXPECT_TRUE(m && answer);
        const Kr2036Fields f = Kr2036(m);
        *reinterpret_cast<int32_t*>(static_cast<unsigned char*>(m->record.settings) + 388) = 1;
        *f.port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        f.measure->Use_Global_Settings = 0;
        f.measure->Sample_Distance = 1.0;
        f.measure->Error_Stop = 0;
        f.range[0] = 2;
        f.range[1] = 0;
        f.slew[1] = 12;
        return m;
    }
};

TEST_F(Kr2036Outputs, StartSetsEachChannelsRangeAndItsSafeValueWithinIt) {
    vnxhost::ModuleInstance* m = Kr2036Module();
    const Kr2036Fields f = Kr2036(m);
    // Creation with two inputs has already set the mask to channels 0 and 1.
    EXPECT_EQ(*f.mask, 0x03);
    *f.watchdogOn = 1;
    f.safeValue[0] = 12.0f; // beyond 10 V
    f.safeValue[1] = -1.0f; // below 0 mA
    modsim::SimModule* s = Output(1, 5036);
    // The safe values are limited to each channel's range: 12.0 becomes 10.000 on 0-10 V and -1.0
    // becomes 00.000 on 0-20 mA.
    EXPECT_EQ(Start(m), (Lines{"$012", "$01M", "$0190", "$0191", "$01910C", "~011", "#01010.000",
                               "~0150", "#01100.000", "~0151", "~01313C"}))
        << "channel 0 already holds range 2 and no slew rate";
    EXPECT_EQ(Received(s), (std::vector<double>{10, 0}));
    EXPECT_EQ(f.measure->Watchdog_On, 1);
}

TEST_F(Kr2036Outputs, EachChannelWritesItsChangedValueWithinItsRange) {
    vnxhost::ModuleInstance* m = Kr2036Module();
    modsim::SimModule* s = Output(1, 5036);
    Start(m);
    struct Step {
        float input0, input1;
    };
    // The steps trace as follows. {5, NaN} sends 5.000 on channel 0 only. {12, 25} sends 10.000
    // and 20.000. {12, -3} sends only 00.000 on channel 1. {NaN, -3} sends nothing.
    const Step steps[] = {{5.0f, kNaN}, {12.0f, 25.0f}, {12.0f, -3.0f}, {kNaN, -3.0f}};
    double t = 0;
    for (const Step& step : steps) {
        vnxhost::QueueInputBlock(&m->record, 0, {step.input0});
        vnxhost::QueueInputBlock(&m->record, 1, {step.input1});
        vnxhost::SetExperimentTime(t);
        // Waiting also ends while channel 1 has still sent nothing, as in the first step where its
        // input is NaN. TurnsAt then finishes the pass at `t`.
        ASSERT_TRUE(CycleUntil([&] {
            return tmpl::Runtime(&m->record).nextDue > t ||
                   static_cast<tmpl::ChangeChannelRuntime*>(m->record.channelRuntime[1])->value ==
                       tmpl::kNothingSent;
        }));
        TurnsAt(m, t);
        t += 1.0;
    }
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"#01005.000", "#01010.000", "#01120.000", "#01100.000"}));
    EXPECT_EQ(Received(s), (std::vector<double>{5, 10, 20, 0}));
    EXPECT_EQ(tmpl::Runtime(&m->record).errorWait, 0);
}

} // namespace
