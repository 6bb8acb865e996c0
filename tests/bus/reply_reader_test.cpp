// The port's reply reader on its own: bytes fed at ticks the test chooses,
// its decision read back. No port, no thread.
#include "bus/reply_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kSettle = 51;   // a reply's time at 9600 baud
constexpr DWORD kPrompt = 10;   // when a module's reply begins after its command
constexpr DWORD kTimeOut = 300; // the busy time-out
constexpr DWORD kLongest = ReplyReader::kLongestReplyMs;

class Reader : public ::testing::Test {
  protected:
    Reader() : reader(record) {
        notes.clear();
        reader.SetSettleMs(kSettle);
        reader.SetLimit(120);
        reader.SetBusyTimeOut(kTimeOut);
    }

    // A command that may leave leaves.
    void send(const char* command, bool again = false) {
        ASSERT_TRUE(reader.MayLeave(command, now, again)) << command;
        reader.Sent(command, now);
    }
    void feed(const std::string& bytes) { reader.Feed(bytes, now); }
    void wait(DWORD ms) { now += ms; }
    ReplyReader::Outcome poll(int limit = 121) { return reader.Poll(now, line, limit); }
    bool mayLeave(const char* command) { return reader.MayLeave(command, now); }
    // The awaited attempt ends at its time-out without its line.
    void timeOut() {
        wait(reader.AttemptTimeOut(now));
        reader.GiveUp(now);
    }
    // The command is answered in its reply time, and the reply taken.
    void answered(const char* command, const std::string& reply) {
        send(command);
        wait(kPrompt);
        feed(reply + "\r");
        ASSERT_EQ(poll(), Outcome::Reply) << command;
        ASSERT_EQ(line, reply);
        wait(5);
    }
    // A line given up on that never comes: the port has shown lost lines.
    void showLoss() {
        send("#7F0");
        timeOut();
        wait(kLongest + kSettle);
        ASSERT_TRUE(mayLeave("#7F1"));
        notes.clear();
    }

    static void record(int, const char* note) { notes.push_back(note); }
    static inline std::vector<std::string> notes;

    ReplyReader reader;
    DWORD now = 0xFFFFF000; // the tick count wraps during the tests
    char line[121] = "";
    using Outcome = ReplyReader::Outcome;
};

using Outcome = ReplyReader::Outcome;

TEST_F(Reader, ALineAloneAnswersAtOnceAndMayComeInPieces) {
    send("#010");
    wait(kPrompt);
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
// tells a wrong reply. Begun in the command's reply time with nothing else
// owed, it was the command's line, garbled; begun later, it may not have
// been, and the command's line may still come.
TEST_F(Reader, WhatIsNoSingleReplyIsWrongOnceThePortIsQuiet) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* note;
    } cases[] = {
        {"two lines", ">+01.000\r>+01.000\r", "More than one reply"},
        {"a line and a start", ">+01.000\r>+0", "More than one reply"},
        {"noise", "\x15\x7F%&garbage\r", "Not a reply"},
        {"an empty line", "\r", "Not a reply"},
        {"no mark", "+01.000\r", "Not a reply"},
        {"a control character", ">+01\x02.000\r", "Not a reply"},
        {"two lines run together", ">+01.0>+01.000\r", "Not a reply"},
        {"over the limit", ">" + std::string(120, '1'), "Reply too long"},
        {"a line too long", ">" + std::string(120, '1') + "\r", "Reply too long"},
    };
    for (const Case& c : cases)
        for (DWORD after : {kPrompt, kSettle + 10}) {
            SCOPED_TRACE(std::string(c.what) + (after == kPrompt ? ", in its time" : ", later"));
            reader.Forget();
            notes.clear();
            send("#010");
            wait(after);
            feed(c.bytes);
            EXPECT_EQ(poll(), Outcome::Pending);
            wait(kSettle - 1);
            feed("\x1B");
            EXPECT_EQ(poll(), Outcome::Pending) << "not while it goes on";
            EXPECT_FALSE(reader.MayLeave("#010", now, true)) << "never into a burst";
            wait(kSettle);
            EXPECT_EQ(poll(), Outcome::WrongReply);
            EXPECT_EQ(notes, std::vector<std::string>{c.note});
            // Asked again, the command may leave; while its line may still
            // come, another command waits.
            EXPECT_TRUE(reader.MayLeave("#010", now, true));
            EXPECT_EQ(mayLeave("#011"), after == kPrompt);
        }
}

// Lines come in the order of the commands: after a time-out, the first send's
// late line and the second send's come one behind the other, either of them
// the reply; the other is dropped as late.
TEST_F(Reader, ALateLineAnswersTheCommandSentAgain) {
    send("#010");
    timeOut();
    send("#010", true);
    wait(100);
    feed(">+01.000\r"); // the first send's, late: not in the second's reply time
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
    EXPECT_FALSE(mayLeave("#011")) << "the second send's line is still to come";
    wait(20);
    feed(">+01.001\r");
    EXPECT_EQ(poll(), Outcome::Pending) << "dropped: it answers nothing awaited";
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    EXPECT_TRUE(mayLeave("#011"));
}

