// Outputs with due times of their own, counted from the module's start, on
// kr9010, a test-only analog input of three channels: a turn reads every
// output that is due and passes over the others.
#include "tests/families/frame_family_fixture.h"
#include "tests/support/test_family.h"

#include <algorithm>

// Checks outputs that each keep a due time of their own, measured on a clock that starts with the
// module's start; each process turn reads only the outputs that are due and leaves a trace for
// each one it passes over. The fixture starts a three-output kr9010 module at experiment time 100,
// with its own 2 s sample distance and constant simulated values. The tests then move the
// experiment time and the due times and watch the sent lines, the released blocks' start times and
// the trace count. kr9014 is kr9010 with a run-time record too small for due times, and it must be
// refused when it registers.
TMPL_DECLARE_ENTRY_POINTS(Kr9010);
TMPL_DECLARE_ENTRY_POINTS(Kr9014);

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();

constexpr tmpl::FamilyDesc DescribeKr9010() {
    tmpl::FamilyDesc family = testfamily::Base<9010>();
    family.kind = tmpl::FamilyKind::Input;
    family.channels = 3;
    family.noAnswer = tmpl::NoAnswer::Refuse;
    family.clock = tmpl::Clock::SinceStart;
    // Each output keeps its own due time, which the Due helper reaches through a reference.
    family.dueTimes = tmpl::DueTimes::PerChannel;
    // This text appears in the debug output once per output passed over, and PassOverTraces counts
    // it.
    family.passOverTrace = "NextChannel";
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    // The run-time size includes room for the per-output due times.
    family.runtimeSize = tmpl::kChannelDueRuntimeSize;
    family.defaultChannelName = "RTD %d";
    family.defaultUnit = "\xB0"
                         "C";
    return family;
}
constexpr tmpl::FamilyDesc kKr9010 = DescribeKr9010();

constexpr tmpl::FamilyDesc DescribeKr9014() {
    tmpl::FamilyDesc family = kKr9010;
    family.runtimeSize = tmpl::kBasicRuntimeSize; // too small for its due times
    family.menuCommand = 2998;
    family.brands = testfamily::kQarlOnly<9014>;
    return family;
}
constexpr tmpl::FamilyDesc kKr9014 = DescribeKr9014();

} // namespace

TMPL_ENTRY_POINTS(Kr9010, kKr9010)
TMPL_ENTRY_POINTS(Kr9014, kKr9014)

namespace {

class FrameDueTimes : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        Register([] { Kr9010_Register(); });
        // Set before Create and Start, so module time 0 falls at experiment time 100.
        vnxhost::SetExperimentTime(100.0); // the module's clock starts here
        m = Create(kKr9010, "I9010_MODULE", 3);
        tmpl::View(kKr9010, &m->record).Measure.Use_Global_Settings = 0;
        // With its own 2 s sample distance, each read moves an output's due time on by one block
        // duration, 2 s.
        tmpl::View(kKr9010, &m->record).Measure.Sample_Distance = 2.0;
        modsim::SimModule* s = Simulated(9010);
        sim().Edit([&] {
            for (int c = 0; c < 3; ++c)
                s->analog[c] = modsim::ValueSource::Constant(10.0 * (c + 1));
        });
        Start(m);
    }
    double& Due(int output) { return tmpl::DueTime(kKr9010, &m->record, output); }
    // These are the start times of the blocks released on output k, in module time.
    std::vector<double> BlockTimes(int k) {
        std::vector<double> times;
        for (const auto& b : vnxhost::ReleasedBlocks(&m->connectors[k]))
            times.push_back(b.startTime);
        return times;
    }
    static int PassOverTraces() {
        const std::string& output = plat::ui::DebugOutput();
        int count = 0;
        for (auto at = output.find("NextChannel"); at != std::string::npos;
             at = output.find("NextChannel", at + 1))
            ++count;
        return count;
    }
    vnxhost::ModuleInstance* m = nullptr;
};

