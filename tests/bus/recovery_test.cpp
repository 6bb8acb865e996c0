// Recovery of the bus after every fault a module or the line can bring: the
// faulted request ends as it must, no value ever lands on another channel,
// and the port serves the next requests with their own replies.
#include "tests/bus/bus_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using bustest::BusTest;
using modsim::Fault;

// Every channel read here has a value of its own, so a reply taken for the
// wrong request shows as a wrong value.
constexpr float kFaulted = 1.25f;  // COM1, address 01, channel 0
constexpr float kNeighbour = 5.0f; // COM1, address 02, channel 1
constexpr float kOtherPort = 7.5f; // COM2, address 04, channel 0

class Recovery : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        addPort(1);
        addPort(2);
        // Lines leave at once after a turnaround.
        sim().SetPacing(1, 0, 2);
        sim().SetPacing(2, 0, 2);
        faulted = addModule(1, 0x01, 5017);
        neighbour = addModule(1, 0x02, 5017);
        other = addModule(2, 0x04, 5017);
        sim().Edit([&] {
            faulted->analog[0] = modsim::ValueSource::Constant(kFaulted);
            neighbour->analog[1] = modsim::ValueSource::Constant(kNeighbour);
            other->analog[0] = modsim::ValueSource::Constant(kOtherPort);
        });
        std::strcpy(record.name, "KR2019-00");
        BusyTimeOut = 1500; // the Brand's default
        ASSERT_EQ(ScanInit(), 1);
    }

    // Runs a request to its end, the test clock moved 1 ms between steps (a
    // step's own looks at it move it a little more).
    ScanState run(int handle, const std::function<void()>& afterFirstStep = nullptr) {
        EXPECT_EQ(ScanBegin(handle, &record), 1);
        const int com = ScanRequestAt(handle)->com;
        ScanState s = ScanStep(com);
        if (afterFirstStep)
            afterFirstStep();
        for (int steps = 0; s == SS_BUSY && steps < 20000; ++steps) {
            plat::clock::Advance(1);
            s = ScanStep(com);
        }
        return s;
    }

    // Channels 0 to 2 of the faulted module read `values`; a request each.
    void readsOfThree(const float (&values)[3], float (&read)[3], int (&handles)[3]) {
        sim().Edit([&] {
            for (int c = 0; c < 3; ++c)
                faulted->analog[c] = modsim::ValueSource::Constant(values[c]);
        });
        for (int c = 0; c < 3; ++c)
            handles[c] = ScanAddReadAi(1, 0x01, c, &read[c], FALSE);
    }

    // Reads the three channels in turn, `count` reads; a read that is ready
    // brings its own channel's value. Returns how many were ready.
    int readInTurn(const float (&values)[3], float (&read)[3], const int (&handles)[3], int count) {
        int ready = 0;
        for (int i = 0; i < count; ++i) {
            const int c = i % 3;
            read[c] = 0;
            if (run(handles[c]) == SS_READY) {
                ++ready;
                EXPECT_FLOAT_EQ(read[c], values[c]) << "read " << i;
            }
            ScanRelease(1);
        }
        return ready;
    }

    modsim::SimModule* faulted = nullptr;
    modsim::SimModule* neighbour = nullptr;
    modsim::SimModule* other = nullptr;
    ModuleRecord record{};
};

