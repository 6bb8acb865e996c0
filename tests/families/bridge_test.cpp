// The bridge module placed as three worksheet modules (analog input with
// excitation, digital outputs, digital input and counter) against the
// simulated module: the start's lines under each Brand and in every order,
// the inputs read in the form the module's own selection asks, the
// excitation following its global variable, the output pairs, the
// reset-counter action and the analog input's dialog.
#include "builds/families_5k.h"
#include "framework/channel_bar.h"
#include "platform/testing_ui.h"
#include "tests/families/function_module_fixture.h"
#include "vnxhost/host.h"
#include "vnxhost/state.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;

#pragma pack(push, 1)
struct BridgeLink {
    BOOL IsMaster;
    int32_t Module_Type;
    int32_t Port_Mask;
    BOOL IsInput;
    int32_t MasterID;
    int32_t InputHardwareChannel;
    float Excitation;
    short ExcitationVariable;
    short gap;
    int32_t Range;
};
#pragma pack(pop)

class Bridge : public FunctionModuleTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        Register([] { Kr2085_Register(); }, BrandUnderTest());
    }
    virtual BrandCode BrandUnderTest() const { return BRAND_QARL; }
    const char* ClassName() const {
        return BrandUnderTest() == BRAND_XX03 ? "S5085_MODULE" : "I5085_MODULE";
    }

    static BridgeLink& LinkOf(vnxhost::ModuleInstance* m) {
        return *reinterpret_cast<BridgeLink*>(m->settings.data() + 1576);
    }
    // A new worksheet module: on a new hardware module, or on the function
    // the port dialog offers first of the first master with room.
    vnxhost::ModuleInstance* Place(bool newHardware = false) {
        return FunctionModuleTest::Place(ClassName(), "DLG_PORT_2085", newHardware ? 1320 : 0);
    }
    modsim::SimModule* Hardware(int address = 1) {
        modsim::SimModule* s = Simulated(5085, address);
        sim().Edit([&] {
            s->channels = 2;
            s->configReply = "050600"; // range +/- 2.5 V
            s->analog[0] = modsim::ValueSource::Constant(1.25 + address);
            s->analog[1] = modsim::ValueSource::Constant(-0.5 - address);
            s->digitalIn = 1;
        });
        return s;
    }
    // The three instances of one hardware module on COM1, address 1: the
    // analog input reading both inputs at 5 V excitation, four outputs, the
    // input and the counter.
    void PlaceAll() {
        analog = Place();
        outputs = Place();
        input = Place();
        OnCom1(analog);
        Use(analog, 3);
        LinkOf(analog).Excitation = 5.0f;
        Use(outputs, 0xF);
        Use(input, 3);
    }
    // The output instance's inputs at these levels (nullopt: no new block).
    void Levels(const std::vector<std::optional<float>>& levels) {
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i])
                vnxhost::QueueInputBlock(&outputs->record, static_cast<int>(i), {*levels[i]});
    }
    uint32_t DigitalOut(modsim::SimModule* s) {
        uint32_t lines = 0;
        sim().Edit([&] { lines = s->digitalOut; });
        return lines;
    }
    static LRESULT Execute(vnxhost::ModuleInstance* m, int action, WPARAM argument) {
        int32_t record[4] = {action};
        return vnxhost::SendModuleMessage(m, MODMSG_ACTION_EXECUTE, argument,
                                          reinterpret_cast<LPARAM>(record));
    }
};

// The module's set-up: probe and model, the range read back, the inputs
// measured, the excitation twice; then the counter cleared for its instance.
const std::vector<std::string> kSetUp = {"$012",        "$01M",        "$012", "$01332",
                                         "$017+05.000", "$017+05.000", "@01CE"};

class BridgeByBrand : public Bridge, public ::testing::WithParamInterface<BrandCode> {
  protected:
    BrandCode BrandUnderTest() const override { return GetParam(); }
};

