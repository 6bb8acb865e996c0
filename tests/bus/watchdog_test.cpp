// The per-port keep-alive "~**" against simulated modules.
#include "tests/bus/bus_fixture.h"

#include "framework/watchdog.h"
#include "host/measure_params.h"

namespace {

using bustest::BusTest;

MeasureParams watchdog(int seconds) {
    MeasureParams p{};
    p.Watchdog_On = TRUE;
    p.Watchdog_Time = seconds;
    return p;
}

class Watchdog : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        addPort(1);
        addPort(2);
        addPort(3);
        WatchdogReset();
    }
    // Ticks every port each half second of experiment time up to `until`;
    // the experiment times of the keep-alives sent, per port.
    std::map<int, std::vector<double>> run(double until) {
        std::map<int, std::vector<double>> sent;
        for (double t = 0.0; t <= until + 1e-9; t += 0.5) {
            vnxhost::SetExperimentTime(t);
            for (int com = 1; com <= 3; ++com) {
                int before = MonitorCount();
                WatchdogTick(com);
                if (MonitorCount() > before)
                    sent[com].push_back(t);
            }
        }
        return sent;
    }
};

TEST_F(Watchdog, TheShortestWatchdogOfAPortSetsItsInterval) {
    MeasureParams four = watchdog(4), ten = watchdog(10), six = watchdog(6);
    WatchdogInit(1, &ten);
    WatchdogInit(1, &four);
    WatchdogInit(2, &six);
    EXPECT_DOUBLE_EQ(WatchdogInterval(1), 2.0);
    EXPECT_DOUBLE_EQ(WatchdogInterval(2), 3.0);
    EXPECT_DOUBLE_EQ(WatchdogInterval(3), 0.0);
    auto sent = run(10.0);
    EXPECT_EQ(sent[1], (std::vector<double>{2, 4, 6, 8, 10}));
    EXPECT_EQ(sent[2], (std::vector<double>{3, 6, 9}));
    EXPECT_TRUE(sent[3].empty()); // no armed module: nothing on the port
    ASSERT_TRUE(sim().WaitForLines(8));
    int onOne = 0;
    for (const auto& l : sim().Lines()) {
        EXPECT_EQ(l.text, "~**");
        onOne += l.com == 1;
    }
    EXPECT_EQ(onOne, 5);
}

TEST_F(Watchdog, ABlockWithoutAUsableTimeCannotFloodThePort) {
    MeasureParams zero = watchdog(0);
    WatchdogInit(3, &zero);
    EXPECT_DOUBLE_EQ(WatchdogInterval(3), 1.0);
    auto sent = run(3.0);
    EXPECT_EQ(sent[3], (std::vector<double>{1, 2, 3}));
}

TEST_F(Watchdog, PortsOutsideTheTableAreIgnored) {
    MeasureParams four = watchdog(4);
    WatchdogInit(17, &four);
    WatchdogInit(0, &four);
    EXPECT_EQ(vnxhost::InternalErrors().size(), 2u);
    EXPECT_EQ(vnxhost::InternalErrors()[0].text, "Watchdog:# of com ports");
    WatchdogTick(17);
    WatchdogTick(-1);
    WatchdogReset();
    WatchdogInit(1, &four);
    WatchdogReset();
    EXPECT_TRUE(run(5.0).empty());
}

} // namespace

namespace {

class KeepAliveTiming : public Watchdog {
  protected:
    void SetUp() override {
        Watchdog::SetUp();
        lapsesBefore = WatchdogLapses(1);
    }
    // A read of module 01 on COM1 under way: its command written, its reply awaited.
    void ReadUnderWay() {
        ASSERT_EQ(ScanInit(), 1);
        const int handle = ScanAddReadAi(1, 1, 0, &value, FALSE);
        ASSERT_EQ(ScanBegin(handle, nullptr), 1);
        ASSERT_EQ(ScanStep(1), SS_BUSY);
    }
    // The port's keep-alive ticked at `time`; whether a "~**" left.
    bool TickAt(double time) {
        vnxhost::SetExperimentTime(time);
        const size_t before = Sent().size();
        WatchdogTick(1);
        WatchdogTickHeld(1);
        return Sent().size() > before;
    }
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string& entry : monitorLog())
            if (entry[0] == '+')
                sent.push_back(entry.substr(1));
        return sent;
    }
    float value = 0;
    unsigned lapsesBefore = 0;
};

