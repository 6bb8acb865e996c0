// Command framing, the Brand's gap and the two reply readers, end to end
// against simulated modules.
#include "tests/bus/bus_fixture.h"

#include "host/measure_params.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using bustest::BusTest;

class Transact : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        addPort(1);
        plain = addModule(1, 0x01, 5019, false);
        withChecksum = addModule(1, 0x02, 5017, true);
    }
    // A model whose "$AAX" answers `reply` as it stands.
    void answerWith(int model, std::string reply) {
        modsim::AddModelCommands(model, {{'$', "X", [reply](modsim::SimModule&, std::string_view) {
                                              return std::optional<std::string>(reply);
                                          }}});
    }
    // Characters waiting in port 1's input.
    static DWORD queued() {
        COMSTAT st{};
        SerialGetStatus(ComHandle(1), &st);
        return st.cbInQue;
    }
    // ReadCom on port 1 until it has a result, the test clock 1 ms on between
    // calls (bounded).
    static ComResult readUntilDone(char (&reply)[121]) {
        ComResult r = ReadCom(1, reply, 120, FALSE);
        for (int i = 0; i < 3000 && r == COMRES_PENDING; ++i) {
            plat::clock::Advance(1);
            r = ReadCom(1, reply, 120, FALSE);
        }
        return r;
    }
    modsim::SimModule* plain = nullptr;
    modsim::SimModule* withChecksum = nullptr;
};

// A reply's time is 30 characters of the port's own frame (a start bit, the
// data bits, a parity bit where there is parity, the stop bits) at its rate,
// and 20 ms of turnaround.
TEST_F(Transact, AReplysTimeCountsTheBitsOfThePortsFrame) {
    struct Case {
        int baudIndex, dataBits, stopBits, parity;
        DWORD ms;
    } cases[] = {
        {3, 8, 1, 0, 51}, {3, 8, 1, 2, 54}, {3, 8, 2, 0, 54},
        {3, 7, 2, 1, 54}, {3, 7, 1, 0, 48}, {0, 8, 1, 1, 295},
    };
    for (const Case& c : cases) {
        ComPortConfig config{5, c.baudIndex, c.dataBits, c.stopBits, c.parity, 1, {}};
        ASSERT_EQ(PutPortConfig(&config), 1);
        EXPECT_EQ(ReplySettleMs(5), c.ms) << c.dataBits << "/" << c.parity << "/" << c.stopBits;
    }
}

