// The experiment cycle of the analog input families against simulated
// modules: channel mapping, block filling, due times, the turn, missing
// blocks and the error wait.
#include "tests/families/analog_bus_fixture.h"

#include <algorithm>
#include <set>

namespace {

class Process : public AnalogBusTest {
  protected:
    void SetUp() override {
        AnalogBusTest::SetUp();
        // The scheduler's time-out counts reads of the tick count: 1 ms each.
        plat::clock::UseTestClock(100000, 1);
    }
    // A started kr2019 on COM1 at `address` with channels 1 and 3, on the
    // host's time base of four samples 250 ms apart.
    HostModule& Started(int address = 1) {
        fGlobalMilliSecondsPerSample = 250;
        uiGlobalBlockSize = 4;
        HostModule& m = Module(kKr2019, 2, address);
        m.Mask() = 0x0A;
        m.Measure().Use_Global_Settings = 1;
        m.Send(MODMSG_LOADED); // channel numbers from the mask, as after a load
        for (int k = 0; k < 2; ++k)
            m.Send(MODMSG_TIMEBASE, k);
        return m;
    }
    static size_t Released(HostModule& m, int output) {
        return vnxhost::ReleasedBlocks(&m.connectors[output]).size();
    }
};

TEST_F(Process, ReadsTheMaskedChannelsIntoWholeBlocksOncePerBlockDuration) {
    HostModule& m = Started();
    modsim::SimModule* s = Simulated(1, 2019);
    sim().Edit([&] { s->analog[1] = modsim::ValueSource::Constant(1.5); });
    StartAll();
    ASSERT_TRUE(CycleUntil([&] { return Released(m, 1) == 1; }));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#011", "#013"}));
    const auto& block = vnxhost::ReleasedBlocks(&m.connectors[0])[0];
    EXPECT_EQ(block.startTime, 0.0);
    EXPECT_EQ(block.sampleDistance, 0.25);
    EXPECT_EQ(block.samples, (std::vector<float>(4, 1.5f))) << "one reading, repeated";
    EXPECT_EQ(vnxhost::ReleasedBlocks(&m.connectors[1])[0].samples, std::vector<float>(4, 0.0f));
    EXPECT_EQ(m.Runtime().nextDue, 1.0);

    vnxhost::SetExperimentTime(0.5);
    EXPECT_EQ(m.Process(), 0) << "not due: the turn passes at once";
    EXPECT_EQ(sentTexts().size(), 2u);

    vnxhost::SetExperimentTime(1.0);
    ASSERT_TRUE(CycleUntil([&] { return Released(m, 1) == 2; }));
    EXPECT_EQ(vnxhost::ReleasedBlocks(&m.connectors[1])[1].startTime, 1.0);
    EXPECT_EQ(m.Runtime().nextDue, 2.0);
}

TEST_F(Process, OnlyTheModuleAtTheCursorWorksAndPassesTheTurnAfterItsLastChannel) {
    HostModule& a = Started(1);
    HostModule& b = Started(2);
    Simulated(1, 2019);
    Simulated(2, 2019);
    StartAll();
    EXPECT_EQ(b.Process(), 0) << "not b's turn";
    ASSERT_TRUE(CycleUntil([&] { return Released(a, 1) == 1 && Released(b, 1) == 1; }));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#011", "#013", "#021", "#023"}));
}

TEST_F(Process, AMissingOutputBlockKeepsTheReplyForALaterCall) {
    HostModule& m = Started();
    Simulated(1, 2019);
    StartAll();
    vnxhost::WithholdOutputBlocks(true);
    ASSERT_TRUE(CycleUntil([&] { return ScanCurrentState(1) == SS_READY; }));
    EXPECT_EQ(m.Process(), 0);
    EXPECT_EQ(ScanCurrentState(1), SS_READY);
    EXPECT_EQ(ScanListCurrent(1), &m.record) << "the module keeps the turn";
    vnxhost::WithholdOutputBlocks(false);
    ASSERT_TRUE(CycleUntil([&] { return Released(m, 1) == 1; }));
    EXPECT_EQ(sentTexts().size(), 2u) << "the held reply was delivered, not asked again";
}

TEST_F(Process, ABusErrorPausesTheModuleThenItRestartsAndMeasuresAtOnce) {
    HostModule& m = Started();
    m.Measure().Error_Stop = 0;
    m.Measure().Error_Wait_Min = 1;
    Simulated(1, 2019);
    StartAll();
    vnxhost::SetExperimentTime(3.0);
    sim().InjectFault(1, 1, modsim::Fault::Silent, 2);
    ASSERT_TRUE(CycleUntil([&] { return m.Runtime().errorWait == 1; }));
    EXPECT_EQ(m.Runtime().waitUntil, 63.0);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#011", "#011"})) << "sent and resent";
    EXPECT_TRUE(vnxhost::Warnings().empty());

    vnxhost::SetExperimentTime(62.0);
    EXPECT_EQ(m.Process(), 0) << "pausing: the turn passes";
    EXPECT_EQ(sentTexts().size(), 2u);

    vnxhost::SetExperimentTime(63.5);
    ASSERT_TRUE(CycleUntil([&] { return Released(m, 1) == 1; }));
    auto notes = monitorNotes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "Restart 2019"), notes.end());
    EXPECT_EQ(vnxhost::ReleasedBlocks(&m.connectors[0])[0].startTime, 63.5)
        << "the next block is due at the restart";
    EXPECT_EQ(m.Runtime().errorWait, 0);
}