TEST_F(FrameDueTimes, ATurnReadsEveryDueOutputAndPassesOverTheOthers) {
    ASSERT_TRUE(CycleUntil([&] { return BlockTimes(2).size() == 1; }));
    EXPECT_EQ(sentTexts(), (Lines{"#010", "#011", "#012"})) << "all due at the start";
    EXPECT_EQ(LastSample(m, 1), 20.0f);
    // The first read was at module time 0, and 0 + 2 = 2.
    EXPECT_EQ(Due(0), 2.0);
    EXPECT_EQ(Due(2), 2.0) << "each grows by one block duration, from the module's start";
    // After a full turn the current channel is back at output 0.
    EXPECT_EQ(tmpl::Runtime(&m->record).currentChannel, 0);

    EXPECT_EQ(PassOverTraces(), 0);
    sim().ClearLines();
    // At module time 2 (102 - 100), output 0 is due at 5 and is skipped, while outputs 1 and 2 are
    // due at 2.
    Due(0) = 5.0; // output 0 is not due at 2 s, outputs 1 and 2 are
    vnxhost::SetExperimentTime(102.0);
    ASSERT_TRUE(CycleUntil([&] { return BlockTimes(2).size() == 2; }));
    EXPECT_EQ(sentTexts(), (Lines{"#011", "#012"}));
    EXPECT_EQ(BlockTimes(1), (std::vector<double>{0.0, 2.0})) << "the output's own due time";
    EXPECT_EQ(BlockTimes(0).size(), 1u);
    // One trace, for output 0 being passed over.
    EXPECT_EQ(PassOverTraces(), 1);

    sim().ClearLines();
    plat::ui::ClearRecords();
    // At module time 3 no output is due: the due times are 5, 4 and 4.
    vnxhost::SetExperimentTime(103.0); // none due
    // The turn goes round all three outputs without reading any, answers 0 and ends back at output
    // 0.
    EXPECT_EQ(vnxhost::ProcessModule(m), 0) << "round the outputs and the turn passes";
    EXPECT_EQ(PassOverTraces(), 3);
    EXPECT_EQ(tmpl::Runtime(&m->record).currentChannel, 0);
    sim().WaitIdle();
    EXPECT_TRUE(sentTexts().empty());
}

TEST_F(FrameDueTimes, AnErrorPauseEndsWithTheOutputUnderWayDueAtOnce) {
    // This sets up an error pause on output 1 that lasts until experiment time 160, which is
    // module time 60.
    tmpl::BasicRuntime& rt = tmpl::Runtime(&m->record);
    rt.currentChannel = 1;
    rt.errorWait = 1;
    rt.waitUntil = 160.0;
    Due(0) = Due(1) = Due(2) = 4.0;
    vnxhost::SetExperimentTime(150.0);
    // At 150 the pause is still running, so nothing is read.
    EXPECT_EQ(vnxhost::ProcessModule(m), 0) << "pausing";
    vnxhost::SetExperimentTime(161.0);
    ASSERT_TRUE(CycleUntil([&] { return BlockTimes(2).size() == 1; }));
    // Output 1 was under way when the pause began, so it is read at once at module time 61.
    EXPECT_EQ(BlockTimes(1), (std::vector<double>{61.0})) << "due at the pause's end";
    // Output 2 jumps to 60 + 2 instead of working through the blocks from 4; 28 matches the 2 s
    // steps from 4 to 60.
    EXPECT_EQ(Due(2), 60.0 + 2.0)
        << "the others leave out the blocks they can no longer catch up with";
    EXPECT_EQ(Due(0), 4.0) << "its turn comes in the next pass";
    Lines notes; // each with the port it shows
    for (int i = 0; i < MonitorCount(); ++i)
        if (const MonitorEntry* e = MonitorEntryAt(i); e->direction == ' ')
            notes.push_back("COM" + std::to_string(e->com) + " " + e->text);
    EXPECT_EQ(notes, (Lines{"COM1 Restart 9010", "COM1 Skipped 28 samples"}));
}

TEST_F(FrameDueTimes, AFamilyWhoseRunTimeRecordIsTooSmallIsNotRegistered) {
    vnxhost::ClearRecords();
    // Registration answers 0, and no class is added for the family.
    EXPECT_EQ(Kr9014_Register(), 0);
    EXPECT_EQ(vnxhost::FindClass("I9014_MODULE"), nullptr);
    ASSERT_EQ(vnxhost::InternalErrors().size(), 1u);
    EXPECT_EQ(vnxhost::InternalErrors()[0].text, "Run-time record too small for the family");
}

} // namespace
