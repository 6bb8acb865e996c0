// The port's reply reader on its own: bytes fed at ticks the test chooses,
// its decision read back. No port, no thread.
#include "bus/reply_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kSettle = 51; // a reply's time at 9600 baud
constexpr DWORD kLongest = ReplyReader::kLongestReplyMs;

class Reader : public ::testing::Test {
  protected:
    Reader() : reader(record) {
        notes.clear();
        reader.SetSettleMs(kSettle);
        reader.SetLimit(120);
    }

    void sent(const char* command) { reader.Sent(command, now); }
    void feed(const std::string& bytes) { reader.Feed(bytes, now); }
    void wait(DWORD ms) { now += ms; }
    ReplyReader::Outcome poll(int limit = 121) { return reader.Poll(now, line, limit); }
    bool mayLeave(const char* command) { return reader.MayLeave(command, now); }
    // The command asked again within its request.
    bool mayLeaveAgain(const char* command) { return reader.MayLeave(command, now, true); }
    // The command's line does not come in time; it is sent again.
    void timedOut(const char* command) {
        wait(100);
        reader.GiveUp(now);
        sent(command);
    }

    static void record(const char* note) { notes.push_back(note); }
    static inline std::vector<std::string> notes;

    ReplyReader reader;
    DWORD now = 0xFFFFF000; // the tick count wraps during the tests
    char line[121] = "";
};

using Outcome = ReplyReader::Outcome;

TEST_F(Reader, ALineAloneAnswersAtOnceAndMayComeInPieces) {
    sent("#010");
    feed(">+01");
    EXPECT_EQ(poll(), Outcome::Pending);
    EXPECT_TRUE(reader.Receiving(now));
    wait(5);
    feed(".000\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
    EXPECT_FALSE(reader.Receiving(now));
    EXPECT_TRUE(mayLeave("#011")) << "nothing is owed";
}

// No single reply line: the port drops what comes until it is quiet, then
// tells a wrong reply; the command's own line may still come.
TEST_F(Reader, WhatIsNoSingleReplyIsWrongOnceThePortIsQuiet) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* note;
        // The command's own line may still come behind the burst.
        bool replyOwed = true;
    } cases[] = {
        {"two lines", ">+01.000\r>+01.000\r", "More than one reply"},
        // A whole line came, and only a start besides it: the reply came.
        {"a line and a start", ">+01.000\r>+0", "More than one reply", false},
        {"noise", "\x15\x7F%&garbage\r", "Not a reply"},
        {"an empty line", "\r", "Not a reply"},
        {"no mark", "+01.000\r", "Not a reply"},
        {"a control character", ">+01\x02.000\r", "Not a reply"},
        {"two lines run together", ">+01.0>+01.000\r", "Not a reply"},
        {"over the limit", ">" + std::string(120, '1'), "Reply too long"},
        {"a line too long", ">" + std::string(120, '1') + "\r", "Reply too long", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        notes.clear();
        sent("#010");
        feed(c.bytes);
        EXPECT_EQ(poll(), Outcome::Pending);
        wait(kSettle - 1);
        feed("\x1B");
        EXPECT_EQ(poll(), Outcome::Pending) << "not while it goes on";
        EXPECT_FALSE(mayLeave("#010")) << "never into a burst";
        wait(kSettle);
        EXPECT_EQ(poll(), Outcome::WrongReply);
        EXPECT_EQ(notes, std::vector<std::string>{c.note});
        // Asked again, the command may leave; while its reply may come behind
        // the burst, another command, or a new request of it, waits.
        EXPECT_TRUE(mayLeaveAgain("#010"));
        EXPECT_EQ(mayLeave("#011"), !c.replyOwed);
        EXPECT_EQ(mayLeave("#010"), !c.replyOwed);
    }
}