// A new experiment soon after the last one, or a device that was lost and
// is back, starts with what the sends before may still bring: each command
// takes its own reply, and goes out once.
TEST_F(Transact, ANewExperimentTakesNoLineOwedFromTheLastOne) {
    struct Case {
        const char* what;
        std::function<void()> before; // what happens between the experiments
    } cases[] = {
        {"a read answered late across the restart",
         [&] {
             sim().InjectFault(1, 0x01, modsim::Fault::Late, 1, 1200);
             float value = 0;
             ScanBegin(ScanAddReadAi(1, 0x01, 0, &value, FALSE), nullptr);
             ScanStep(1);
             plat::clock::Advance(50);
         }},
        {"a device lost while the port was read",
         [&] {
             sim().ClosePort(1);
             char reply[121];
             ReadCom(1, reply, 120, FALSE);
             ASSERT_TRUE(sim().ReopenPort(1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ScanInit(), 1);
        c.before();
        ScanExit();
        CloseCom(1);
        ASSERT_EQ(OpenCom(1, "test"), 1);
        ASSERT_EQ(ScanInit(), 1);
        sim().ClearLines();
        char buffer[40] = "$012";
        EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
        EXPECT_EQ(std::string(buffer).substr(0, 3), "!01");
        std::strcpy(buffer, "$01M");
        EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
        EXPECT_STREQ(buffer, "!015019");
        std::vector<std::string> sent;
        for (const modsim::ReceivedLine& l : sim().Lines())
            sent.push_back(l.text);
        EXPECT_EQ(sent, (std::vector<std::string>{"$012", "$01M"}));
        ScanExit();
        sim().WaitIdle(5000);
        plat::clock::Advance(ReplyReader::kLongestReplyMs + 2 * ReplySettleMs(1));
    }
}

// A query given up whose reply is kept holds up no command whose own reply,
// by the mark its port is told, cannot be that line.
TEST_F(Transact, AQueryOwedHoldsUpOnlyCommandsThatCouldBringItsReply) {
    BusyTimeOut = 300;
    ASSERT_EQ(ScanInit(), 1);
    char buffer[40] = "$01M";
    ASSERT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
    sim().InjectFault(1, 0x01, modsim::Fault::Silent, 2);
    ModuleRecord record{};
    ASSERT_EQ(ScanBeginCommand(1, &record, 1, "$01M", FALSE, '!', nullptr, 0), 1);
    EXPECT_EQ(stepUntilSettled(), SS_IDLE) << "ended unconfirmed";
    const DWORD now = GetTickCount();
    EXPECT_EQ(PortReadyFor(1, "#020", false, now, '>'), ReplyReader::Blocked::No);
    EXPECT_NE(PortReadyFor(1, "$026", false, now), ReplyReader::Blocked::No)
        << "a line of it, never seen, may be any";
}

TEST_F(Transact, FramesCommandLinesWithAndWithoutChecksum) {
    struct Case {
        const char* text;
        BOOL checksum;
        const char* line;
    } cases[] = {
        {"$012", FALSE, "$012"},
        {"$012", TRUE, "$012B7"},
        {"#02", TRUE, "#0285"},
        {"~**", FALSE, "~**"},
        {"$01234567890123456789012", FALSE, "$01234567890123456789012"}, // 24 characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteCom(1, c.text, c.checksum), 1) << c.text;
    // A text over 24 characters is refused, so the line buffer cannot overrun.
    EXPECT_EQ(WriteCom(1, "$012345678901234567890123", TRUE), 0);
    // No text is no command: no bare CR leaves, with a checksum or without.
    EXPECT_EQ(WriteCom(1, "", FALSE), 0);
    EXPECT_EQ(WriteCom(1, "", TRUE), 0);
    EXPECT_EQ(WriteCom(2, "$012", FALSE), 0); // a port that is not open
    ASSERT_TRUE(sim().WaitForLines(std::size(cases)));
    sim().WaitIdle();
    auto lines = sentTexts();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].line);
}

TEST_F(Transact, ChecksumIsCheckedAndCutFromTheReply) {
    char buffer[40] = "$02M";
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, TRUE, 0), COMRES_OK);
    EXPECT_STREQ(buffer, "!025017");
    sim().InjectFault(1, 0x02, modsim::Fault::WrongChecksum);
    std::strcpy(buffer, "$02M");
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, TRUE, 0), COMRES_CHECKSUM);
    EXPECT_STREQ(buffer, "!025017");
    // A reply too short to hold a checksum is a checksum error, and empty.
    answerWith(7001, "!");
    plain->model = 7001;
    std::strcpy(buffer, "$01X");
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, TRUE, 0), COMRES_CHECKSUM);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "$01X");
    EXPECT_EQ(ReadCom(1, buffer, 120, TRUE), COMRES_PENDING);
}

TEST_F(Transact, TransactComLimitsAndTimeOut) {
    answerWith(7019, "!" + std::string(18, '1')); // 19 characters
    answerWith(7020, "!" + std::string(19, '2')); // 20 characters
    plain->model = 7019;
    char buffer[20] = "$01X";
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
    EXPECT_EQ(std::strlen(buffer), 19u);
    sim().Edit([&] { plain->model = 7020; });
    std::strcpy(buffer, "$01X");
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_FAILED);
    EXPECT_STREQ(buffer, "");
    sim().WaitIdle(); // the rest of the long reply
    SerialPurge(ComHandle(1), TRUE);
    // Silence: a time-out after 2000 ms of the test clock, and an empty reply.
    sim().InjectFault(1, 0x01, modsim::Fault::Silent);
    plat::clock::UseTestClock(GetTickCount(), 50); // a fast time-out
    std::strcpy(buffer, "$01M");
    DWORD before = GetTickCount();
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_TIMEOUT);
    EXPECT_GE(GetTickCount() - before, TRANSACT_TIMEOUT_MS);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(monitorNotes().back(), "Time Out");
    // A command that does not fit a line is not sent at all.
    char longCommand[40] = "$0112345678901234567890123";
    EXPECT_EQ(TransactCom(1, longCommand, sizeof longCommand, FALSE, 0), COMRES_FAILED);
}