// Whatever the order of the starts, the module is set up once, and every
// instance's values come and go through the master's cycle.
TEST_P(BridgeByBrand, EveryStartOrderSetsTheModuleUpOnceAndServesEveryInstance) {
    modsim::SimModule* s = Hardware();
    PlaceAll();
    EXPECT_TRUE(LinkOf(analog).IsMaster);
    EXPECT_EQ(LinkOf(outputs).MasterID, LinkOf(analog).MasterID);
    EXPECT_EQ(LinkOf(input).Module_Type, 2);
    InEveryStartOrder([&](const auto& order) {
        EXPECT_EQ(StartAll(order), kSetUp);
        EXPECT_TRUE(vnxhost::Warnings().empty());
        sim().Edit([&] { s->eventCount = 42; });
        Levels({5.0f, 0.0f, 0.0f, 5.0f});
        Period(0.0, {analog, input});
        EXPECT_FLOAT_EQ(LastSample(analog, 0), 2.25f);
        EXPECT_FLOAT_EQ(LastSample(analog, 1), -1.5f);
        EXPECT_FLOAT_EQ(LastSample(input, 0), 5.0f);
        EXPECT_FLOAT_EQ(LastSample(input, 1), 42.0f);
        EXPECT_TRUE(CycleUntil([&] { return DigitalOut(s) == 9u; })) << "outputs 0 and 3 on";
    });
}

INSTANTIATE_TEST_SUITE_P(Brands, BridgeByBrand, ::testing::Values(BRAND_XX03, BRAND_QARL),
                         [](const ::testing::TestParamInfo<BrandCode>& info) {
                             return std::string(info.param == BRAND_QARL ? "QARL" : "XX03");
                         });

// Each hardware module reads in the form its own inputs ask: one input alone
// without channel digit, both with theirs, whatever another module selected.
TEST_F(Bridge, EachModuleReadsInTheFormOfItsOwnInputs) {
    struct Case {
        int address;
        WORD inputs;
        const char* selection;
        Lines reads;
        std::vector<float> values;
    };
    const Case cases[] = {
        {1, 2, "$0131", {"#01"}, {-1.5f}},
        {2, 3, "$02332", {"#020", "#021"}, {3.25f, -2.5f}},
        {3, 1, "$0330", {"#03"}, {4.25f}},
    };
    std::vector<vnxhost::ModuleInstance*> modules;
    for (const Case& c : cases) {
        Hardware(c.address);
        vnxhost::ModuleInstance* m = Place(true);
        OnCom1(m, c.address);
        Use(m, c.inputs);
        modules.push_back(m);
    }
    for (size_t i = 0; i < modules.size(); ++i) {
        const Case& c = cases[i];
        char probe[8], model[8], excitation[16];
        std::snprintf(probe, sizeof probe, "$%02X2", c.address);
        std::snprintf(model, sizeof model, "$%02XM", c.address);
        std::snprintf(excitation, sizeof excitation, "$%02X7+00.000", c.address);
        EXPECT_EQ(Start(modules[i]),
                  (Lines{probe, model, probe, c.selection, excitation, excitation}));
    }
    Period(0.0, modules);
    for (size_t i = 0; i < modules.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.address);
        char head[4];
        std::snprintf(head, sizeof head, "#%02X", c.address);
        EXPECT_EQ(SentStartingWith(head), c.reads);
        for (size_t k = 0; k < c.values.size(); ++k)
            EXPECT_FLOAT_EQ(LastSample(modules[i], static_cast<int>(k)), c.values[k]);
    }
}

// With the master deleted, the output instance takes the hardware module
// over; an analog input created anew joins it as a slave, and its range,
// inputs and excitation still set the module up and its inputs are read.
TEST_F(Bridge, AnAnalogInputOnASlaveIsServedLikeOnTheMaster) {
    Hardware();
    PlaceAll();
    vnxhost::DeleteModule(analog);
    EXPECT_TRUE(LinkOf(outputs).IsMaster);
    analog = Place();
    EXPECT_EQ(LinkOf(analog).Module_Type, 0);
    EXPECT_FALSE(LinkOf(analog).IsMaster);
    Use(analog, 2);
    LinkOf(analog).Excitation = 2.5f;
    EXPECT_EQ(StartAll({input, outputs, analog}),
              (Lines{"$012", "$01M", "$012", "$0131", "$017+02.500", "$017+02.500", "@01CE"}));
    Period(0.0, {analog});
    EXPECT_FLOAT_EQ(LastSample(analog, 0), -1.5f);
    EXPECT_EQ(SentStartingWith("$017"), Lines{}) << "the excitation as the start left it";
}