// Lines come in the order of the commands. A command sent again after a
// time-out has its lines coming one behind the other, either of them its
// reply; another command leaves only once the second has come.
TEST_F(Reader, ALateLineAnswersTheCommandSentAgainAndTheOtherIsAwaited) {
    sent("#010");
    timedOut("#010");
    wait(20);
    feed(">+01.000\r"); // the first send's, late
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
    EXPECT_FALSE(mayLeave("#011")) << "the second line is still to come";
    EXPECT_TRUE(reader.LinesOwed(now));
    wait(100);
    feed(">+01.001\r");
    EXPECT_EQ(poll(), Outcome::Pending) << "dropped: it answers nothing awaited";
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    EXPECT_TRUE(mayLeave("#011"));
    sent("#011");
    feed(">+01.010\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.010");
}

// Both lines in one burst: the first is taken, the second pays the other send.
TEST_F(Reader, BothLinesOfACommandSentAgainInOneBurst) {
    sent("#010");
    timedOut("#010");
    feed(">+01.000\r>+01.001\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
    EXPECT_TRUE(mayLeave("#011"));
}

// How long a line given up on may still come, the port shows. At first it
// waits as long as any reply takes, from the give-up and from the port's last
// line (a late line waits for the line to be free). Once a line given up on
// has not come, a command one of whose lines came waits a reply's time for
// the others; the first line later than that makes the port wait as long
// again.
TEST_F(Reader, HowLongALineOwedMayComeIsLearnt) {
    sent("#010");
    timedOut("#010");
    wait(20);
    feed(">+01.000\r"); // the second send's: the first's was lost
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(kLongest);
    EXPECT_FALSE(mayLeave("#011")) << "the line before it may yet come";
    wait(kSettle);
    EXPECT_TRUE(mayLeave("#011")) << "lost: the port has shown a lost reply";

    sent("#011");
    timedOut("#011");
    wait(20);
    feed(">+01.010\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(kSettle - 1);
    EXPECT_FALSE(mayLeave("#012"));
    wait(1);
    EXPECT_TRUE(mayLeave("#012")) << "a reply's time on a port that loses replies";

    // None of a command's lines came: they may be late, not lost.
    sent("#012");
    timedOut("#012");
    wait(100);
    reader.GiveUp(now);
    wait(kSettle);
    EXPECT_FALSE(mayLeave("#013"));
    wait(kLongest);
    EXPECT_TRUE(mayLeave("#013"));

    // A command's lines right behind one another show nothing new...
    sent("#013");
    timedOut("#013");
    feed(">+01.030\r>+01.030\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    sent("#014");
    timedOut("#014");
    feed(">+01.040\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(kSettle);
    EXPECT_TRUE(mayLeave("#015")) << "still a reply's time";
    // A line that came well after the last send may be an earlier send's, and
    // the last send's may come as late.
    sent("#01A");
    timedOut("#01A");
    wait(kSettle + 10);
    feed(">+01.100\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(kSettle);
    EXPECT_FALSE(mayLeave("#015"));
    wait(kLongest);
    EXPECT_TRUE(mayLeave("#015"));
    // ... a line later than the port would have waited for it makes it wait
    // as long as any reply takes from then on.
    sent("#015");
    timedOut("#015");
    feed(">+01.050\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(kSettle + 20);
    feed(">+01.050\r");
    sent("#016");
    timedOut("#016");
    wait(100);
    reader.GiveUp(now); // neither line came in time
    wait(kSettle + 100);
    EXPECT_FALSE(mayLeave("#017"));
    // Each late line comes behind the one before it.
    wait(kLongest - 200);
    feed(">+01.060\r");
    wait(kLongest);
    EXPECT_FALSE(mayLeave("#017")) << "2 s after the last line, not after the give-up";
    wait(kSettle);
    EXPECT_TRUE(mayLeave("#017"));
}

// On a port that loses replies, a module that left four attempts in a row
// unanswered is not answering: its lines are not awaited longer than a
// reply's time, so that it does not hold up the others on its line.
TEST_F(Reader, AModuleThatIsNotAnsweringHoldsUpThePortOnlyItsOwnTime) {
    sent("#010");
    timedOut("#010");
    feed(">+01.000\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(kLongest + kSettle);
    ASSERT_TRUE(mayLeave("#020")) << "a lost reply shown";
    sent("#020");
    feed(">+02.000\r");
    EXPECT_EQ(poll(), Outcome::Reply);

    const char* request[] = {"#030", "#031", "#032"};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(request[r]);
        sent(request[r]);
        timedOut(request[r]);
        wait(100);
        reader.GiveUp(now);
        wait(kSettle);
        if (r == 0) {
            EXPECT_FALSE(mayLeave("#020")) << "two attempts may yet be late";
            wait(kLongest);
        }
        EXPECT_TRUE(mayLeave("#020"));
    }
    // Once it answers, it is awaited as any module again.
    sent("#030");
    feed(">+03.000\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    sent("#031");
    timedOut("#031");
    wait(100);
    reader.GiveUp(now);
    wait(kSettle);
    EXPECT_FALSE(mayLeave("#020"));
}

TEST_F(Reader, ALineThatCameLaterThanAwaitedMakesThePortWaitAgain) {
    // Lost replies teach a port to wait a reply's time...
    sent("#010");
    timedOut("#010");
    feed(">+01.000\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(kLongest + kSettle);
    ASSERT_TRUE(mayLeave("#011"));
    // ... until a line comes that nobody awaited any more.
    sent("#011");
    feed(">+01.010\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(300);
    feed(">+01.010\r");
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    sent("#012");
    timedOut("#012");
    feed(">+01.020\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    wait(kSettle + 100);
    EXPECT_FALSE(mayLeave("#013"));
}

// A command waited for as long as any reply takes owes nothing.
TEST_F(Reader, ACommandWaitedForTheLongestOwesNothing) {
    sent("$012");
    wait(kLongest);
    reader.GiveUp(now);
    EXPECT_FALSE(reader.LinesOwed(now));
    EXPECT_TRUE(mayLeave("$01M"));
}

// The table of lines owed never forgets one: when full, even the same command waits.
TEST_F(Reader, ACommandWaitsOnceItOwesTheMostLines) {
    int sends = 0;
    while (mayLeaveAgain("#010") && sends < 20) {
        sent("#010");
        reader.GiveUp(now);
        ++sends;
    }
    EXPECT_EQ(sends, 8);
    feed(">+01.000\r");
    EXPECT_TRUE(mayLeaveAgain("#010"));
}

// A line that has begun is read to its end; a line cut off is not a reply.
TEST_F(Reader, ABegunLineIsReceivingUntilItEndsOrFallsQuiet) {
    sent("#010");
    feed(">+01.0");
    wait(kSettle - 1);
    EXPECT_TRUE(reader.Receiving(now));
    EXPECT_FALSE(mayLeave("#010")) << "never into a line";
    wait(1);
    EXPECT_FALSE(reader.Receiving(now));
    EXPECT_EQ(poll(), Outcome::Pending);
    // The cut-off line was the module's: the command sent again owes one line.
    reader.GiveUp(now);
    sent("#010");
    feed(">+01.000\r");
    EXPECT_TRUE(reader.Receiving(now)) << "come, and not yet taken";
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
    EXPECT_TRUE(mayLeave("#011"));
}

// A line is copied only within the limit of the call that takes it.
TEST_F(Reader, ALineIsTakenOnlyWithinTheCallersLimit) {
    sent("#010");
    feed(">+01.000\r");
    EXPECT_EQ(poll(8), Outcome::Pending);
    EXPECT_STREQ(line, "");
    wait(kSettle);
    EXPECT_EQ(poll(8), Outcome::WrongReply);
    EXPECT_EQ(notes, std::vector<std::string>{"Reply too long"});
}

} // namespace