TEST_F(Process, ABusErrorStopsTheExperimentWhenTheModuleSaysSo) {
    HostModule& m = Started();
    Simulated(1, 2019);
    StartAll();
    sim().InjectFault(1, 1, modsim::Fault::Silent, 2);
    ASSERT_TRUE(CycleUntil([&] { return vnxhost::StopExperimentCalls() == 1; }));
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Test: Module on COM1 , address 1 doesn't reply.");
    EXPECT_EQ(m.Runtime().currentChannel, 0) << "the failed channel is asked again next time";
}

TEST_F(Process, AfterABusErrorTheModulePassesTheTurnBeforeItAsksAgain) {
    HostModule& dead = Started(1);
    HostModule& alive = Started(2);
    dead.Measure().Error_Stop = 0; // go on at once, no wait
    Simulated(1, 2019);
    Simulated(2, 2019);
    StartAll();
    sim().InjectFault(1, 1, modsim::Fault::Silent, 2);
    ASSERT_TRUE(CycleUntil([&] { return Released(alive, 1) == 1; }));
    // The given-up lines are settled by the silent module's own fence first.
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#011", "#011", "$01M", "#021", "#023"}))
        << "the other module measures before the failed channel is asked again";
    EXPECT_EQ(dead.Runtime().currentChannel, 0);
    EXPECT_EQ(dead.Runtime().errorWait, 0);
}

} // namespace

namespace {

TEST_F(Process, AnInputBlockWithoutSamplesIsNoNewValue) {
    ModuleRecord module{};
    module.inputCount = 2;
    vnxhost::QueueInputBlock(&module, 0, {});
    float value = -1;
    EXPECT_FALSE(tmpl::NewestInputSample(&module, 0, value));
    EXPECT_EQ(value, -1) << "nothing read from an empty block";
    vnxhost::QueueInputBlock(&module, 0, {7.0f});
    vnxhost::QueueInputBlock(&module, 0, {1.0f, 2.0f, 3.5f});
    EXPECT_TRUE(tmpl::NewestInputSample(&module, 0, value));
    EXPECT_EQ(value, 3.5f) << "the last sample of the newest block";
    EXPECT_FALSE(tmpl::NewestInputSample(&module, 0, value)) << "no block: no value";
    vnxhost::QueueInputBlock(&module, 2, {9.0f});
    EXPECT_FALSE(tmpl::NewestInputSample(&module, 2, value)) << "an input the module lacks";
    EXPECT_EQ(vnxhost::QueuedInputBlocks(&module, 0), 0u) << "every block went back";
}

} // namespace