// On a port that never falls quiet (a byte every 30 ms) the blocking
// transaction sends nothing into the noise: it ends as a time-out once the
// line has not been quiet for as long as any reply may take.
TEST_F(Transact, APortThatNeverFallsQuietTakesNoBlockingCommand) {
    sim().SendUnasked(1, std::string(400, 'x'), 12000);
    plat::clock::Advance(100);
    sim().WaitForLines(0); // the noise has begun
    char buffer[40] = "$01M";
    const DWORD before = plat::clock::Now();
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_TIMEOUT);
    EXPECT_LE(plat::clock::Now() - before, LongestWaitMs(1) + 100);
    EXPECT_EQ(monitorNotes().back(), "Time Out");
    EXPECT_TRUE(sentTexts().empty());
}

// A device gone while the port is settled (its fence cannot be written, its
// reads fail) ends a blocking command as a device gone does, once it has
// not come back within its wait, not after the longest settling.
TEST_F(Transact, ADeviceGoneWhileSettlingEndsTheBlockingCommand) {
    BusyTimeOut = 300;
    ASSERT_EQ(ScanInit(), 1);
    char buffer[40] = "$01M";
    ASSERT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
    float value = 0;
    ModuleRecord record{};
    sim().InjectFault(1, 0x01, modsim::Fault::Silent, 2);
    ASSERT_EQ(ScanBegin(ScanAddReadAi(1, 0x01, 0, &value, FALSE), &record), 1);
    EXPECT_EQ(stepUntilSettled(), SS_ERROR);
    ScanRelease(1);
    sim().ClosePort(1);
    std::strcpy(buffer, "$012");
    const DWORD before = plat::clock::Now();
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_FAILED);
    EXPECT_LE(plat::clock::Now() - before, AwayWaitMs(1, LongestWaitMs(1)) + 200);
}

// A device that goes away instead of answering a blocking command is waited
// for as long as the command waits for its reply, and a reply's time. Back
// within that, the command is asked again as the same request: the reply
// comes at once, not after its first send is waited out. Away longer, or
// away again, it fails: a blocking command is written twice at most.
TEST_F(Transact, ABlockingCommandWaitsForItsDeviceAndIsAskedAgainOnce) {
    struct Case {
        const char* what;
        int away;   // commands the device goes away at
        int awayMs; // each time, for this long
        ComResult result;
    } cases[] = {
        {"back in half a second", 1, 500, COMRES_OK},
        {"back in a second and a half", 1, 1500, COMRES_OK},
        {"away too long", 1, 3000, COMRES_FAILED},
        {"away at each command", 2, 300, COMRES_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim().InjectFault(1, 0x01, modsim::Fault::Away, c.away, c.awayMs);
        sim().ClearLines();
        char buffer[40] = "$012";
        const DWORD before = plat::clock::Now();
        EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), c.result);
        const DWORD took = plat::clock::Now() - before;
        EXPECT_LE(sentTexts().size(), 2u);
        if (c.result == COMRES_OK) {
            EXPECT_STREQ(buffer, "!01400600");
            EXPECT_LT(took, static_cast<DWORD>(c.awayMs) + 500) << "no wait for the first send";
        } else {
            EXPECT_LE(took, static_cast<DWORD>(c.away) * (AwayWaitMs(1, LongestWaitMs(1)) + 200));
        }
        // The next case from a port that is back and quiet.
        sim().ClearFaults(1);
        plat::clock::Advance(3000 + LongestWaitMs(1));
        sim().WaitIdle(5000);
        CloseCom(1);
        ASSERT_EQ(OpenCom(1, "test"), 1);
        ForgetOwedLines();
    }
}

// A device that goes away for longer than a blocking command waits for it
// ends that command; its send is given up like any other, so once the device
// is back the port is settled within the longest wait, not held for good.
TEST_F(Transact, ADeviceAwayLongerThanABlockingCommandWaitsHoldsNoPortOnceBack) {
    BusyTimeOut = 300;
    ASSERT_EQ(ScanInit(), 1);
    sim().InjectFault(1, 0x01, modsim::Fault::ClosePort, 1); // and it stays away
    char buffer[40] = "$012";
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_FAILED);
    plat::clock::Advance(2000);
    ASSERT_TRUE(sim().ReopenPort(1));
    std::strcpy(buffer, "$022");
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, TRUE, 0), COMRES_OK);
    float value = 0;
    ModuleRecord record{};
    ASSERT_EQ(ScanBegin(ScanAddReadAi(1, 0x01, 0, &value, FALSE), &record), 1);
    EXPECT_EQ(stepUntilSettled(), SS_READY);
}