// A reply in the second send's reply time shows that no line of the first was
// still coming: a late line holds up every line behind it. So the request
// owes nothing that holds up the next command; what may yet come of it is
// held suspect.
// Only a port that has shown lost lines, and no late one lately, goes on that:
// elsewhere the line taken may have been the first send's, late, and the
// second's is waited out.
TEST_F(Reader, AReplyInItsTimeShowsTheEarlierSendsLost) {
    for (const bool lossShown : {true, false}) {
        SCOPED_TRACE(lossShown ? "on a port losing lines" : "on a port not yet proven");
        reader.Forget();
        if (lossShown)
            showLoss();
        for (int i = 0; i < 4; ++i)
            answered("#011", ">+01.010"); // when the module answers is known
        send("#010");
        timeOut();
        send("#010", true);
        wait(kPrompt);
        feed(">+01.000\r");
        const DWORD replyAt = now;
        EXPECT_EQ(poll(), Outcome::Reply);
        EXPECT_EQ(mayLeave("#011"), lossShown);
        now = replyAt + kLongest + kSettle;
        EXPECT_TRUE(mayLeave("#011"));
    }
}

// A command leaves only once every older send has come or is written off. On
// a port that has not yet shown a line given up on that never came, that is
// as long as any reply may take, from the send and from the port's last byte
// (a late line waits for the line to be free); once it has, a reply's time
// beyond its module's usual reply time; and after a late line, as long as any
// reply may take again for a while.
TEST_F(Reader, HowLongAGivenUpLineHoldsUpTheNextCommand) {
    answered("#010", ">+01.000");
    send("#011");
    timeOut();
    send("#011", true);
    timeOut();
    wait(kLongest - 2 * kTimeOut);
    feed("\x1B"); // a byte on the line
    wait(kLongest);
    EXPECT_FALSE(mayLeave("#012")) << "a late line may come until the line is quiet that long";
    wait(kSettle);
    EXPECT_TRUE(mayLeave("#012")) << "lost: the port has shown lines that never come";
    notes.clear();

    // The busy time-out is longer than a reply's time beyond the module's
    // usual one: the line is written off when its attempt gives up.
    send("#012");
    timeOut();
    EXPECT_TRUE(mayLeave("#013"));
    wait(kLongest + kSettle); // and it never comes

    // A late line: the port waits as long as any reply takes again.
    send("#013");
    timeOut();
    wait(100);
    feed(">+01.030\r");
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    send("#014");
    timeOut();
    wait(kSettle + kPrompt);
    EXPECT_FALSE(mayLeave("#015"));
    wait(ReplyReader::kLateMemoryMs);
    EXPECT_TRUE(mayLeave("#015")) << "the late line is long past";
}

// A line that comes while an older send is written off is held a reply's
// time: a second line behind it shows two answers; none, and it is the
// awaited reply (the older line, which would have come first, was lost).
// Only a line in the awaited command's reply time is held at all.
TEST_F(Reader, ALineWhileAnOlderSendIsWrittenOffIsHeld) {
    struct Case {
        const char* what;
        DWORD after;      // from the command to the line
        bool second;      // a second line right behind it
        const char* note; // "" when taken
    } cases[] = {
        {"alone, in its time", kPrompt, false, ""},
        {"with a second line behind", kPrompt, true, "More than one reply"},
        {"later than its reply time", kPrompt + kSettle + 1, false, "Late line dropped"},
        {"before it could be answered", 2, false, "Late line dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        showLoss();
        for (int i = 0; i < 4; ++i)
            answered("#031", ">+03.010"); // when module 03 answers is known
        send("#020");
        timeOut();
        wait(kPrompt + kSettle);
        ASSERT_TRUE(mayLeave("#030")) << "module 02's line is written off";
        notes.clear();
        send("#030");
        wait(c.after);
        feed(">+03.000\r");
        if (c.second) {
            EXPECT_EQ(poll(), Outcome::Pending) << "held";
            wait(kPrompt);
            feed(">+03.001\r");
        }
        wait(kSettle);
        const Outcome outcome = poll();
        if (c.note[0] == '\0') {
            EXPECT_EQ(outcome, Outcome::Reply);
            EXPECT_STREQ(line, ">+03.000");
        } else {
            EXPECT_EQ(outcome, c.second ? Outcome::WrongReply : Outcome::Pending);
            EXPECT_EQ(notes, std::vector<std::string>{c.note});
        }
    }
}

// A module that has left its last attempts without a line takes no line that
// may be another's: the one that comes in its time is dropped.
TEST_F(Reader, AModuleNotAnsweringTakesNoLineThatMayBeAnothers) {
    showLoss();
    for (int request = 0; request < 2; ++request)
        for (int attempt = 0; attempt < 2; ++attempt) {
            send("#030", attempt > 0);
            timeOut();
        }
    wait(kLongest + kSettle);
    send("#020");
    timeOut();
    wait(kPrompt + kSettle);
    send("#030");
    wait(kPrompt);
    feed(">+02.000\r"); // module 02's, late
    wait(kSettle);
    EXPECT_EQ(poll(), Outcome::Pending);
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    // Once no line of another may come, its own line is its reply.
    wait(kPrompt);
    feed(">+03.000\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+03.000");
}

// Where lines come late often (later than their module's usual reply time),
// nothing is taken on time alone: an attempt waits as long as any reply takes,
// on the wire too, before it is asked again.
TEST_F(Reader, WhereLinesComeLateOftenTheAttemptWaitsTheLongest) {
    showLoss();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            answered("#010", ">+01.000");
        send("#011");
        EXPECT_EQ(reader.AttemptTimeOut(now), i < 3 ? kTimeOut : kLongest + kSettle) << i;
        wait(250);
        feed(">+01.010\r");
        ASSERT_EQ(poll(), Outcome::Reply);
    }
    // Given up after that long, its line can come no more.
    send("#012");
    timeOut();
    EXPECT_TRUE(mayLeave("#013"));
}

