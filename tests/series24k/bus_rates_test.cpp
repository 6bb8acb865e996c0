// Replies read to their end at every rate a port can have: the 24K build's
// port table goes up to 115200 baud. An all-channel read brings 57
// characters, which take longer on the wire at 1200 baud than a short busy
// time-out lasts.
#include "tests/bus/bus_fixture.h"

#include <cstring>
#include <string>

namespace {

using bustest::BusTest;

struct Rate {
    int index;
    int baud;
};
constexpr Rate kRates[] = {{0, 1200}, {1, 2400}, {3, 9600}, {6, 115200}};
constexpr int kBusyTimeOuts[] = {100, 300, 1500};
constexpr float kFirst = 1.25f; // module 01, channel 0
constexpr float kSecond = 2.5f; // module 02, channel 0

class LongLines : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_TRUE(sim().AddPort(1));
        first = addModule(1, 0x01, 5019);
        second = addModule(1, 0x02, 5019);
        sim().Edit([&] {
            first->analog[0] = modsim::ValueSource::Constant(kFirst);
            second->analog[0] = modsim::ValueSource::Constant(kSecond);
        });
        std::strcpy(record.name, "KR2019-00");
    }

    // A new experiment on COM1 at the rate, its modules answering after
    // `turnaroundMs`.
    void start(const Rate& rate, int busyTimeOut, double turnaroundMs) {
        ScanExit();
        sim().WaitIdle();
        ForgetOwedLines(); // each case from a quiet port
        CloseCom(1);
        ComPortConfig c{1, rate.index, 8, 1, 0, 1, {}};
        ASSERT_EQ(PutPortConfig(&c), 1);
        ASSERT_EQ(OpenCom(1, "test"), 1);
        sim().SetPacing(1, rate.baud, turnaroundMs);
        sim().ClearFaults(1);
        sim().ClearLines();
        BusyTimeOut = busyTimeOut;
        ASSERT_EQ(ScanInit(), 1);
    }

    static double charMs(const Rate& rate) { return 10000.0 / rate.baud; }

    modsim::SimModule* first = nullptr;
    modsim::SimModule* second = nullptr;
    ModuleRecord record{};
};

// Whether the line begins at once or just before the busy time-out is over
// (the module answers within it of hearing the command), it is read to its
// end with one send: the module replies in time.
TEST_F(LongLines, AnAllChannelReplyIsReadToItsEndAtEveryRateAndTimeOut) {
    for (const Rate& rate : kRates)
        for (int busyTimeOut : kBusyTimeOuts)
            for (bool late : {false, true}) {
                SCOPED_TRACE(std::to_string(rate.baud) + " baud, busy time-out " +
                             std::to_string(busyTimeOut) + (late ? ", begun late" : ", at once"));
                const double turnaround = late ? busyTimeOut - charMs(rate) - 3 : 2;
                start(rate, busyTimeOut, turnaround);
                float value = 0;
                const int read = ScanAddReadAi(1, 0x01, -1, &value, FALSE);
                ASSERT_EQ(ScanBegin(read, &record), 1);
                EXPECT_EQ(stepUntilSettled(), SS_READY) << ScanErrorText(1);
                EXPECT_FLOAT_EQ(value, kFirst);
                EXPECT_EQ(sentTexts(), std::vector<std::string>{"#01"});
                ScanRelease(1);
            }
}

// A neighbour's long line that comes late holds up a healthy module's read
// only until it ends: the read then leaves and brings its own value.
TEST_F(LongLines, ARequestWaitsForTheEndOfANeighboursLongLateLine) {
    for (const Rate& rate : {kRates[0], kRates[2]}) {
        SCOPED_TRACE(std::to_string(rate.baud) + " baud");
        start(rate, 100, 2);
        float firstValue = 0, secondValue = 0;
        const int late = ScanAddReadAi(1, 0x01, -1, &firstValue, FALSE);
        const int healthy = ScanAddReadAi(1, 0x02, 0, &secondValue, FALSE);
        // Its line begins after both attempts of its request are given up.
        sim().InjectFault(1, 0x01, modsim::Fault::Unordered, 1,
                          static_cast<int>(2 * (100 + 5 * charMs(rate))));
        ASSERT_EQ(ScanBegin(late, &record), 1);
        stepUntilSettled();
        ScanRelease(1);
        sim().ClearLines();
        ASSERT_EQ(ScanBegin(healthy, &record), 1);
        EXPECT_EQ(stepUntilSettled(), SS_READY) << ScanErrorText(1);
        EXPECT_FLOAT_EQ(secondValue, kSecond);
        EXPECT_EQ(sentTexts().back(), "#020");
        ScanRelease(1);
    }
}

} // namespace