// Whatever waits in the input when a command leaves is no reply to it: it is
// dropped, and the monitor says how much of it there was.
TEST_F(Transact, InputWaitingBeforeACommandIsDiscarded) {
    std::string lines;
    for (int i = 0; i < 80; ++i)
        lines += "!01AAAA\r"; // whole lines in each read of the port
    struct Case {
        const char* what;
        std::string waiting;
        DWORD overMs; // it comes over this time, from just before the command (0: it waits)
    } cases[] = {
        {"a stale line", "!01AA\r", 0},
        {"a fragment without CR", ">+05", 0},
        {"noise", modsim::Noise(50, 7), 0},
        {"more than the port gives in a read or two", lines, 0},
        {"a stale line that comes in the Brand's gap", "!01\r", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.overMs == 0) {
            sim().SendUnasked(1, c.waiting);
            sim().WaitIdle();
            ASSERT_EQ(queued(), c.waiting.size());
        } else {
            Brand = BRAND_XX01; // a gap of 50 ms from the port's last line
            ASSERT_EQ(WriteCom(1, "~**", FALSE), 1);
            sim().SendUnasked(1, c.waiting, c.overMs);
        }
        MonitorClear();
        char buffer[40] = "$01M";
        EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
        EXPECT_STREQ(buffer, "!015019");
        const auto log = monitorLog();
        const auto discarded = std::find(
            log.begin(), log.end(), " Discarded " + std::to_string(c.waiting.size()) + " bytes");
        EXPECT_LT(discarded, std::find(log.begin(), log.end(), "+$01M"))
            << ::testing::PrintToString(log);
        Brand = BRAND_DEFAULT;
    }
}

