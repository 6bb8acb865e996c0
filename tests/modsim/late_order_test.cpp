// Late replies and the order of lines on a line of two modules, in lockstep
// with the test clock: a late reply keeps the port's order, an unordered one
// leaves at its own time, before or over another module's later reply.
#include "platform/serial.h"
#include "platform/ticks.h"
#include "tests/bus/sim_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using modsim::Fault;

// What modules 01 and 02 answer to a read of their channel 0, and 01 of its
// channel 1.
const std::string kFirst = ">+01.000";
const std::string kSecond = ">+02.000";
const std::string kFirstChannel1 = ">+01.010";

class LateLines : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::clock::UseTestClock(1000, 1);
        ASSERT_TRUE(sim().AddPort(1));
        for (int address : {1, 2}) {
            modsim::SimModule m;
            m.address = address;
            m.model = 5019;
            for (int c = 0; c < 8; ++c)
                m.analog[c] = modsim::ValueSource::Constant(modsim::DistinctValue(address, c));
            sim().AddModule(1, m);
        }
        // A character takes 1.04 ms, a command of four and its CR 5.2 ms; a
        // reply starts 2 ms after the command's CR and takes 9.4 ms.
        sim().SetPacing(1, 9600, 2.0, modsim::LineFrame{8, false, 1});
        folder.StartLockstep();
        handle = SerialOpen("COM1", 4096, 512);
        ASSERT_GE(handle, 0);
    }
    void TearDown() override {
        if (handle >= 0)
            SerialClose(handle);
        folder.Stop();
        plat::clock::UseRealClock();
    }
    modsim::Simulator& sim() { return folder.sim(); }

    void Send(const std::string& command) {
        const std::string line = command + "\r";
        ASSERT_EQ(SerialWrite(handle, line.data(), line.size()), line.size());
    }
    // Moves the clock on by `ms`, a millisecond at a time, taking what arrives.
    void RunFor(int ms) {
        for (int i = 0; i < ms; ++i) {
            plat::clock::Advance(1);
            char buffer[256];
            for (DWORD n; (n = SerialRead(handle, buffer, sizeof buffer)) > 0;)
                received.append(buffer, n);
        }
    }
    // The lines that arrived, each up to its CR.
    std::vector<std::string> Arrived() const {
        std::vector<std::string> lines;
        for (size_t from = 0, cr; (cr = received.find('\r', from)) != std::string::npos;
             from = cr + 1)
            lines.push_back(received.substr(from, cr - from));
        return lines;
    }

    bustest::SimFolder folder;
    SerialHandle handle = -1;
    std::string received;
};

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

} // namespace
