// What the analog modules placed as one worksheet module per function share,
// shown for kr2027 and kr2085 against the simulated module: the master's
// dialog while an experiment runs, a hardware module of the wrong model, the
// input and counter readings of one period after a failed read, and an output
// change while its write waits for the reply.
#include "builds/families_5k.h"
#include "framework/channel_bar.h"
#include "host/library.h"
#include "platform/testing_ui.h"
#include "tests/families/function_module_fixture.h"
#include "vnxhost/host.h"

#include <string>
#include <vector>

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;

enum Function { kAnalogIn = 0, kDigitalOut = 1, kCounterIn = 2 };

struct Family {
    const char* name;
    void (*registration)();
    const char* className;
    const char* portDialog;
    int firstControl;           // the port dialog's "New Hardware Module"; the functions at + 3
    int model;                  // a model the family takes
    int wrongModel;             // a model the family refuses
    std::vector<int> analogOwn; // the analog input's own controls locked while running
};

const Family kFamilies[] = {
    {"Kr2027",
     [] { Kr2027_Register(); },
     "I5027_MODULE",
     "DLG_PORT_2027",
     1330,
     5027,
     5026,
     {1054}},
    {"Kr2085",
     [] { Kr2085_Register(); },
     "I5085_MODULE",
     "DLG_PORT_2085",
     1320,
     5085,
     5086,
     {1054, 1327, 1328}},
};

class FunctionModules : public FunctionModuleTest, public ::testing::WithParamInterface<Family> {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        Register(GetParam().registration);
    }
    // A new worksheet module of `function`: on a new hardware module, or on
    // the first master with room.
    vnxhost::ModuleInstance* Place(Function function, bool newHardware = false) {
        const Family& f = GetParam();
        return FunctionModuleTest::Place(f.className, f.portDialog,
                                         newHardware ? f.firstControl : 0,
                                         f.firstControl + 3 + function);
    }
};

// The port, the address, Test, the measurement settings and the analog
// input's own hardware settings are the user's until the experiment runs.
TEST_P(FunctionModules, TheMastersDialogLocksTheHardwareWhileAnExperimentRuns) {
    RegisterChannelBarClasses(LibraryInstance);
    analog = Place(kAnalogIn);
    std::vector<int> locked = {1050, 1051, 1052, 1042};
    locked.insert(locked.end(), GetParam().analogOwn.begin(), GetParam().analogOwn.end());
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        bExperimentIsRunning = running;
        ui::Script({step::Inspect([&](HWND d) {
                        for (int id : locked)
                            EXPECT_EQ(ui::Read(d, id).enabled, !running) << id;
                    }),
                    step::Cancel()});
        vnxhost::SendModuleMessage(analog, MODMSG_SETTINGS);
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    }
    bExperimentIsRunning = 0;
}

// The module answers with a model of another family: whichever instance
// starts first probes it, and the master's warning comes once; the others
// refuse their start without a word on the bus.
TEST_P(FunctionModules, AWrongModelIsProbedAndToldOnceForTheHardwareModule) {
    Simulated(GetParam().wrongModel);
    analog = Place(kAnalogIn);
    outputs = Place(kDigitalOut);
    input = Place(kCounterIn);
    OnCom1(analog);
    InEveryStartOrder([&](const auto& order) {
        vnxhost::ClearRecords();
        for (auto* m : order)
            EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 0) << m->record.name;
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), (Lines{"$012", "$01M"}));
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].caption, analog->record.name);
        EXPECT_EQ(vnxhost::Warnings()[0].text, "Wrong module type connected.");
    });
}