// The keep-alive waits for a reply being read, which it would spoil, and
// goes out as soon as the reply is in.
TEST_F(KeepAliveTiming, AKeepAliveDueWhileAReplyIsReadLeavesOnceItIsIn) {
    modsim::SimModule* module = addModule(1, 1, 5019);
    sim().Edit([&] { module->analog[0] = modsim::ValueSource::Constant(1.5); });
    MeasureParams two = watchdog(2);
    WatchdogInit(1, &two);
    sim().HoldOutputAfter(1, 2); // the reply has begun
    ReadUnderWay();
    for (int i = 0; i < 2000 && !ReplyArriving(1); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(TickAt(1.0)) << "due, but the port reads a reply";
    sim().ResumeOutput(1);
    ASSERT_EQ(stepUntilSettled(), SS_READY);
    EXPECT_EQ(value, 1.5f) << "the reply came whole";
    WatchdogTickHeld(1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"#010", "~**"}));
    EXPECT_EQ(WatchdogLapses(1), lapsesBefore) << "in time";
}

// A reply awaited that is not arriving does not hold it back: the wait for
// a reply may be longer than the watchdog allows.
TEST_F(KeepAliveTiming, AKeepAliveLeavesWhenDueWhileAReplyIsAwaited) {
    addModule(1, 1, 5019);
    sim().InjectFault(1, 1, modsim::Fault::Silent, -1);
    MeasureParams two = watchdog(2);
    WatchdogInit(1, &two);
    ReadUnderWay();
    EXPECT_TRUE(TickAt(1.0));
    EXPECT_FALSE(TickAt(1.9)) << "the interval counts from then";
    EXPECT_EQ(ScanCurrentState(1), SS_BUSY);
    EXPECT_EQ(WatchdogLapses(1), lapsesBefore);
}

// While the port's device is away, the keep-alive is not tried at each call
// (the scheduler tries the port); it counts as failed once and leaves once
// the port is back.
TEST_F(KeepAliveTiming, WhileThePortIsAwayTheKeepAliveWaitsForIt) {
    addModule(1, 1, 5019);
    MeasureParams two = watchdog(2);
    WatchdogInit(1, &two);
    ASSERT_EQ(ScanInit(), 1);
    const int handle = ScanAddReadAi(1, 1, 0, &value, FALSE);
    sim().ClosePort(1);
    ASSERT_EQ(ScanBegin(handle, nullptr), 1);
    ASSERT_EQ(ScanStep(1), SS_BUSY);
    ASSERT_TRUE(ScanPortAway(1));
    MonitorClear();
    for (int call = 0; call < 100; ++call)
        EXPECT_FALSE(TickAt(1.0 + call * 0.005));
    EXPECT_TRUE(Sent().empty()) << "no write tried while away";
    EXPECT_EQ(WatchdogLapses(1), lapsesBefore + 1);
    ASSERT_TRUE(sim().ReopenPort(1));
    plat::clock::Advance(200);
    ScanStep(1);
    ASSERT_FALSE(ScanPortAway(1));
    EXPECT_TRUE(TickAt(1.6)) << "out once the port is back";
}

// A keep-alive later than the port's shortest watchdog time after the one
// before, or one that cannot leave, may have let a watchdog trip: counted
// once, and noted in the monitor with its port.
TEST_F(Watchdog, ALateOrFailedKeepAliveIsALapseOfItsPort) {
    struct Case {
        const char* what;
        int com; // COM4 is not open: nothing leaves there
        std::vector<double> ticks;
        unsigned lapses;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"on time", 1, {1.0, 2.0, 3.9}, 0, {}},
        {"late", 2, {1.0, 3.0, 4.0}, 1, {"COM2 Keep-alive late"}},
        {"failed, tried again", 4, {1.0, 1.5, 4.0}, 1, {"COM4 Keep-alive failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchdogReset();
        MonitorClear();
        MeasureParams two = watchdog(2);
        WatchdogInit(c.com, &two);
        const unsigned before = WatchdogLapses(c.com);
        for (double t : c.ticks) {
            vnxhost::SetExperimentTime(t);
            WatchdogTick(c.com);
        }
        EXPECT_EQ(WatchdogLapses(c.com) - before, c.lapses);
        std::vector<std::string> notes; // each with the port it shows
        for (int i = 0; i < MonitorCount(); ++i)
            if (const MonitorEntry* e = MonitorEntryAt(i); e->direction == ' ')
                notes.push_back("COM" + std::to_string(e->com) + " " + e->text);
        EXPECT_EQ(notes, c.notes);
    }
}

} // namespace
