// Late replies and the order of lines on a line of two modules, in lockstep
// with the test clock: a late reply keeps the port's order, an unordered one
// leaves at its own time, before or over another module's later reply, and
// a queued one too, its module answering the commands it took meanwhile in
// order after it.
#include "tests/modsim/two_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using modsim::Fault;

using namespace simtest;

class LateLines : public TwoModules {};

// Module 01 answers 100 ms late; module 02 is asked 30 ms after it.
TEST_F(LateLines, ALateReplyKeepsThePortsOrderAnUnorderedOneDoesNot) {
    struct Case {
        Fault kind;
        std::vector<std::string> arrived;
    } cases[] = {
        {Fault::Late, {kFirst, kSecond}},
        {Fault::Unordered, {kSecond, kFirst}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(modsim::FaultName(c.kind));
        received.clear();
        sim().ClearLines();
        sim().InjectFault(1, 0x01, c.kind, 1, 100);
        Send("#010");
        RunFor(30);
        Send("#020");
        RunFor(300);
        EXPECT_EQ(Arrived(), c.arrived);
        const std::vector<modsim::ReceivedLine> lines = sim().Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].fault, c.kind);
        EXPECT_EQ(lines[0].lateMs, 100);
        EXPECT_EQ(lines[0].reply, kFirst);
        EXPECT_EQ(lines[1].reply, kSecond);
    }
}

// Module 01's unordered line, 30 ms late, and module 02's reply, asked
// `askedAfterMs` after it, share the wire for a while: every character sent
// over another is lost, and neither line arrives as sent.
TEST_F(LateLines, LinesThatOverlapOnTheWireAreBothSpoilt) {
    struct Case {
        const char* what;
        int askedAfterMs;
    } cases[] = {
        {"from the same instant", 30},
        {"02 first, 01 over its end", 25},
        {"01 first, 02 over its end", 36},
        {"by a single character", 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        sim().ClearLines();
        sim().InjectFault(1, 0x01, Fault::Unordered, 1, 30);
        Send("#010");
        RunFor(c.askedAfterMs);
        Send("#020");
        RunFor(300);
        EXPECT_NE(received.find(modsim::kCollided), std::string::npos) << received;
        for (const std::string& line : Arrived()) {
            EXPECT_NE(line, kFirst);
            EXPECT_NE(line, kSecond);
        }
        // What each module sent is kept as it sent it.
        const std::vector<modsim::ReceivedLine> lines = sim().Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].reply, kFirst);
        EXPECT_EQ(lines[1].reply, kSecond);
    }
}

TEST_F(LateLines, AModuleSendingAnUnorderedLineTakesNoCommandTillItHasLeft) {
    sim().InjectFault(1, 0x01, Fault::Unordered, 1, 200);
    Send("#010");
    RunFor(50);
    Send("#011");
    // Its line leaves from 207 ms on and is out at 217 ms: a command before
    // that is not heard.
    RunFor(160);
    Send("#011");
    RunFor(100);
    EXPECT_EQ(Arrived(), std::vector<std::string>{kFirst});
    Send("#011");
    RunFor(50);
    EXPECT_EQ(Arrived(), (std::vector<std::string>{kFirst, kFirstChannel1}));

    const std::vector<modsim::ReceivedLine> lines = sim().Lines();
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(lines[i].fault, Fault::None);
        EXPECT_EQ(lines[i].reply, "");
    }
    EXPECT_EQ(lines[3].reply, kFirstChannel1);
    EXPECT_EQ(sim().FaultCounts(),
              (std::vector<std::pair<Fault, uint64_t>>{{Fault::Unordered, 1}}));
}

// Module 01's line to its first command comes 1500 ms late; it takes two
// more commands meanwhile, and module 02 is asked between them.
TEST_F(LateLines, AQueuedModuleAnswersTheCommandsItTookInOrderAfterItsLateLine) {
    sim().InjectFault(1, 0x01, Fault::Queued, 1, 1500);
    const DWORD first = Send("#010");
    RunFor(300);
    const DWORD second = Send("#011");
    RunFor(50);
    Send("#020");
    RunFor(250);
    const DWORD third = Send("#012");
    RunFor(2500);
    EXPECT_EQ(Arrived(),
              (std::vector<std::string>{kSecond, kFirst, kFirstChannel1, kFirstChannel2}));
    ASSERT_EQ(crTicks.size(), 4u);
    // Each of 01's lines begins (9.4 ms before its CR) after the one before
    // it has ended, and within the longest reply time of its own send.
    const DWORD ends[] = {crTicks[1], crTicks[2], crTicks[3]};
    const DWORD sends[] = {first, second, third};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(ends[i] - 10 - sends[i], modsim::kLongestReplyMs);
        if (i > 0) {
            EXPECT_GE(ends[i] - 10, ends[i - 1]);
        }
    }
    EXPECT_GE(ends[0] - sends[0], 1500u);
    const std::vector<modsim::ReceivedLine> lines = sim().Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].fault, Fault::Queued);
    for (size_t i : {1u, 2u})
        EXPECT_EQ(lines[i].fault, Fault::None);
}

// The schedule of the unordered test: a queued module hears every command.
TEST_F(LateLines, AQueuedModuleHearsWhatAnUnorderedOneMisses) {
    sim().InjectFault(1, 0x01, Fault::Queued, 1, 200);
    Send("#010");
    RunFor(50);
    Send("#011");
    RunFor(160);
    Send("#012");
    RunFor(300);
    EXPECT_EQ(Arrived(), (std::vector<std::string>{kFirst, kFirstChannel1, kFirstChannel2}));
    EXPECT_EQ(sim().FaultCounts(), (std::vector<std::pair<Fault, uint64_t>>{{Fault::Queued, 1}}));
}

} // namespace
