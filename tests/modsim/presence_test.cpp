// When a module is on the line at all: one that comes up after the start,
// one off for a while, one late once it is up; and a port gone for longer
// than a second. In lockstep with the test clock.
#include "tests/modsim/two_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using modsim::Fault;
using namespace simtest;

class Presence : public TwoModules {};

// Modules 01 and 02 are asked every 600 ms from 0 on; 01 answers only while
// it is on.
TEST_F(Presence, AModuleAnswersOnlyWhileItIsOn) {
    struct Case {
        const char* what;
        double fromMs;
        std::vector<std::pair<double, double>> off;
        std::vector<bool> answers; // at 0, 600, 1200 and 1800 ms
    } cases[] = {
        {"up at 1 s", 1000, {}, {false, false, true, true}},
        {"off from 0.5 s to 1.5 s", 0, {{500, 1500}}, {true, false, false, true}},
        {"off from 1 s for ever", 0, {{1000, -1}}, {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        const double base = sim().NowMs();
        modsim::Presence presence;
        presence.fromMs = base + c.fromMs;
        for (const auto& [from, to] : c.off)
            presence.off.push_back({base + from, to < 0 ? to : base + to});
        sim().SetPresence(1, 0x01, presence);
        std::vector<std::string> expected;
        for (bool answers : c.answers) {
            Send("#010");
            RunFor(50);
            Send("#020");
            RunFor(550);
            if (answers)
                expected.push_back(kFirst);
            expected.push_back(kSecond);
        }
        EXPECT_EQ(Arrived(), expected);
    }
}

// Module 01 comes up at 500 ms and answers 1900 ms late from then on; it is
// asked thrice 300 ms apart, module 02 after it.
TEST_F(Presence, AModuleLateOnceUpAnswersEachCommandInOrderWithinTheLongestReplyTime) {
    modsim::Presence presence;
    presence.fromMs = sim().NowMs() + 500;
    presence.lateMs = 1900;
    sim().SetPresence(1, 0x01, presence);
    Send("#010");
    RunFor(600);
    std::vector<DWORD> sends;
    for (const char* command : {"#010", "#011", "#012"}) {
        sends.push_back(Send(command));
        RunFor(300);
    }
    Send("#020");
    RunFor(2500);
    EXPECT_EQ(Arrived(),
              (std::vector<std::string>{kSecond, kFirst, kFirstChannel1, kFirstChannel2}));
    ASSERT_EQ(crTicks.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The line begins 9.4 ms before its CR.
        EXPECT_GE(crTicks[i + 1] - 10 - sends[i], 1900u);
        EXPECT_LE(crTicks[i + 1] - 10 - sends[i], modsim::kLongestReplyMs);
    }
}

// Module 01 answers 1990 ms late and is asked thrice 8 ms apart: waiting
// for its line before would begin the next after the longest reply time of
// its send, so it begins at that time instead (7.2 ms after the send is the
// normal start, hence 1993 ms late), the third over the second.
TEST_F(Presence, ALineThatCannotWaitForTheOneBeforeBeginsAtTheLongestReplyTime) {
    modsim::Presence presence;
    presence.lateMs = 1990;
    sim().SetPresence(1, 0x01, presence);
    Send("#010");
    RunFor(8);
    Send("#011");
    RunFor(8);
    Send("#012");
    RunFor(2100);
    const std::vector<modsim::ReceivedLine> lines = sim().Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].lateMs, 1990);
    EXPECT_EQ(lines[1].lateMs, 1993);
    EXPECT_EQ(lines[2].lateMs, 1993);
    ASSERT_FALSE(Arrived().empty());
    EXPECT_EQ(Arrived()[0], kFirst);
    EXPECT_NE(received.find(modsim::kCollided), std::string::npos);
}

TEST_F(Presence, APortAwayForLongerThanASecondComesBackUnderItsLink) {
    sim().InjectFault(1, 0x01, Fault::Away, 1, 1500);
    Send("#010");
    const std::string link = folder.folder() + "/COM1";
    auto linked = [&] { return access(link.c_str(), F_OK) == 0; };
    RunFor(1000);
    EXPECT_FALSE(linked());
    RunFor(450);
    EXPECT_FALSE(linked());
    RunFor(100);
    sim().Pump();
    ASSERT_TRUE(linked());
    SerialClose(handle);
    Open();
    Send("#010");
    RunFor(50);
    EXPECT_EQ(Arrived(), std::vector<std::string>{kFirst});
}

TEST(AwayFault, ADrawnAwayTimeIsLongerThanASecondUpToItsLongest) {
    modsim::FaultSource source;
    source.SetRandom({{Fault::Away}, 1.0, 3, 2000, 500, 3000});
    std::vector<modsim::InjectedFault> none;
    double shortest = 1e9, longest = 0;
    for (int i = 0; i < 200; ++i) {
        const modsim::DrawnFault drawn = source.Next(none, 1, "#010");
        ASSERT_EQ(drawn.fault, Fault::Away);
        shortest = std::min(shortest, drawn.reopenMs);
        longest = std::max(longest, drawn.reopenMs);
    }
    EXPECT_GE(shortest, 1001);
    EXPECT_LT(shortest, 1100);
    EXPECT_LE(longest, 3000);
    EXPECT_GT(longest, 2900);
}

} // namespace