// The excitation a global variable gives is applied at start, and again by
// the cycle only when the variable changed, limited to 0 to 10 V, until the
// module confirmed it.
TEST_F(Bridge, TheExcitationFollowsItsGlobalVariable) {
    Hardware();
    analog = Place();
    OnCom1(analog);
    Use(analog, 1);
    LinkOf(analog).ExcitationVariable = 7;
    vnxhost::SetGlobalVariable(7, 3.5);
    const Lines start = Start(analog);
    EXPECT_EQ(std::count(start.begin(), start.end(), "$017+03.500"), 2);
    const struct {
        double variable;
        Lines written;
    } steps[] = {{3.5, {}}, {12.0, {"$017+10.000"}}, {12.0, {}}, {-2.0, {"$017+00.000"}}};
    double t = 0.0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.variable);
        vnxhost::SetGlobalVariable(7, s.variable);
        sim().ClearLines();
        Period(t, {analog});
        Period(t + 1.5, {analog});
        t += 3.0;
        EXPECT_EQ(SentStartingWith("$017"), s.written);
    }
    // A write the module did not confirm goes again.
    vnxhost::SetGlobalVariable(7, 6.0);
    sim().ClearLines();
    sim().InjectFault(1, 1, modsim::Fault::Question, 2); // the write and its resend
    Period(t, {analog});
    Period(t + 1.5, {analog});
    EXPECT_EQ(SentStartingWith("$017"), Lines(3, "$017+06.000"));
}

// Each pair of outputs is written once after the start and then when it
// changed; an input without a new block keeps its output.
TEST_F(Bridge, OutputPairsAreWrittenWhenTheyChange) {
    modsim::SimModule* s = Hardware();
    analog = Place();
    outputs = Place();
    OnCom1(analog);
    Use(analog, 1);
    Use(outputs, 0xF);
    Start(analog);
    Start(outputs);
    const struct {
        std::vector<std::optional<float>> levels;
        Lines written;
        uint32_t lines;
    } steps[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, {"@01DO00", "@01DO10"}, 0x0},
        {{5.0f, 0.0f, 5.0f, 0.0f}, {"@01DO01", "@01DO11"}, 0x5},
        {{std::nullopt, std::nullopt, std::nullopt, 5.0f}, {"@01DO13"}, 0xD},
        {{5.0f, std::nullopt, std::nullopt, 5.0f}, {}, 0xD},
    };
    double t = 0.0;
    for (const auto& step : steps) {
        sim().ClearLines();
        Levels(step.levels);
        Period(t, {analog});
        Period(t + 1.5, {analog});
        t += 3.0;
        // The writes share the cycle with the reads: the second may still be
        // to come when the reads' blocks are in.
        EXPECT_TRUE(CycleUntil([&] { return DigitalOut(s) == step.lines; }));
        sim().WaitIdle();
        EXPECT_EQ(SentStartingWith("@01DO"), step.written);
    }
}

// The reset-counter action of the counter instance, a slave, is sent by the
// master's cycle; other instances and arguments above 1 are refused.
TEST_F(Bridge, TheResetCounterActionGoesThroughTheMaster) {
    Hardware();
    PlaceAll();
    StartAll({analog, outputs, input});
    EXPECT_EQ(Execute(analog, 13, 0), 0);
    EXPECT_EQ(Execute(input, 13, 2), 0);
    EXPECT_EQ(Execute(input, 13, 1), 1);
    Period(0.0, {analog, input});
    Period(1.5, {analog, input});
    EXPECT_EQ(SentStartingWith("@01CE"), Lines{"@01CE"});
}