// A blocking command's reply is awaited 2000 ms and a reply's time, for the
// line on the wire; a line that has begun when that is over is read to its
// end, within a reply's time more.
TEST_F(Transact, ABlockingReplyIsAwaitedUntilItIsOffTheWire) {
    const std::string longReply = "!" + std::string(29, '3'); // 32 ms at 9600 baud
    answerWith(7030, longReply);
    sim().SetPacing(1, 9600, 2);
    struct Case {
        const char* what;
        int model;
        const char* command;
        int lateMs; // its line begins about 10 ms later than that
        std::string reply;
        DWORD after; // the transaction ends after this
    } cases[] = {
        {"a line that begins after 2000 ms", 5019, "$01M", 2010, "!015019", 2000},
        {"a line still coming when the wait is over", 7030, "$01X", 2025, longReply,
         LongestWaitMs(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim().Edit([&] { plain->model = c.model; });
        sim().InjectFault(1, 0x01, modsim::Fault::Late, 1, c.lateMs);
        char buffer[40];
        std::strcpy(buffer, c.command);
        const DWORD before = plat::clock::Now();
        EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
        EXPECT_EQ(buffer, c.reply);
        EXPECT_GT(plat::clock::Now() - before, c.after);
        sim().WaitIdle();
    }
}

// The time is checked after every read: a reply whose bytes are still being
// taken when the 2000 ms are up is a time-out, even when its CR is queued.
TEST_F(Transact, TheTimeOutIsCheckedAfterEveryRead) {
    answerWith(7030, "!" + std::string(29, '3')); // more than one read of 24
    sim().Edit([&] { plain->model = 7030; });
    ASSERT_EQ(WriteCom(1, "$01X", FALSE), 1);
    sim().WaitIdle();
    ASSERT_EQ(queued(), 31u);
    sim().InjectFault(1, 0x01, modsim::Fault::Silent);
    plat::clock::UseTestClock(GetTickCount(), 2500); // every read is past the time
    char buffer[40] = "$01M";
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_TIMEOUT);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(monitorNotes().back(), "Time Out");
}

TEST_F(Transact, SplitRepliesAndTwoLinesInOneRead) {
    sim().InjectFault(1, 0x01, modsim::Fault::Split);
    char buffer[40] = "$01M";
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
    EXPECT_STREQ(buffer, "!015019");

    // ReadCom collects a 119-character line over several calls: the simulator
    // holds the rest of the line back until the first part has been read.
    answerWith(7119, "!" + std::string(118, '7'));
    sim().Edit([&] { plain->model = 7119; });
    sim().HoldOutputAfter(1, 40);
    ASSERT_EQ(WriteCom(1, "$01X", FALSE), 1);
    char reply[121];
    int pending = 0;
    ASSERT_EQ(queued(), 40u);
    ComResult r = ReadCom(1, reply, 120, FALSE);
    if (r == COMRES_PENDING)
        ++pending;
    sim().ResumeOutput(1);
    for (int i = 0; i < 20000 && r == COMRES_PENDING; ++i) {
        r = ReadCom(1, reply, 120, FALSE);
        if (r == COMRES_PENDING)
            ++pending;
    }
    EXPECT_EQ(r, COMRES_OK);
    EXPECT_EQ(std::strlen(reply), 119u);
    EXPECT_GE(pending, 1);

    // Two lines in one read: one of them answers another command, so neither
    // is taken; the same for the blocking transaction.
    answerWith(7002, "!01AA\r!01BB");
    sim().Edit([&] { plain->model = 7002; });
    ASSERT_EQ(WriteCom(1, "$01X", FALSE), 1);
    sim().WaitIdle();
    ASSERT_EQ(queued(), 12u);
    std::strcpy(reply, "untouched");
    // Told only once the line has been quiet for a reply's time.
    r = ReadCom(1, reply, 120, FALSE);
    for (int i = 0; i < 1000 && r == COMRES_PENDING; ++i)
        r = ReadCom(1, reply, 120, FALSE);
    EXPECT_EQ(r, COMRES_WRONG_REPLY);
    EXPECT_STREQ(reply, "untouched");
    EXPECT_EQ(monitorNotes().back(), "More than one reply");
    plat::clock::Advance(2000 + ReplySettleMs(1)); // the command's own line can come no more
    char buffer2[40] = "$01X";
    EXPECT_EQ(TransactCom(1, buffer2, sizeof buffer2, FALSE, 0), COMRES_FAILED);
    EXPECT_STREQ(buffer2, "");
}

// A line over the limit is read to its CR and dropped, whether it comes at
// once or in pieces, and the port answers the next command with its own reply.
TEST_F(Transact, ALineOverTheLimitIsDroppedAndThePortGoesOn) {
    char probe[40] = "$012"; // module 01's fence, as its start learns it
    ASSERT_EQ(TransactCom(1, probe, sizeof probe, FALSE, 0), COMRES_OK);
    // What the last round may still owe is settled by a fence first.
    auto settle = [] {
        for (int i = 0; i < 3000 && PortReadyFor(1, "$01M", false, plat::clock::Now()) !=
                                        ReplyReader::Blocked::No;
             ++i)
            plat::clock::Advance(1);
    };
    for (int baud : {0, 9600}) {
        SCOPED_TRACE(baud);
        sim().SetPacing(1, baud, 1);
        settle();
        sim().InjectFault(1, 0x01, modsim::Fault::Overlong);
        const CommandSent first = SendCom(1, "$01M", FALSE);
        ASSERT_TRUE(first.whole);
        char reply[121];
        EXPECT_EQ(readUntilDone(reply), COMRES_WRONG_REPLY);
        EXPECT_TRUE(vnxhost::InternalErrors().empty());
        auto notes = monitorNotes();
        EXPECT_NE(std::find(notes.begin(), notes.end(), "Reply too long"), notes.end());
        // Asked again, as the scheduler asks a wrong reply again: the line
        // that comes is the command's, whichever send brought it.
        ASSERT_EQ(PortReadyFor(1, "$01M", first.request, plat::clock::Now()),
                  ReplyReader::Blocked::No);
        ASSERT_EQ(WriteCom(1, "$01M", FALSE), 1);
        EXPECT_EQ(readUntilDone(reply), COMRES_OK);
        EXPECT_STREQ(reply, "!015019");
    }
    // The blocking transaction drops it the same way and reports a failure.
    settle();
    sim().InjectFault(1, 0x01, modsim::Fault::Overlong);
    char buffer[40] = "$01M";
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_FAILED);
    std::strcpy(buffer, "$01M");
    EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 0), COMRES_OK);
    EXPECT_STREQ(buffer, "!015019");
}

