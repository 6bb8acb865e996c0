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
Kr2083Fields Kr2083(vnxhost::ModuleInstance* m) {
    auto* b = static_cast<unsigned char*>(m->record.settings);
    return {reinterpret_cast<int32_t*>(b + 388),       reinterpret_cast<int32_t*>(b + 452),
            reinterpret_cast<int32_t*>(b + 516),       reinterpret_cast<BOOL*>(b + 580),
            reinterpret_cast<int32_t*>(b + 644),       reinterpret_cast<float*>(b + 708),
            reinterpret_cast<ComPortConfig*>(b + 772), reinterpret_cast<MeasureParams*>(b + 808)};
}

class AnalogOutputs : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        WatchdogReset();
    }
    void TearDown() override {
        FrameFamilyTest::TearDown();
        WatchdogReset();
    }

    // A module of kr2083 under `brand` with one input per module in
    // `addresses`, on COM1, writing every second.
    vnxhost::ModuleInstance* Kr2083Module(BrandCode brand, std::initializer_list<int> addresses) {
        Register([] { Kr2083_Register(); }, brand);
        const char* className = brand == BRAND_QARL   ? "I5083_O_MODULE"
                                : brand == BRAND_XX03 ? "S5083_O_MODULE"
                                : brand == BRAND_XX05 ? "O2083_MODULE"
                                                      : "KR2083_MODULE";
        vnxhost::ModuleShape shape{"M" + std::to_string(++created), "",
                                   static_cast<int>(addresses.size()), 0};
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &answer, &shape);
        EXPECT_TRUE(m && answer) << className;
        const Kr2083Fields f = Kr2083(m);
        int j = 0;
        for (int address : addresses)
            f.address[j++] = address;
        *f.port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        f.measure->Use_Global_Settings = 0;
        f.measure->Sample_Distance = 1.0;
        f.measure->Error_Stop = 0;
        return m;
    }
    modsim::SimModule* Output(int address, int model, const char* config = "300600") {
        modsim::SimModule s;
        s.address = address;
        s.model = model;
        s.configReply = config;
        return sim().AddModule(1, s);
    }
    // Cycles until the module's pass at experiment time `t` is done.
    bool PassAt(vnxhost::ModuleInstance* m, double t) {
        vnxhost::SetExperimentTime(t);
        return CycleUntil([&] { return tmpl::Runtime(&m->record).nextDue > t; });
    }
    static std::vector<double> Received(const modsim::SimModule* s) {
        std::vector<double> values;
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
    const char* config = c.range == 0 ? "300600" : c.range == 1 ? "310600" : "320600";
    modsim::SimModule* one = Output(1, c.models[0], config);
    modsim::SimModule* two = Output(2, c.models[1], config);
    sim().Edit([&] { two->watchdog.units53ms = one->watchdog.units53ms = c.units53ms; });
    const bool switches = c.brand == BRAND_XX03 || c.brand == BRAND_QARL;
    Lines expected = switches
                         ? Lines{"$012", "$01M", "~011", "$012", "$022", "$02M", "~021", "$022"}
                         : Lines{"$012", "$01M", "$012", "$022", "$02M", "$022"};
    expected.insert(expected.end(), c.watchdog.begin(), c.watchdog.end());
    EXPECT_EQ(Start(m), expected);
    EXPECT_EQ(f.measure->Watchdog_On, c.armed);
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
        return std::string(info.param.what);
    });

TEST_F(AnalogOutputs, Kr2083ConfiguresOnlyWhatTheModuleDoesNotReportAlready) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_DEFAULT, {1});
    Kr2083(m).slew[0] = 5;
    Kr2083(m).range[0] = 0;
    modsim::SimModule* s = Output(1, 2083, "300614");
    EXPECT_EQ(Start(m), (Lines{"$012", "$01M", "$012", "~012000000"}))
        << "type 30 and data format 14 are what the module has";
    vnxhost::SendModuleMessage(m, MODMSG_STOP);
    Kr2083(m).range[0] = 2;
    EXPECT_EQ(Start(m), (Lines{"$012", "$01M", "$012", "%0101320614", "~012000000"}))
        << "range 2 wants type 32";
    EXPECT_EQ(s->configReply, "320614");
}

TEST_F(AnalogOutputs, Kr2083WritesTheWorksheetValueWithinTheRangeAndKeepsItsValueForNaN) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_QARL, {1});
    Kr2083(m).range[0] = 2; // 0-10 V
    modsim::SimModule* s = Output(1, 2083, "320600");
    Start(m);
    const float samples[] = {5.0f, 10.0f, 12.5f, -3.0f, kNaN, 0.25f};
    double t = 0;
    for (float sample : samples) {
        vnxhost::QueueInputBlock(&m->record, 0, {1.0f, sample});
        ASSERT_TRUE(PassAt(m, t));
        t += 1.0;
    }
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(),
              (Lines{"#0105.000", "#0110.000", "#0110.000", "#0100.000", "#0100.000", "#0100.250"}))
        << "beyond the range its limit; a NaN keeps the last value";
    EXPECT_EQ(Received(s), (std::vector<double>{5, 10, 10, 0, 0, 0.25}));
    EXPECT_EQ(vnxhost::Warnings().size(), 0u);
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
    EXPECT_EQ(tmpl::Runtime(&m->record).errorWait, 0) << "a NaN is no bus error";
}

TEST_F(AnalogOutputs, Kr2083ResendsTheTextItsWriteBeganWith) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_QARL, {1});
    modsim::SimModule* s = Output(1, 2083);
    Start(m);
    vnxhost::QueueInputBlock(&m->record, 0, {3.0f});
    sim().InjectFault(1, 1, modsim::Fault::Silent);
    vnxhost::SetExperimentTime(0);
    vnxhost::ProcessModule(m); // the write begins
    vnxhost::QueueInputBlock(&m->record, 0, {7.0f});
    ASSERT_TRUE(PassAt(m, 0));
    ASSERT_TRUE(PassAt(m, 1));
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"#0103.000", "#0103.000", "#0107.000"}))
        << "the newer sample waits for the next write";
    EXPECT_EQ(Received(s), (std::vector<double>{3, 7}));
}

TEST_F(AnalogOutputs, Kr2083ModuleTakesItsSafeValueWhenTheKeepAliveStops) {
    vnxhost::ModuleInstance* m = Kr2083Module(BRAND_DEFAULT, {1});
    const Kr2083Fields f = Kr2083(m);
    f.range[0] = 2;
    f.watchdogOn[0] = 1;
    f.watchdogTime[0] = 2;
    f.safeValue[0] = 2.5f;
    modsim::SimModule* s = Output(1, 2083, "320600");
    sim().HoldModuleTime();
    Start(m);
    vnxhost::QueueInputBlock(&m->record, 0, {8.0f});
    ASSERT_TRUE(PassAt(m, 0));
    sim().AdvanceModuleTime(1500);
    ASSERT_TRUE(PassAt(m, 1)); // its turn sends the keep-alive
    sim().WaitIdle();
    sim().AdvanceModuleTime(1500);
    EXPECT_EQ(s->analogReceived.size(), 2u) << "kept alive: no trip";
    sim().AdvanceModuleTime(1000);
    ASSERT_EQ(s->analogReceived.size(), 3u);
    EXPECT_TRUE(s->analogReceived.back().safe);
    EXPECT_NEAR(s->analogReceived.back().value, 2.5, 0.01);
}

} // namespace