// A reset-counter command under way when the experiment stops is told
// then, under the name of the module the user pressed it on (the counter's,
// though the master's cycle sent it): the next start clears the counter as
// the worksheet has it anyway. So is one pressed and not yet sent, once,
// though the three modules that share the master's ring each stop.
TEST_F(Bridge, AResetCounterUnderWayAtTheStopIsTold) {
    Hardware();
    PlaceAll();
    ASSERT_NE(std::string(input->record.name), analog->record.name);
    const std::vector<std::string> told{std::string(input->record.name) +
                                        ": Action \"KR2085_RESET_COUNTER\" not confirmed."};
    auto stopAll = [&] {
        for (auto* m : {analog, outputs, input})
            vnxhost::SendModuleMessage(m, MODMSG_STOP);
        std::vector<std::string> warnings;
        for (const vnxhost::Warning& w : vnxhost::Warnings())
            warnings.push_back(std::string(w.caption) + ": " + w.text);
        return warnings;
    };
    StartAll({analog, outputs, input});
    Period(0.0, {analog, input});
    sim().InjectFaultOn(1, 1, "@01CE", modsim::Fault::Silent, -1);
    sim().ClearLines();
    vnxhost::ClearRecords();
    EXPECT_EQ(Execute(input, 13, 1), 1);
    ASSERT_TRUE(CycleUntil([&] { return !SentStartingWith("@01CE").empty(); }));
    EXPECT_EQ(stopAll(), told);

    sim().ClearFaults(1);
    StartAll({analog, outputs, input});
    vnxhost::ClearRecords();
    EXPECT_EQ(Execute(input, 13, 1), 1);
    EXPECT_EQ(stopAll(), told);
}

// A reset-counter command that fails stops the experiment; the master's
// cycle then passes its turn, with no request begun after the stop.
TEST_F(Bridge, AFailedResetCounterThatStopsBeginsNothingMore) {
    Hardware();
    PlaceAll();
    reinterpret_cast<MeasureParams*>(analog->settings.data() + 432)->Error_Stop = 1;
    StartAll({analog, outputs, input});
    Period(0.0, {analog, input});
    sim().ClearLines();
    sim().InjectFaultOn(1, 1, "@01CE", modsim::Fault::Question, 2);
    vnxhost::ClearRecords();
    vnxhost::SetExperimentTime(1.0); // the reads are due
    EXPECT_EQ(Execute(input, 13, 1), 1);
    ASSERT_TRUE(CycleUntil([] { return vnxhost::StopExperimentCalls() > 0; }));
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"@01CE", "@01CE"}));
}

// The analog input's dialog: ranges with their units, the input radios, and
// the excitation typed as a number (limited to 0 to 10 V) or a variable.
TEST_F(Bridge, TheDialogKeepsTheExcitationAsNumberOrVariable) {
    RegisterChannelBarClasses(LibraryInstance);
    analog = Place();
    outputs = Place();
    const struct {
        const char* typed;
        float excitation;
        short variable;
        const char* shown;
    } cases[] = {
        {"7.25", 7.25f, 0, "7.250"},
        {"12.5", 10.0f, 0, "10.000"},
        {"-3", 0.0f, 0, "0.000"},
        {"V7", 0.0f, 7, "V7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        LinkOf(analog).Excitation = 0.0f;
        ui::Script({
            step::Inspect([](HWND d) {
                EXPECT_EQ(ui::Read(d, 1054).text, "+/- 2.5 V");
                EXPECT_EQ(ui::Read(d, 1305).text, "M1");
            }),
            step::Pick(1054, 6),
            step::Click(1328),
            step::Type(1326, c.typed),
            step::Focus(1054),
            step::Inspect([&](HWND d) { EXPECT_EQ(ui::Read(d, 1326).text, c.shown); }),
            step::OK(),
        });
        EXPECT_EQ(vnxhost::SendModuleMessage(analog, MODMSG_SETTINGS), 1);
        EXPECT_FLOAT_EQ(LinkOf(analog).Excitation, c.excitation);
        EXPECT_EQ(LinkOf(analog).ExcitationVariable, c.variable);
        EXPECT_EQ(LinkOf(analog).Range, 6);
        EXPECT_EQ(LinkOf(analog).InputHardwareChannel, 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(analog->settings.data() + 488), "mA");
        LinkOf(analog).Range = 5;
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    }
    // A slave's port and address lists stay empty; 1305 names its master.
    ui::Script({step::Inspect([](HWND d) {
                    EXPECT_EQ(ui::Read(d, 1305).text, "M1");
                    EXPECT_FALSE(ui::Read(d, 1050).enabled);
                    EXPECT_TRUE(ui::Read(d, 1051).items.empty());
                }),
                step::OK()});
    EXPECT_EQ(vnxhost::SendModuleMessage(outputs, MODMSG_SETTINGS), 1);
}

} // namespace