// The input toggles every second and the counter counts its rising edges,
// so a pair of readings tells its period. One counter read is refused: it is
// asked again, and every block pairs the input and the count of one period,
// stamped one period after it.
TEST_P(FunctionModules, AfterAFailedCounterReadTheInputAndTheCountStayInStep) {
    modsim::SimModule* s = Simulated(GetParam().model);
    sim().HoldModuleTime();
    sim().Edit([&] { s->inputSchedule = {{0, 1}, 1000.0}; });
    input = Place(kCounterIn, true);
    OnCom1(input);
    Use(input, 3);
    Start(input);
    constexpr int kPeriods = 5;
    for (int p = 0; p < kPeriods; ++p) {
        SCOPED_TRACE(p);
        if (p > 0)
            sim().AdvanceModuleTime(1000);
        vnxhost::SetExperimentTime(p);
        if (p == 1) {
            // The period's input read is answered; its counter read is refused twice.
            sim().InjectFault(1, 1, modsim::Fault::None, 1);
            sim().InjectFault(1, 1, modsim::Fault::Question, 2);
        }
        Period(p, {input});
    }
    EXPECT_EQ(SentStartingWith("@01RE").size(), kPeriods + 2u) << "the refused read and its resend";
    const auto& states = vnxhost::ReleasedBlocks(&input->connectors[0]);
    const auto& counts = vnxhost::ReleasedBlocks(&input->connectors[1]);
    ASSERT_EQ(states.size(), size_t{kPeriods});
    ASSERT_EQ(counts.size(), size_t{kPeriods});
    for (int p = 0; p < kPeriods; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(states[p].startTime, p + 1.0);
        EXPECT_EQ(counts[p].startTime, p + 1.0);
        EXPECT_EQ(states[p].samples.at(0), p % 2 ? 5.0f : 0.0f);
        EXPECT_EQ(counts[p].samples.at(0), static_cast<float>((p + 1) / 2));
    }
}

// Input 0 switches output 0 on; while that write waits for its reply, input
// 1 switches output 1 on too. The change is written after the reply, so the
// module ends at the outputs the inputs ask.
TEST_P(FunctionModules, AnOutputChangeWhileItsPairIsWrittenReachesTheModule) {
    modsim::SimModule* s = Simulated(GetParam().model);
    outputs = Place(kDigitalOut, true);
    OnCom1(outputs);
    Use(outputs, 3);
    Start(outputs);
    const auto levels = [&](double t, float first, float second) {
        vnxhost::SetExperimentTime(t);
        vnxhost::QueueInputBlock(&outputs->record, 0, {first});
        vnxhost::QueueInputBlock(&outputs->record, 1, {second});
    };
    const auto writes = [&] { return SentStartingWith("@01DO0"); };
    levels(0.5, 0.0f, 0.0f);
    ASSERT_TRUE(CycleUntil([&] { return writes().size() == 1; }));
    sim().WaitIdle();
    sim().HoldOutputAfter(1, 0);
    levels(1.5, 5.0f, 0.0f);
    ASSERT_TRUE(CycleUntil([&] { return writes().size() == 2; }));
    levels(2.5, 5.0f, 5.0f);
    for (int i = 0; i < 10; ++i)
        vnxhost::ProcessModule(outputs);
    sim().ResumeOutput(1);
    const auto lines = [&] {
        uint32_t out = 0;
        sim().Edit([&] { out = s->digitalOut; });
        return out;
    };
    EXPECT_TRUE(CycleUntil([&] { return lines() == 3u; }));
    sim().WaitIdle();
    EXPECT_EQ(writes(), (Lines{"@01DO00", "@01DO01", "@01DO03"}));
}

// A worksheet may number the outputs' inputs in any order: input 0, named
// line 2, switches output 1 on; input 1, named line 1, keeps output 0 off.
TEST_P(FunctionModules, EachInputDrivesTheOutputItsNumberNames) {
    modsim::SimModule* s = Simulated(GetParam().model);
    outputs = Place(kDigitalOut, true);
    OnCom1(outputs);
    Use(outputs, 3);
    SetInputChannelNumber(&outputs->record, 0, 2);
    SetInputChannelNumber(&outputs->record, 1, 1);
    Start(outputs);
    vnxhost::SetExperimentTime(0.5);
    vnxhost::QueueInputBlock(&outputs->record, 0, {5.0f});
    vnxhost::QueueInputBlock(&outputs->record, 1, {0.0f});
    const auto writes = [&] { return SentStartingWith("@01DO0"); };
    ASSERT_TRUE(CycleUntil([&] { return writes().size() == 1; }));
    sim().WaitIdle();
    EXPECT_EQ(writes(), Lines{"@01DO02"});
    sim().Edit([&] { EXPECT_EQ(s->digitalOut, 2u); });
}

INSTANTIATE_TEST_SUITE_P(Families, FunctionModules, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