namespace {

// A port whose modules answer late or not at all holds up only its own
// modules: a module on another port delivers every block, the faulty port's
// modules deliver again, stamped with the present, once the faults stop, and
// no late line ever lands on a channel.
TEST_F(Process, APortWithLateRepliesHoldsUpOnlyItsOwnModules) {
    ComPortConfig com2{2, 3, 8, 1, 0, 1, {}};
    ASSERT_EQ(PutPortConfig(&com2), 1);
    ASSERT_TRUE(sim().AddPort(2));
    sim().SetPacing(1, 0, 2);
    sim().SetPacing(2, 0, 2);
    Brand = BRAND_DEFAULT; // no pause between lines, which would move the test clock on
    BusyTimeOut = 200;
    fGlobalMilliSecondsPerSample = 100;
    uiGlobalBlockSize = 1;
    HostModule* hosts[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int address = 1 + 2 * i; // 01 on COM1, 03 on COM2
        HostModule& m = Module(kKr2019, 2, address);
        m.Port().Port_Number = 1 + i;
        m.Mask() = 0x03;
        m.Measure().Use_Global_Settings = 1;
        m.Measure().Error_Stop = 0;
        m.Send(MODMSG_LOADED);
        for (int k = 0; k < 2; ++k)
            m.Send(MODMSG_TIMEBASE, k);
        modsim::SimModule s;
        s.address = address;
        s.model = 2019;
        s.configReply = "080600";
        for (int c = 0; c < 2; ++c)
            s.analog[c] = modsim::ValueSource::Constant(address + c / 100.0f);
        sim().AddModule(1 + i, s);
        hosts[i] = &m;
    }
    StartAll();

    // COM1's module first answers nothing, then a few replies come after
    // their requests were given up and sent again. The test drives the clock
    // a millisecond a cycle, and the experiment time follows it.
    sim().InjectFault(1, 0x01, modsim::Fault::Silent, 6);
    sim().InjectFault(1, 0x01, modsim::Fault::Late, 4, 100);
    plat::clock::UseTestClock(100000, 0);
    constexpr double kEnd = 6.0;
    std::set<std::string> notes; // the monitor keeps only its newest lines
    for (double now = 0; now <= kEnd; now = (GetTickCount() - 100000) / 1000.0) {
        vnxhost::SetExperimentTime(now);
        for (auto& m : modules)
            m->Process();
        plat::clock::Advance(1);
        for (const std::string& n : monitorNotes())
            notes.insert(n.substr(0, n.find_first_of("0123456789", 4)));
    }

    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("COM" + std::to_string(i + 1) + " output " + std::to_string(k));
            const float value = 1 + 2 * i + k / 100.0f;
            std::vector<double> stamps;
            for (const auto& b : vnxhost::ReleasedBlocks(&hosts[i]->connectors[k])) {
                EXPECT_EQ(b.samples, std::vector<float>{value}) << "at " << b.startTime;
                stamps.push_back(b.startTime);
            }
            ASSERT_FALSE(stamps.empty());
            if (i == 1) {
                // Every block, none left out.
                for (size_t n = 0; n < stamps.size(); ++n)
                    EXPECT_NEAR(stamps[n], 0.1 * n, 1e-9);
                EXPECT_GE(stamps.back(), kEnd - 0.3);
            } else {
                EXPECT_GE(stamps.back(), kEnd - 2.2)
                    << "delivering again, lagging no more than it may";
            }
        }
    }
    EXPECT_TRUE(notes.count("COM1 silent for ")) << "a port that delivers nothing is told";
    EXPECT_FALSE(notes.count("COM2 silent for "));
    EXPECT_TRUE(notes.count("Skipped "));
}

} // namespace