// The Brand's gap between two lines on one port, measured on the tick count
// of the monitor's entries, with the note when the line had to wait. The
// ports work side by side: a line on another port does not wait.
TEST_F(Transact, BrandGapBetweenLinesOnOnePort) {
    addPort(2);
    struct Case {
        BrandCode brand;
        DWORD gap;
        const char* note;
    } cases[] = {
        {BRAND_QARL, 10, "Delayed [XX03]"}, {BRAND_XX03, 10, "Delayed [XX03]"},
        {BRAND_XX01, 50, "Delayed [XX01]"}, {BRAND_DEFAULT, 0, nullptr},
        {BRAND_XX04, 0, nullptr},           {BRAND_XX05, 0, nullptr},
    };
    for (const auto& c : cases) {
        Brand = c.brand;
        plat::clock::Advance(1000); // well after any earlier line
        MonitorClear();
        // To addresses nobody has: no reply comes to be dropped in between.
        ASSERT_EQ(WriteCom(1, "$7EM", FALSE), 1);
        ASSERT_EQ(WriteCom(2, "$05M", FALSE), 1);
        ASSERT_EQ(WriteCom(1, "$7EM", FALSE), 1);
        std::vector<DWORD> sent;
        std::vector<std::string> notes;
        for (int i = 0; i < MonitorCount(); ++i) {
            const MonitorEntry* e = MonitorEntryAt(i);
            if (e->direction == '+')
                sent.push_back(e->tick);
            else if (std::strncmp(e->text, "Discarded", 9) != 0)
                notes.push_back(e->text);
        }
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_LT(sent[1] - sent[0], c.gap ? c.gap : 10u) << c.brand;
        if (c.gap) {
            EXPECT_GE(sent[2] - sent[0], c.gap) << c.brand;
            EXPECT_LT(sent[2] - sent[0], c.gap + 5) << c.brand;
            EXPECT_EQ(notes, std::vector<std::string>(1, c.note)) << c.brand;
        } else {
            EXPECT_LT(sent[2] - sent[0], 5u) << c.brand;
            EXPECT_TRUE(notes.empty()) << c.brand;
        }
    }
}

TEST_F(Transact, GapWaitEndsAcrossTheTickCountWrap) {
    Brand = BRAND_XX01;
    plat::clock::Set(0xFFFFFFF0u);
    ASSERT_EQ(WriteCom(1, "$01M", FALSE), 1);
    ASSERT_EQ(WriteCom(1, "$01M", FALSE), 1); // waits 50 ms through the wrap
    DWORD now = GetTickCount();
    EXPECT_LT(now, 0x100u);
    EXPECT_GE(now, 0x20u);
}

TEST_F(Transact, ProgrammingWaitOnlyUnderXx01) {
    for (BrandCode brand : {BRAND_QARL, BRAND_XX01}) {
        Brand = brand;
        plat::clock::Advance(1000);
        MonitorClear();
        char buffer[40] = "$01M";
        DWORD before = GetTickCount();
        EXPECT_EQ(TransactCom(1, buffer, sizeof buffer, FALSE, 7000), COMRES_OK);
        DWORD took = GetTickCount() - before;
        auto notes = monitorNotes();
        if (brand == BRAND_XX01) {
            EXPECT_GE(took, 7000u);
            ASSERT_FALSE(notes.empty());
            EXPECT_EQ(notes.front(), "Waiting 7000 msec");
        } else {
            EXPECT_LT(took, 7000u);
            EXPECT_TRUE(notes.empty() || notes.front() != "Waiting 7000 msec");
        }
    }
}

} // namespace

#include "bus/programming_notice.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace {

TEST_F(Transact, TheProgrammingNoticeShowsItsTextsAndGoesOnCancel) {
    HWND box = CreateDialog(LibraryInstance, "DLG_PROGRAMMING", nullptr, ProgrammingDlgProc);
    ASSERT_NE(box, nullptr);
    char text[64];
    GetWindowText(box, text, sizeof text);
    EXPECT_STREQ(text, "Module");
    SendMessage(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(box));
}

} // namespace
