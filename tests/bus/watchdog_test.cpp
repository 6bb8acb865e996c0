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