// A module most of whose lines come later than the busy time-out is awaited
// as long as they take, with a margin, rather than asked again; once its
// lines come in time, its time-out is the busy time-out again.
TEST_F(Reader, TheTimeOutFollowsHowLateAModulesLinesCome) {
    reader.SetBusyTimeOut(100);
    for (int i = 0; i < 12; ++i) {
        send("#010");
        wait(130);
        feed(">+01.000\r");
        ASSERT_EQ(poll(), Outcome::Reply);
        wait(5);
    }
    send("#010");
    EXPECT_EQ(reader.AttemptTimeOut(now), 130 * 3 / 2 + kSettle);
    wait(kPrompt);
    feed(">+01.000\r");
    ASSERT_EQ(poll(), Outcome::Reply);
    for (int i = 0; i < 16; ++i)
        answered("#011", ">+01.010");
    send("#010");
    EXPECT_EQ(reader.AttemptTimeOut(now), 100u);
}

// A command that goes out while a line of another may still come (a blocking
// command whose wait ran out) takes no line that may be the other's.
TEST_F(Reader, ALineThatMayBeAnotherCommandsIsNeverTaken) {
    send("#010");
    timeOut();
    ASSERT_FALSE(mayLeave("$012"));
    reader.Sent("$012", now); // it leaves all the same
    wait(kPrompt);
    feed(">+01.000\r");
    EXPECT_EQ(poll(), Outcome::Pending);
    wait(kSettle);
    EXPECT_EQ(poll(), Outcome::Pending);
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    wait(kPrompt);
    feed("!01400600\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, "!01400600");
}

// A command waited for as long as any reply takes, and a reply's time for
// the line on the wire, owes nothing.
TEST_F(Reader, ACommandWaitedForTheLongestOwesNothing) {
    send("$012");
    wait(kLongest);
    reader.GiveUp(now);
    EXPECT_FALSE(mayLeave("$01M")) << "its line may still be on the wire";
    wait(kSettle);
    EXPECT_TRUE(mayLeave("$01M"));
}

// The ledger never forgets a send: when it holds the most, even the same
// command waits.
TEST_F(Reader, ACommandWaitsOnceItOwesTheMostLines) {
    int sends = 0;
    while (reader.MayLeave("#010", now, true) && sends < 20) {
        reader.Sent("#010", now);
        reader.GiveUp(now);
        ++sends;
    }
    EXPECT_EQ(sends, ReplyReader::kMostOwed);
    wait(kPrompt);
    feed(">+01.000\r");
    EXPECT_TRUE(reader.MayLeave("#010", now, true));
}

// A line that has begun is read to its end; one cut off in its reply time was
// the command's line.
TEST_F(Reader, ABegunLineIsReceivingUntilItEndsOrFallsQuiet) {
    send("#010");
    wait(kPrompt);
    feed(">+01.0");
    wait(kSettle - 1);
    EXPECT_TRUE(reader.Receiving(now));
    EXPECT_FALSE(reader.MayLeave("#010", now, true)) << "never into a line";
    wait(1);
    EXPECT_FALSE(reader.Receiving(now));
    EXPECT_EQ(poll(), Outcome::Pending);
    reader.GiveUp(now);
    EXPECT_TRUE(mayLeave("#011")) << "the cut-off line was the command's";
}

// A line is copied only within the limit of the call that takes it.
TEST_F(Reader, ALineIsTakenOnlyWithinTheCallersLimit) {
    send("#010");
    wait(kPrompt);
    feed(">+01.000\r");
    EXPECT_EQ(poll(8), Outcome::Pending);
    EXPECT_STREQ(line, "");
    wait(kSettle);
    EXPECT_EQ(poll(8), Outcome::WrongReply);
    EXPECT_EQ(notes, std::vector<std::string>{"Reply too long"});
}

// A device that went away owes nothing any more.
TEST_F(Reader, NothingIsOwedOnceTheDeviceWentAway) {
    send("#010");
    timeOut();
    EXPECT_FALSE(mayLeave("#011"));
    reader.DeviceGone();
    EXPECT_TRUE(mayLeave("#011"));
}

} // namespace
