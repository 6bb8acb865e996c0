// The simulator's faults at random, as a soak run draws them, seen from the
// wire through the serial layer; and the wire time of one character.
#include "platform/serial.h"
#include "tests/bus/sim_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using modsim::Fault;

// Fixture with one module at address 0x12 on port 2, tested through the serial layer rather than
// the raw wire. Each test opens its own handle, and TearDown closes it.
class RandomFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim().AddPort(2));
        modsim::SimModule m;
        m.address = 0x12;
        m.model = 5019;
        // Every analog channel reads 1.5, so a clean read of channel 1 ("#121") comes back as
        // ">+01.500", the reply the tests compare with.
        m.analog.fill(modsim::ValueSource::Constant(1.5));
        sim().AddModule(2, m);
        sim().Start(); // on its own thread, as a soak run has it
    }
    void TearDown() override {
        // The handle stays -1 when Open never ran or failed, so only a real handle is closed.
        if (handle >= 0)
            SerialClose(handle);
    }
    modsim::Simulator& sim() { return folder.sim(); }

    bool Open() {
        // Calling Open again replaces the earlier handle instead of leaving it open, which the
        // ClosePort test relies on when it reopens.
        if (handle >= 0)
            SerialClose(handle);
        handle = SerialOpen("COM2", 4096, 512);
        return handle >= 0;
    }

    // Everything up to the next CR, or what came before the waits ran out
    // (a bound against hanging, not a time-out under test).
    std::string Ask(const std::string& command) {
        const std::string line = command + "\r";
        // A command counts as sent only if the whole line, CR included, was written; "(not sent)"
        // matches no expected reply.
        if (SerialWrite(handle, line.data(), line.size()) != line.size())
            return "(not sent)";
        std::string got;
        // At most 3000 passes, and the loop stops as soon as any CR is in hand; an empty queue
        // costs one SerialWaitInput call before the next look.
        for (int i = 0; i < 3000 && got.find('\r') == std::string::npos; ++i) {
            COMSTAT status{};
            SerialGetStatus(handle, &status);
            if (status.cbInQue == 0) {
                SerialWaitInput(handle, 1);
                continue;
            }
            char buffer[256];
            // Bytes after the first CR stay in got and are cut off by the substr below, so they
            // are dropped, not kept for the next Ask.
            got.append(buffer, SerialRead(handle, buffer, sizeof buffer));
        }
        // With no CR, find gives npos and substr returns everything, e.g. "" when nothing came,
        // which the ClosePort test expects.
        return got.substr(0, got.find('\r'));
    }

    uint64_t Injected() {
        uint64_t total = 0;
        // Sums the counts of every fault kind the simulator reports.
        for (const auto& [fault, count] : folder.sim().FaultCounts())
            total += count;
        return total;
    }

    bustest::SimFolder folder;
    SerialHandle handle = -1;
};

TEST_F(RandomFaultTest, EveryCommandTakesTheOnlyKindAtRateOne) {
    struct Case {
        Fault kind;
        std::string reply; // to "#121", a read of channel 1
    } cases[] = {
        {Fault::Question, "?12"},
        {Fault::Overlong, ">" + std::string(199, '9')},
        {Fault::Garbage, std::string("\x15\x7F%&garbage", 11)},
        {Fault::Split, ">+01.500"},
    };
    ASSERT_TRUE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(modsim::FaultName(c.kind));
        // The fields are {kinds, rate, seed}: rate 1.0 with a single kind gives that kind to every
        // command. Ask joins however many reads a reply takes, so a Split reply must read the same
        // as a clean one.
        sim().SetRandomFaults({{c.kind}, 1.0, 1});
        EXPECT_EQ(Ask("#121"), c.reply);
        EXPECT_EQ(Ask("#121"), c.reply);
    }
    sim().SetRandomFaults({{Fault::Question}, 0.0, 1});
    EXPECT_EQ(Ask("#121"), ">+01.500");
    // Four kinds, each asked twice, gives 2 * 4 = 8; the command at rate 0.0 must add none.
    EXPECT_EQ(Injected(), 2 * std::size(cases));
}

TEST_F(RandomFaultTest, TheSeedDecidesWhichCommandsGoWrong) {
    ASSERT_TRUE(Open());
    auto replies = [&](uint32_t seed) {
        // Two kinds at rate 0.5, so the same seed must repeat the 24 replies exactly, and seed 8
        // must give a different sequence.
        sim().SetRandomFaults({{Fault::Question, Fault::Garbage}, 0.5, seed});
        std::vector<std::string> got;
        for (int i = 0; i < 24; ++i)
            got.push_back(Ask("#121"));
        return got;
    };
    const std::vector<std::string> first = replies(7);
    EXPECT_EQ(replies(7), first);
    EXPECT_NE(replies(8), first);
    int good = 0, question = 0, garbage = 0;
    for (const std::string& r : first) {
        good += r == ">+01.500";
        question += r == "?12";
        garbage += r.find("garbage") != std::string::npos;
    }
    // Each reply falls into exactly one of the three classes, so a sum of 24 shows no other
    // outcome. The three "greater than 0" checks show that both kinds and clean replies occur at
    // seed 7.
    EXPECT_EQ(good + question + garbage, 24);
    EXPECT_GT(good, 0);
    EXPECT_GT(question, 0);
    EXPECT_GT(garbage, 0);
}

TEST_F(RandomFaultTest, APortClosedByAFaultComesBackUnderItsLink) {
    ASSERT_TRUE(Open());
    modsim::RandomFaults faults{{Fault::ClosePort}, 1.0, 1};
    // With reopenMs at 0, the port is back as soon as the simulator gets to it; the empty first
    // reply is the port closing mid-command.
    faults.reopenMs = 0;
    sim().SetRandomFaults(faults);
    EXPECT_EQ(Ask("#121"), "");
    // Faults are cleared before reopening, so the answer after the port returns must be clean.
    sim().SetRandomFaults({});
    const std::string link = folder.folder() + "/COM2";
    bool back = false;
    for (int i = 0; i < 2000 && !back; ++i) {
        // Open is tried only once the link exists, because && stops at a missing link; the loop
        // gives up after 2000 one-millisecond sleeps.
        back = access(link.c_str(), F_OK) == 0 && Open();
        if (!back)
            usleep(1000);
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(Ask("#121"), ">+01.500");
}

// Expected time is (1 start + data + parity + stop bits) * 1000 / baud ms. For example, 7 data
// bits, parity and 2 stop bits make 11 bits, so 11000 / 1200 ≈ 9.17 ms; baud 0 must give 0.0.
TEST(CharacterTime, CountsStartDataParityAndStopBits) {
    struct Case {
        int baud;
        modsim::LineFrame frame;
        double ms;
    } cases[] = {
        {9600, {8, false, 1}, 10000.0 / 9600},
        {1200, {7, true, 2}, 11000.0 / 1200},
        {38400, {8, true, 2}, 12000.0 / 38400},
        {19200, {7, false, 1}, 9000.0 / 19200},
        {0, {8, false, 1}, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(modsim::CharacterMs(c.baud, c.frame), c.ms) << c.baud;
}

} // namespace