TEST_F(Recovery, EveryFaultIsFollowedByTheRightValuesOnEveryChannel) {
    const std::string noReply = "KR2019-00: Module on COM1 , address 1 doesn't reply.";
    const std::string wrongReply = "KR2019-00: Communication problem. Module on COM1, address 1.";
    const std::string badChecksum = "KR2019-00: Check sum error. Module on COM1 , address 1.";
    struct Case {
        const char* what;
        Fault fault;
        int count;
        int lateMs;
        bool checksum;
        // What the faulted request may end with, and its error text ("" when ready).
        std::vector<ScanState> ends;
        std::string error;
        // The next request on the port gets its reply at once; otherwise the
        // port may need a few requests until the line is quiet again.
        bool nextAtOnce;
        std::function<void(modsim::Simulator&)> duringFault;
        std::function<void(modsim::Simulator&)> duringNext;
    } cases[] = {
        {"no reply, once", Fault::Silent, 1, 0, false, {SS_READY}, "", true, {}, {}},
        {"no reply, twice", Fault::Silent, 2, 0, false, {SS_ERROR}, noReply, true, {}, {}},
        {"'?', once", Fault::Question, 1, 0, false, {SS_READY}, "", true, {}, {}},
        {"'?', twice", Fault::Question, 2, 0, false, {SS_ERROR}, wrongReply, true, {}, {}},
        {"wrong checksum", Fault::WrongChecksum, 1, 0, true, {SS_ERROR}, badChecksum, true, {}, {}},
        {"split reply", Fault::Split, 1, 0, false, {SS_READY}, "", true, {}, {}},
        {"overlong reply", Fault::Overlong, 1, 0, false, {SS_READY}, "", true, {}, {}},
        {"garbage", Fault::Garbage, 1, 0, false, {SS_READY}, "", true, {}, {}},
        {"truncated reply", Fault::Truncated, 1, 0, false, {SS_READY}, "", true, {}, {}},
        {"late within the time-out", Fault::Late, 1, 100, false, {SS_READY}, "", true, {}, {}},
        {"late after one time-out",
         Fault::Late,
         1,
         2000,
         false,
         {SS_READY, SS_ERROR},
         "",
         false,
         {},
         {}},
        // Both sends late: the second's line comes behind the first's, after
        // the request gave up, yet within the longest reply time of the line
        // falling free (no line comes later than that).
        {"late after the request gave up",
         Fault::Late,
         2,
         1900,
         false,
         {SS_READY},
         "",
         false,
         {},
         {}},
        {"noise burst", Fault::NoiseBurst, 1, 0, false, {SS_READY, SS_ERROR}, "", false, {}, {}},
        {"a late line inside the next request",
         Fault::Silent,
         2,
         0,
         false,
         {SS_ERROR},
         noReply,
         false,
         nullptr,
         [](modsim::Simulator& sim) { sim.SendUnasked(1, ">+01.250\r"); }},
        {"two seconds of noise",
         Fault::Silent,
         2,
         0,
         false,
         {SS_ERROR, SS_READY},
         "",
         false,
         [](modsim::Simulator& sim) { sim.SendUnasked(1, modsim::Noise(1920, 3), 2000); },
         {}},
        {"port closed and opened again",
         Fault::ClosePort,
         1,
         0,
         false,
         {SS_READY},
         "",
         true,
         [](modsim::Simulator& sim) {
             // The library's device is hung up; the module is back on a fresh one.
             sim.WaitIdle();
             COMSTAT st{};
             EXPECT_NE(SerialGetStatus(ComHandle(1), &st) & CE_IOE, 0u);
             ASSERT_TRUE(sim.ReopenPort(1));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReOpenComOnError = c.fault == Fault::ClosePort;
        sim().Edit([&] { faulted->checksum = c.checksum; });
        float value = 0, next = 0, elsewhere = 0;
        const int faultedRead = ScanAddReadAi(1, 0x01, 0, &value, c.checksum);
        const int nextRead = ScanAddReadAi(1, 0x02, 1, &next, FALSE);
        const int otherRead = ScanAddReadAi(2, 0x04, 0, &elsewhere, FALSE);

        sim().InjectFault(1, 0x01, c.fault, c.count, c.lateMs);
        ScanState end = run(faultedRead, c.duringFault ? [&] { c.duringFault(sim()); }
                                                       : std::function<void()>());
        EXPECT_NE(std::find(c.ends.begin(), c.ends.end(), end), c.ends.end())
            << end << ": " << ScanErrorText(1);
        if (end == SS_READY) {
            EXPECT_FLOAT_EQ(value, kFaulted);
        } else if (!c.error.empty()) {
            EXPECT_EQ(ScanErrorText(1), c.error);
        }
        ScanRelease(1);

        // Round after round until each request got its own value: never another's.
        bool allReady = false;
        for (int round = 0; round < 8 && !allReady; ++round) {
            struct Read {
                int handle;
                float* data;
                float expected;
            } reads[] = {{nextRead, &next, kNeighbour},
                         {otherRead, &elsewhere, kOtherPort},
                         {faultedRead, &value, kFaulted}};
            allReady = true;
            for (const Read& r : reads) {
                *r.data = 0;
                std::function<void()> hook;
                if (round == 0 && r.handle == nextRead && c.duringNext)
                    hook = [&] { c.duringNext(sim()); };
                ScanState s = run(r.handle, hook);
                if (s == SS_READY) {
                    EXPECT_FLOAT_EQ(*r.data, r.expected) << "round " << round;
                } else {
                    allReady = false;
                }
                const int com = ScanRequestAt(r.handle)->com;
                if (round == 0 && r.handle == nextRead && c.nextAtOnce) {
                    EXPECT_EQ(s, SS_READY) << ScanErrorText(com);
                }
                ScanRelease(com);
            }
        }
        EXPECT_TRUE(allReady);
        sim().WaitIdle(5000);
        sim().Edit([&] { faulted->checksum = false; });
        // The port quiet for longer than any reply takes: the next case
        // begins with nothing owed.
        plat::clock::Advance(ReplyReader::kLongestReplyMs + 2 * ReplySettleMs(1));
        for (int com : {1, 2})
            PortReadyFor(com, "", false, plat::clock::Now());
    }
}

// A line given up on may come in the middle of the port's next request: it is
// never taken for that request's reply, whether the request goes to the same
// module (which answers in order: the first line is the late one) or to
// another (whose reply may come before or after it).
TEST_F(Recovery, ALineGivenUpOnNeverAnswersTheNextRequest) {
    constexpr float kSecond = 2.5f; // COM1, address 01, channel 1
    sim().Edit([&] { faulted->analog[1] = modsim::ValueSource::Constant(kSecond); });
    float value = 0, same = 0, other = 0;
    const int faultedRead = ScanAddReadAi(1, 0x01, 0, &value, FALSE);
    struct Case {
        const char* what;
        int handle;
        float* data;
        float expected;
    } cases[] = {
        {"the same module", ScanAddReadAi(1, 0x01, 1, &same, FALSE), &same, kSecond},
        {"another module", ScanAddReadAi(1, 0x02, 1, &other, FALSE), &other, kNeighbour},
    };
    // A module's reply comes a little after the late line.
    sim().SetPacing(1, 0, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim().InjectFault(1, 0x01, Fault::Silent, 2);
        ASSERT_EQ(run(faultedRead), SS_ERROR);
        ScanRelease(1);
        *c.data = 0;
        EXPECT_EQ(run(c.handle, [&] { sim().SendUnasked(1, ">+01.250\r"); }), SS_READY)
            << ScanErrorText(1);
        EXPECT_FLOAT_EQ(*c.data, c.expected);
        ScanRelease(1);
        sim().WaitIdle(5000);
    }
}

} // namespace

namespace {

// A module that answers every command in order, a fixed time after it, later
// than the busy time-out: each channel gets its own value or none, never
// another channel's.
TEST_F(Recovery, AModuleAlwaysLateNeverPutsAValueOnAnotherChannel) {
    Brand = BRAND_XX04;
    BusyTimeOut = 0; // the Brand's 100 ms
    ASSERT_EQ(EffectiveBusyTimeOut(), 100);
    const float values[] = {1.0f, 2.0f, 3.0f};
    float read[3] = {};
    int handles[3];
    readsOfThree(values, read, handles);
    for (int lateMs : {120, 150, 200, 1500}) {
        SCOPED_TRACE(lateMs);
        sim().InjectFault(1, 0x01, Fault::Late, -1, lateMs);
        const int ready = readInTurn(values, read, handles, lateMs > 1000 ? 4 : 9);
        if (lateMs < 1000) {
            EXPECT_GT(ready, 0);
        }
        sim().ClearFaults(1);
        sim().WaitIdle(5000);
        // What the module still owes comes; then every read is on time again.
        EXPECT_EQ(run(handles[0]), SS_READY);
        EXPECT_FLOAT_EQ(read[0], values[0]);
        ScanRelease(1);
    }
}

// A module whose every line comes later than its attempts end (XX04's
// 100 ms): the lines that come after its requests were given up teach how
// late it is, so it is awaited long enough and read, in whichever order
// the wire brings its lines.
TEST_F(Recovery, AModuleAlwaysLaterThanItsAttemptsIsStillRead) {
    Brand = BRAND_XX04;
    BusyTimeOut = 0;
    const float values[] = {1.0f, 2.0f, 3.0f};
    float read[3] = {};
    int handles[3];
    readsOfThree(values, read, handles);
    for (const Fault late : {Fault::Late, Fault::Unordered}) {
        SCOPED_TRACE(modsim::FaultName(late));
        sim().InjectFault(1, 0x01, late, -1, 1200);
        const int ready = readInTurn(values, read, handles, 18);
        EXPECT_GE(ready, 12);
        sim().ClearFaults(1);
        sim().WaitIdle(5000);
        plat::clock::Advance(ReplyReader::kLongestReplyMs + 2 * ReplySettleMs(1));
    }
}

// A reply that has begun when the busy time-out ends is read to its end: at
// 1200 baud a reply takes longer on the wire than XX04's time-out.
TEST_F(Recovery, AReplyBegunAtTheTimeOutIsReadToItsEnd) {
    Brand = BRAND_XX04;
    BusyTimeOut = 0;
    ComPortConfig slow{1, 0, 8, 1, 0, 1, {}}; // 1200 baud
    ASSERT_EQ(PutPortConfig(&slow), 1);
    sim().SetPacing(1, 1200, 2);
    float value = 0;
    const int handle = ScanAddReadAi(1, 0x01, 0, &value, FALSE);
    EXPECT_EQ(run(handle), SS_READY) << ScanErrorText(1);
    EXPECT_FLOAT_EQ(value, kFaulted);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#010"}));
}

} // namespace
