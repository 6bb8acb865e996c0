// The port's reply reader on its own: bytes fed at ticks the test chooses,
// its decision read back. No port, no thread.
#include "bus/framing.h"
#include "bus/reply_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr DWORD kSettle = 51;   // a reply's time at 9600 baud
constexpr DWORD kPrompt = 10;   // when a module's reply begins after its command
constexpr DWORD kTimeOut = 300; // the busy time-out
constexpr DWORD kLongestWait = ReplyReader::LongestWaitMs(kSettle);

using Outcome = ReplyReader::Outcome;
using Blocked = ReplyReader::Blocked;

class Reader : public ::testing::Test {
  protected:
    Reader() : reader(record) {
        notes.clear();
        reader.SetSettleMs(kSettle);
        reader.SetLimit(120);
        reader.SetBusyTimeOut(kTimeOut);
    }

    // A command that may leave leaves; `again`: as a send of the request
    // sent last.
    void send(const std::string& command, bool again = false) {
        ASSERT_TRUE(reader.MayLeave(command, now, again ? request : 0)) << command;
        request = reader.Sent(command, false, now);
    }
    void feed(const std::string& bytes) { reader.Feed(bytes, now); }
    void wait(DWORD ms) { now += ms; }
    Outcome poll(int limit = 121) { return reader.Poll(now, line, limit); }
    Blocked why(const std::string& command, bool again = false) {
        return reader.AskToLeave(command, now, again ? request : 0);
    }
    // The awaited attempt ends at its time-out without its line.
    void timeOut() {
        wait(reader.AttemptTimeOut());
        reader.GiveUp(now);
    }
    // The command is answered in its reply time, and the reply taken.
    void answered(const std::string& command, const std::string& reply) {
        send(command);
        wait(kPrompt);
        feed(reply + "\r");
        ASSERT_EQ(poll(), Outcome::Reply) << command;
        ASSERT_EQ(line, reply);
        wait(5);
    }
    // The module's configuration is read, as every module's start does: its
    // reply becomes its fence.
    static std::string query(int address) {
        char text[8];
        std::snprintf(text, sizeof text, "$%02X2", address);
        return text;
    }
    static std::string configuration(int address) {
        char text[16];
        std::snprintf(text, sizeof text, "!%02X400600", address);
        return text;
    }
    static std::string read(int address, int channel = 0) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%X", address, channel);
        return text;
    }
    static std::string value(int address) {
        char text[16];
        std::snprintf(text, sizeof text, ">+%02X.000", address);
        return text;
    }
    // A module's start reads its configuration (its fence), and then its
    // channels are read: the form of a read's line is known.
    void started(int address) {
        answered(query(address), configuration(address));
        answered(read(address), value(address));
    }
    // `command` waits for a fence, which leaves; the fence's command.
    std::string fenceFor(const std::string& command) {
        EXPECT_EQ(why(command), Blocked::FenceDue) << command;
        const std::string fence = reader.FenceCommand().command.data();
        reader.Sent(fence, reader.FenceCommand().checksum, now);
        return fence;
    }

    static void record(int, const char* note) { notes.push_back(note); }
    static inline std::vector<std::string> notes;

    ReplyReader reader;
    int request = 0;        // the request of the last command sent
    DWORD now = 0xFFFFF000; // the tick count wraps during the tests
    char line[121] = "";
};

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
    EXPECT_EQ(why("#011"), Blocked::No) << "nothing is owed";
}

// No single reply line: the port drops what comes until it is quiet, then
// tells a wrong reply. What was dropped settles nothing, however soon it
// came: noise can look like a line, and the command's own may still come.
TEST_F(Reader, WhatIsNoSingleReplyIsWrongOnceThePortIsQuietAndSettlesNothing) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        notes.clear();
        started(0x01);
        notes.clear();
        send("#010");
        wait(kPrompt);
        feed(c.bytes);
        EXPECT_EQ(poll(), Outcome::Pending);
        wait(kSettle - 1);
        feed("\x1B");
        EXPECT_EQ(poll(), Outcome::Pending) << "not while it goes on";
        EXPECT_EQ(why("#010", true), Blocked::LineComing) << "never into a burst";
        wait(kSettle);
        EXPECT_EQ(poll(), Outcome::WrongReply);
        EXPECT_EQ(notes, std::vector<std::string>{c.note});
        // Asked again, the command may leave; another waits for proof.
        EXPECT_EQ(why("#010", true), Blocked::No);
        EXPECT_EQ(why("#011"), Blocked::FenceDue);
    }
}

// Lines come in the order of the commands: after a time-out, the first send's
// late line and the second send's come one behind the other, either of them
// the reply; the other is dropped.
TEST_F(Reader, ALateLineAnswersTheCommandSentAgain) {
    send("#010");
    timeOut();
    send("#010", true);
    wait(100);
    feed(">+01.000\r"); // the first send's, late
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
    EXPECT_EQ(why("#011"), Blocked::Settling) << "the second send's line is still to come";
    wait(20);
    feed(">+01.001\r");
    EXPECT_EQ(poll(), Outcome::Pending) << "dropped: it answers nothing awaited";
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    EXPECT_EQ(why("#011"), Blocked::No);
}

// After a send given up on, a command of another request leaves only once
// the module that owes a line has proven its sends: its own fence's reply
// comes after its older lines, as it answers in order, or its lines came.
// Lines of other modules keep no order with its lines and prove nothing of
// them. What is left owed then is the fence, whose reply its text tells
// from any other line: it holds up nothing.
TEST_F(Reader, AModuleProvesItsOwnSendsWithItsOwnFence) {
    struct Case {
        const char* what;
        std::vector<std::string> before; // lines that come before the fence's reply
    } cases[] = {
        {"the given-up line was lost", {}},
        {"it comes late, in the next command's time", {">+02.000"}},
        {"both given-up lines come", {">+02.000", ">+02.001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        started(0x01);
        started(0x02);
        notes.clear();
        send("#020");
        timeOut();
        send("#020", true);
        timeOut();
        EXPECT_FALSE(reader.MayLeave("#010", now)) << "not on time alone";
        EXPECT_EQ(fenceFor("#010"), "$022") << "the module that owes, not the next command's";
        EXPECT_EQ(why("#010"), Blocked::Settling) << "one fence at a time";
        wait(kPrompt);
        feed(configuration(0x01) + "\r");
        EXPECT_EQ(why("#010"), Blocked::Settling) << "another module's line proves nothing";
        for (size_t i = 0; i < c.before.size(); ++i) {
            wait(kPrompt);
            feed(c.before[i] + "\r");
            EXPECT_EQ(why("#010"), i == 1 ? Blocked::No : Blocked::Settling) << c.before[i];
        }
        wait(kPrompt);
        feed(configuration(0x02) + "\r");
        EXPECT_EQ(why("#010"), Blocked::No);
        EXPECT_EQ(notes, std::vector<std::string>(c.before.size() + 1, "Late line dropped"));
        send("#010");
        wait(kPrompt);
        feed(">+01.000\r");
        EXPECT_EQ(poll(), Outcome::Reply);
    }
}

// A command asked again is its request's only where the caller names the
// request of a send of it that left: the same text alone proves nothing (a
// write that sent nothing, a new experiment's start query). Asked as a new
// request, it waits for an older send of that text, whose line is then no
// reply to it.
TEST_F(Reader, ACommandIsAskedAgainByItsRequestNotByItsText) {
    started(0x01);
    send("$01M");
    const int probe = request;
    timeOut();
    EXPECT_NE(why("$01M"), Blocked::No) << "a new request of the same text";
    EXPECT_EQ(reader.AskToLeave("$01M", now, probe), Blocked::No) << "the probe's own again";
    wait(kPrompt);
    feed("!01400600\r"); // the probe's late line
    EXPECT_EQ(why("$01M"), Blocked::No);
    send("$01M");
    EXPECT_NE(request, probe);
    wait(kPrompt);
    feed("!01400600\r");
    EXPECT_EQ(poll(), Outcome::Reply);
}

// A request held up names the module whose owed sends hold the port: not a
// module that owes only a query whose reply is told by its text, however
// much older its send, and still after a fence has left for the holder.
TEST_F(Reader, AHeldUpCommandNamesTheModuleThatHoldsThePort) {
    for (int a : {0x02, 0x03, 0x04})
        started(a);
    send(query(0x02));
    timeOut();
    send(read(0x03));
    timeOut();
    EXPECT_NE(why(read(0x04)), Blocked::No);
    EXPECT_EQ(reader.HeldUpBy(), 0x03);
    EXPECT_EQ(fenceFor(read(0x04)), query(0x03));
    EXPECT_EQ(reader.HeldUpBy(), 0x03) << "the fence's send names no other";
}

// The fence's reply may still come when the next command has left: its
// text tells it from the command's line.
TEST_F(Reader, AFencesLateReplyIsToldFromTheNextCommandsLine) {
    started(0x01);
    started(0x02);
    send("#020");
    timeOut();
    EXPECT_EQ(fenceFor("#010"), "$022");
    wait(kPrompt);
    feed(">+02.000\r"); // the given-up read's line: the fence proves nothing more
    EXPECT_EQ(why("#010"), Blocked::No);
    EXPECT_EQ(why("$022"), Blocked::Settling) << "a command whose line the fence's could be";
    send("#010");
    wait(kPrompt);
    feed(configuration(0x02) + "\r");
    EXPECT_EQ(poll(), Outcome::Pending);
    feed(">+01.000\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
}

// A module busy with a late line answers no fence at once. Once the most
// fences went unanswered, it is not fenced again until a line of its own
// comes; then the fences given up get a fence's time to answer (a module
// that answers in order answers them now), and where they do not, the same
// query fences it again. The next command leaves once a fence is answered;
// the late line never answers it.
TEST_F(Reader, ALateModuleIsFencedAgainOnceItsLineCame) {
    for (const bool fencesAnswer : {true, false}) {
        SCOPED_TRACE(fencesAnswer ? "the fences answer after the line" : "they never do");
        reader.Forget();
        started(0x01);
        started(0x02);
        send("#020");
        timeOut();
        send("#020", true);
        timeOut();
        EXPECT_EQ(fenceFor("#010"), "$022");
        wait(reader.AttemptTimeOut());
        EXPECT_EQ(fenceFor("#010"), "$022");
        wait(reader.AttemptTimeOut());
        EXPECT_EQ(why("#010"), Blocked::Settling) << "no third fence while it may be busy";
        wait(300);
        feed(">+02.222\r"); // the first send's line, late
        EXPECT_EQ(why("#010"), Blocked::Settling) << "the fences given up may answer now";
        if (fencesAnswer) {
            wait(kPrompt);
            feed(configuration(0x02) + "\r");
        } else {
            wait(kTimeOut);
            EXPECT_EQ(fenceFor("#010"), "$022") << "it answers again";
            wait(kPrompt);
            feed(configuration(0x02) + "\r");
        }
        EXPECT_EQ(why("#010"), Blocked::No);
        send("#010");
        wait(kPrompt);
        feed(">+01.000\r");
        EXPECT_EQ(poll(), Outcome::Reply);
        EXPECT_STREQ(line, ">+01.000");
    }
}

// A module never heard may still answer late: no other module's fence
// settles what it owes, and its line, when it comes within the longest wait,
// is never taken for another module's command.
TEST_F(Reader, AModuleNeverHeardIsWaitedOutNotBetOn) {
    started(0x01);
    started(0x02);
    send("#040");
    timeOut();
    wait(kLongestWait); // waited out once: it may still answer the next
    send("#040");
    timeOut();
    const DWORD sent = now - kTimeOut;
    EXPECT_EQ(why("#020"), Blocked::Settling) << "module 04 has no fence; none of 02's proves it";
    wait(1500);
    feed(">+04.000\r"); // late, within the longest wait
    EXPECT_EQ(why("#020"), Blocked::No) << "its line came: it owes nothing more";
    send("#020");
    wait(kPrompt);
    feed(">+02.000\r");
    ASSERT_EQ(poll(), Outcome::Reply);
    EXPECT_EQ(std::string(line), ">+02.000");

    // Never answering, it is waited out: the longest wait from its send.
    send("#041");
    timeOut();
    send("#041", true);
    timeOut();
    now = sent + 100000;
    const DWORD sentAgain = now;
    send("#041");
    timeOut();
    now = sentAgain + kLongestWait - 1;
    EXPECT_EQ(why("#020"), Blocked::Settling);
    wait(1);
    EXPECT_EQ(why("#020"), Blocked::No);
}

// A fence whose reply does not come is given up soon (twice its module's
// usual time and a reply's time): its reply, when it comes, still proves
// the order, and another fence follows. After the most fences, the module
// is waited out: as long as any reply may take from the send they were to
// prove.
TEST_F(Reader, AFenceLostGivesWayToAnotherThenToTheLongestWait) {
    started(0x01);
    started(0x02);
    for (int i = 0; i < 4; ++i)
        answered("#020", ">+02.000"); // module 02's time is known
    send("#020");
    const DWORD sent = now;
    timeOut();
    EXPECT_EQ(fenceFor("#010"), "$022");
    wait(2 * kPrompt + kSettle - 1);
    EXPECT_EQ(why("#010"), Blocked::Settling);
    wait(1);
    EXPECT_EQ(fenceFor("#010"), "$022") << "the first fence given up";
    wait(2 * kPrompt + kSettle);
    EXPECT_EQ(why("#010"), Blocked::Settling) << "no third fence";
    now = sent + kLongestWait - 1;
    EXPECT_EQ(why("#010"), Blocked::Settling);
    wait(1);
    EXPECT_EQ(why("#010"), Blocked::No) << "no line of the read can come any more";

    // A late reply of a fence given up proves the order as well.
    reader.Forget();
    started(0x01);
    for (int i = 0; i < 4; ++i)
        answered("#010", ">+01.000");
    send("#010");
    timeOut();
    EXPECT_EQ(fenceFor("#011"), "$012");
    wait(2 * kPrompt + kSettle);
    EXPECT_EQ(fenceFor("#011"), "$012");
    wait(100);
    feed(configuration(0x01) + "\r"); // the first fence's
    EXPECT_EQ(why("#011"), Blocked::No);
}

// Where no module's fence is known (no name or configuration query was
// answered), nothing proves the order: a given-up line is waited for as long
// as any reply may take, from its send and from the line falling free (a
// module busy with a line answers after it). Bytes that keep coming hold it
// no longer than a longest line more and a reply's time.
TEST_F(Reader, WithoutAFenceTheLineIsWaitedOut) {
    struct Case {
        const char* what;
        std::vector<DWORD> bytesAt; // after the second send
        DWORD freeAt;               // the send owes nothing from then on
    } cases[] = {
        {"a quiet line", {}, kLongestWait},
        {"a byte soon after", {100}, 100 + kLongestWait},
        {"a byte every 1.5 s", {1500, 3000, 4500, 6000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        send("#010");
        timeOut();
        send("#010", true);
        timeOut();
        EXPECT_EQ(why("#011"), Blocked::Settling);
        const DWORD sentAgain = now - kTimeOut;
        const DWORD freeAt = c.freeAt ? c.freeAt : reader.LongestOwedMs();
        for (DWORD at : c.bytesAt)
            if (at < freeAt) {
                now = sentAgain + at;
                feed("\x1B");
            }
        now = sentAgain + freeAt - 1;
        EXPECT_EQ(why("#011"), Blocked::Settling) << "the second send may still bring its line";
        wait(1);
        EXPECT_EQ(why("#011"), Blocked::No);
    }
}

// A query's known reply tells whose it is, also when nothing awaits it: it
// settles its module's sends up to the oldest such query, and no more: a
// later one is still owed.
TEST_F(Reader, AKnownReplySettlesUpToItsQuery) {
    started(0x01);
    started(0x02);
    send("#020");
    timeOut();
    EXPECT_EQ(fenceFor("#011"), "$022");
    wait(kPrompt);
    feed("\x1B");   // a byte: the module is not silent
    wait(kTimeOut); // module 02's time not yet known: the busy time-out
    EXPECT_EQ(fenceFor("#011"), "$022") << "the first fence given up";
    wait(kTimeOut);
    notes.clear();
    feed(configuration(0x02) + "\r"); // the first fence's, late, or the second's
    EXPECT_EQ(why("#011"), Blocked::No);
    EXPECT_TRUE(notes.empty()) << "a fence's reply is no late line";
    EXPECT_EQ(why("$022"), Blocked::Settling) << "the second fence's line may still come";
    feed(configuration(0x02) + "\r");
    EXPECT_EQ(why("$022"), Blocked::No);
}

// A line settles the sends of the one module that may have sent it, up to
// the oldest it may answer, as a module answers in order. A line that more
// than one module may have sent settles nothing; nor does one that no owed
// send can bring.
TEST_F(Reader, ALineSettlesOnlyTheSendsOfTheModuleThatMaySendIt) {
    struct Case {
        const char* what;
        std::vector<std::string> owing; // commands sent and given up, oldest first
        std::string line;
        bool settledAll;   // nothing is owed any more
        std::string fence; // the first fence then due: the oldest module that owes
    } cases[] = {
        {"one module's read", {"#010"}, ">+01.000", true, ""},
        {"the oldest of one module's reads", {"#010", "#011"}, ">+01.000", false, "$012"},
        {"two modules' reads", {"#010", "#020"}, ">+01.000", false, "$012"},
        {"a line no read brings", {"#010"}, "!01400600", false, "$012"},
        // Module 02's query brings only its known reply: the line is module
        // 01's, and settles only its sends.
        {"one module's read after another's query", {"$022", "#010"}, ">+01.000", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        started(0x01);
        started(0x02);
        for (const std::string& command : c.owing) {
            reader.Sent(command, false, now); // as a command that left without asking
            reader.GiveUp(now);
        }
        wait(kPrompt);
        feed(c.line + "\r");
        wait(kPrompt);
        EXPECT_EQ(reader.Expecting(), !c.settledAll);
        if (!c.fence.empty()) {
            // What is left owed is still proven by fences: nothing was
            // settled on a guess.
            EXPECT_EQ(fenceFor("#030"), c.fence);
        }
    }
}

// Only a module's own reply to its name or configuration query, checked and
// naming it, becomes a fence.
TEST_F(Reader, AFenceIsLearntFromACheckedReplyThatNamesItsModule) {
    struct Case {
        const char* what;
        std::string command;
        bool checksum;
        std::string reply;
        bool learnt;
    } cases[] = {
        {"a reply", "$012", false, "!01400600", true},
        {"with its checksum", "$012", true, "!01400600", true},
        {"a wrong checksum", "$012", true, "!01400600", false},
        {"another module's", "$012", false, "!02400600", false},
        {"a refusal", "$012", false, "?01", false},
        {"the name", "$01M", false, "!015019", true},
        {"another read", "$016", false, "!01FF", false},
        {"a name of 31 characters", "$01M", false, "!01" + std::string(28, 'N'), true},
        {"one too long to keep", "$01M", false, "!01" + std::string(29, 'N'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        std::string reply = c.reply;
        if (c.checksum) {
            char sum[8];
            std::snprintf(sum, sizeof sum, "%02X",
                          (CommandChecksum(reply) + (std::string(c.what) == "a wrong checksum")) &
                              0xFF);
            reply += sum;
        }
        ASSERT_TRUE(reader.MayLeave(c.command, now));
        reader.Sent(c.command, c.checksum, now);
        wait(kPrompt);
        feed(reply + "\r");
        ASSERT_EQ(poll(), Outcome::Reply);
        answered("#010", ">+01.000");
        send("#010");
        timeOut();
        EXPECT_EQ(why("#011"), c.learnt ? Blocked::FenceDue : Blocked::Settling);
        if (c.learnt) {
            EXPECT_EQ(std::string(reader.FenceCommand().command.data()), c.command);
            EXPECT_EQ(reader.FenceCommand().checksum, c.checksum);
        }
    }
}

// A configuration command "%AANNTTCCFF" changes the reply to the
// configuration query; one that moves the module or switches its checksums
// changes what its name query brings too. The name query is preferred: a
// configuration leaves its reply as it was.
TEST_F(Reader, AConfigurationCommandForgetsTheRepliesItChanges) {
    started(0x01);
    answered("$01M", "!015019");
    send("#010");
    timeOut();
    EXPECT_EQ(fenceFor("#011"), "$01M");
    wait(kPrompt);
    feed("!015019\r");
    answered("%0101080600", "!01");
    send("#010");
    timeOut();
    EXPECT_EQ(fenceFor("#011"), "$01M") << "the same address and checksums";
    wait(kPrompt);
    feed("!015019\r");
    answered("%0101080640", "!01");
    send("#010");
    timeOut();
    EXPECT_EQ(why("#011"), Blocked::Settling) << "checksums switched on: neither is known";

    // A module moved to an address whose replies were known (another module
    // was there) does not answer them.
    reader.Forget();
    started(0x02);
    answered("$02M", "!025019");
    answered("%0102080600", "!02");
    send("#020");
    timeOut();
    EXPECT_EQ(why("#021"), Blocked::Settling) << "no reply of address 02 is known";
}

// A query whose reply is known, given up, holds up no command whose line
// could not be that reply: its line, if it comes, is told by its text. The
// same query again waits for it, or for as long as it may take.
TEST_F(Reader, AQueryGivenUpHoldsUpOnlyWhatCouldBringItsReply) {
    started(0x01);
    send("$012");
    const DWORD sent = now;
    timeOut();
    EXPECT_EQ(why("#010"), Blocked::No);
    EXPECT_EQ(why("$012"), Blocked::Settling);
    now = sent + kLongestWait;
    EXPECT_EQ(why("$012"), Blocked::No);
    send("$012");
    timeOut();
    send("#010");
    wait(kPrompt);
    feed(configuration(0x01) + "\r"); // the query's line, late
    EXPECT_EQ(poll(), Outcome::Pending);
    feed(">+01.000\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_EQ(why("$012"), Blocked::No);
}

// A fence is settled by its own line only (its reply, or its module's
// refusal of it), or by a line of an older send of its module: not by the
// line another query brings, nor by another module's refusal. A refusal
// where an older send of the module is owed answers the oldest.
TEST_F(Reader, AFenceIsSettledOnlyByItsOwnLine) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool settled;
    } cases[] = {
        {"its reply", {"!015019"}, true},
        {"its module's refusal", {"?01"}, true},
        {"another query's reply", {"!01400600"}, false},
        {"another module's refusal", {"?02"}, false},
        {"a refusal of the read, then the reply", {"?01", "!015019"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        started(0x01);
        answered("$01M", "!015019");
        send("#010");
        timeOut();
        EXPECT_EQ(fenceFor("#011"), "$01M");
        if (c.lines.size() < 2) {
            wait(kPrompt);
            feed(">+01.000\r"); // the read's line
            EXPECT_EQ(why("#011"), Blocked::No);
        }
        for (const std::string& l : c.lines) {
            wait(kPrompt);
            feed(l + "\r");
        }
        EXPECT_EQ(why("$01M"), c.settled ? Blocked::No : Blocked::Settling);
    }
}

// A fence is a query whose reply no owed line can equal: where a module's
// data line has the form (mark and length) of its configuration reply, the
// name query fences it, and the other way round. Such a data line settles
// what it may answer, never the fence.
TEST_F(Reader, AFenceIsAQueryNoOwedLineCanImitate) {
    struct Case {
        const char* what;
        std::string data;  // what the module's "$046" brings
        std::string fence; // the query that fences it
        std::string imitation;
        std::string reply;
    } cases[] = {
        {"a data line of the configuration's form", "!12340000", "$04M", "!04400600", "!044050"},
        {"a data line of the name's form", "!123400", "$042", "!044050", "!04400600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        answered("$042", "!04400600");
        answered("$04M", "!044050");
        answered("$046", c.data);
        send("$046");
        timeOut();
        EXPECT_EQ(fenceFor("$046"), c.fence);
        wait(kPrompt);
        feed(c.imitation + "\r"); // the read's line, equal to the other query's reply
        EXPECT_EQ(why(c.fence), Blocked::Settling) << "it answered the read, not the fence";
        EXPECT_EQ(why("$046"), Blocked::No);
        feed(c.reply + "\r");
        EXPECT_EQ(why(c.fence), Blocked::No);
    }
    // A read whose lines were never seen may bring any line: no fence can be
    // told from it, and it is waited out.
    reader.Forget();
    answered("$042", "!04400600");
    answered("$04M", "!044050");
    send("$046");
    timeOut();
    EXPECT_EQ(why("$047"), Blocked::Settling);
}

// A fence's reply cut off ends in the fence's own time, as a data reply cut
// off ends with its attempt, not the longest wait later: it proves nothing,
// and another fence follows.
TEST_F(Reader, AFencesReplyCutOffEndsInItsOwnTime) {
    started(0x01);
    answered("$01M", "!015019");
    send("#010");
    timeOut();
    EXPECT_EQ(fenceFor("#011"), "$01M");
    const DWORD fenceSent = now;
    wait(kPrompt);
    notes.clear();
    feed("!0150");
    wait(kSettle);
    EXPECT_EQ(why("#011"), Blocked::Settling) << "within the fence's time";
    now = fenceSent + kTimeOut;
    EXPECT_EQ(fenceFor("#011"), "$01M");
    EXPECT_EQ(notes, std::vector<std::string>{"Not a reply"});
    wait(kPrompt);
    feed("!015019\r");
    EXPECT_EQ(why("#011"), Blocked::No);
}

// Both lines of a request sent twice may come before the reply is taken:
// the first is the reply, the second the other send's, dropped.
TEST_F(Reader, BothLinesOfARequestSentTwiceComeTogether) {
    send("#010");
    timeOut();
    send("#010", true);
    wait(kPrompt);
    feed(">+01.000\r>+01.001\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    EXPECT_EQ(why("#011"), Blocked::No) << "both sends came";
}

// A line behind the reply decided goes to the request's later send only
// where no other owed send may have brought it: here module 02's late query
// line. The resend's own line may still come, and is no reply to the next.
TEST_F(Reader, ALineBehindTheReplyIsBookedOnlyWhereNoOtherSendMayHaveBroughtIt) {
    started(0x01);
    started(0x02);
    send(query(0x02));
    timeOut(); // a query whose kept reply holds up no read
    send("#010");
    timeOut();
    send("#010", true);
    wait(kPrompt);
    feed(value(0x01) + "\r" + configuration(0x02) + "\r");
    ASSERT_EQ(poll(), Outcome::Reply);
    EXPECT_EQ(std::string(line), value(0x01));
    EXPECT_EQ(why("#011"), Blocked::FenceDue) << "the resend of #010 may still bring its line";
}

// A module more than one in five of whose lines begin later than a reply's
// time is awaited as long as four in five of them take, half again and a
// reply's time, rather than asked again; once its lines come in time, its
// time-out is the busy time-out again. A line of a request sent twice, whose
// send is not known, counts as the shortest it can have taken: from the
// last send before it.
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
    EXPECT_EQ(reader.AttemptTimeOut(), 130u * 3 / 2 + kSettle);
    wait(kPrompt);
    feed(">+01.000\r");
    ASSERT_EQ(poll(), Outcome::Reply);
    for (int i = 0; i < 16; ++i) {
        send("#011");
        wait(120);
        reader.GiveUp(now);
        send("#011", true);
        wait(90); // 210 ms after the first send, if it was the first's
        feed(">+01.010\r");
        ASSERT_EQ(poll(), Outcome::Reply);
        wait(kLongestWait);
        ASSERT_EQ(why("#010"), Blocked::No);
    }
    send("#010");
    EXPECT_EQ(reader.AttemptTimeOut(), 90u * 3 / 2 + kSettle);
    wait(kPrompt);
    feed(">+01.000\r");
    ASSERT_EQ(poll(), Outcome::Reply);
    for (int i = 0; i < 16; ++i)
        answered("#011", ">+01.010");
    send("#010");
    EXPECT_EQ(reader.AttemptTimeOut(), 100u);
}

// A module's time is known once 4 of its lines were timed: the one at four
// fifths of its last lines, sorted by how long they took. Its wait is that
// time, half again and a reply's time, at most the longest reply time and
// never less than the busy time-out.
TEST_F(Reader, AModulesWaitFollowsFourInFiveOfItsLinesWithinItsBounds) {
    struct Case {
        const char* what;
        DWORD busyTimeOut;
        std::vector<std::pair<int, DWORD>> lines; // how many took how long
        DWORD awaited;
    } cases[] = {
        {"three late lines tell nothing yet", 100, {{3, 130}}, 100},
        {"four do", 100, {{4, 130}}, 130 * 3 / 2 + kSettle},
        {"one in four late", 100, {{12, 20}, {4, 400}}, 400 * 3 / 2 + kSettle},
        {"three in sixteen late", 100, {{13, 20}, {3, 400}}, 100},
        {"at most the longest reply time", 100, {{4, 1800}}, ReplyReader::kLongestReplyMs},
        {"never less than the busy time-out", 1500, {{4, 100}}, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        reader.SetBusyTimeOut(c.busyTimeOut);
        for (const auto& [count, ms] : c.lines)
            for (int i = 0; i < count; ++i) {
                send("#010");
                wait(ms);
                feed(">+01.000\r");
                ASSERT_EQ(poll(), Outcome::Reply);
                wait(5);
            }
        send("#010");
        EXPECT_EQ(reader.AttemptTimeOut(), c.awaited);
    }
}

// A module whose every line comes after its attempts ended is still timed:
// a line nothing awaits teaches its module's time where the sends it may
// answer are of one request, counted from the last of them before it. So
// the module is awaited long enough to be read.
TEST_F(Reader, LinesThatCameTooLateTeachTheModulesTimeToo) {
    reader.SetBusyTimeOut(100);
    for (int i = 0; i < 5; ++i) {
        send("#010");
        timeOut();
        send("#010", true);
        timeOut(); // the request ended without its line
        wait(1000);
        feed(">+01.000\r"); // the first send's, 1200 ms after it
        wait(100);
        feed(">+01.000\r"); // the second's
        ASSERT_EQ(why("#011"), Blocked::No);
    }
    send("#011");
    EXPECT_GT(reader.AttemptTimeOut(), 1200u);
    wait(1200);
    feed(">+01.010\r");
    EXPECT_EQ(poll(), Outcome::Reply);
}

// A module more than three in four of whose requests given up brought their
// line only after they had ended is awaited as long as the latest of those
// lines took from its request's first send, half again and a reply's time:
// asking again costs it the value. Where the line came early for the send
// asked again (the first was lost), asking again paid.
TEST_F(Reader, RequestsWhoseLinesCameAfterTheyEndedAreAwaitedLonger) {
    constexpr DWORD kAfterEnd = 900;                 // after both attempts ended
    constexpr DWORD kForResend = kTimeOut + kPrompt; // early for the send asked again
    struct Case {
        const char* what;
        std::vector<DWORD> lineAt; // each request's line, after its first send
        DWORD awaited;
    } cases[] = {
        {"lines after their request ended",
         {kAfterEnd, kAfterEnd, kAfterEnd},
         kAfterEnd * 3 / 2 + kSettle},
        {"lines early for the send asked again", {kForResend, kForResend, kForResend}, kTimeOut},
        {"one line after its request ended: too few to tell", {kAfterEnd}, kTimeOut},
        {"three in four after their request ended",
         {kAfterEnd, kAfterEnd, kForResend, kAfterEnd},
         kTimeOut},
        {"four in five after their request ended",
         {kAfterEnd, kAfterEnd, kForResend, kAfterEnd, kAfterEnd},
         kAfterEnd * 3 / 2 + kSettle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader.Forget();
        for (const DWORD lineAt : c.lineAt) {
            const bool ended = lineAt > 2 * kTimeOut;
            send("#010");
            const DWORD first = now;
            wait(kTimeOut);
            reader.GiveUp(now);
            send("#010", true);
            if (ended) {
                wait(kTimeOut);
                reader.GiveUp(now);
            }
            now = first + lineAt;
            feed(">+01.000\r");
            if (!ended) {
                ASSERT_EQ(poll(), Outcome::Reply);
            }
            wait(kLongestWait); // the other send's line no longer comes
            ASSERT_EQ(why("#011"), Blocked::No);
            if (&lineAt == &c.lineAt.front()) {
                EXPECT_EQ(reader.AttemptTimeOut(), kTimeOut) << "not on one request";
            }
        }
        send("#011");
        EXPECT_EQ(reader.AttemptTimeOut(), c.awaited);
    }
}

// The forms of a command's lines are learnt per module: what one module's
// status query brought says nothing of another's, whose line may then be
// any, the fence's reply too. No fence is sent that such a line could equal.
TEST_F(Reader, TheFormsOfLinesAreLearntPerModule) {
    started(0x01);
    started(0x02);
    answered("$016", "!01FF00");
    send("$026");
    timeOut();
    EXPECT_EQ(why("#010"), Blocked::Settling)
        << "module 02's status line may look like its fence's";
}

// A command that goes out while a line of another may still come (a blocking
// command whose wait ran out) takes no line that may be the other's.
TEST_F(Reader, ALineThatMayBeAnotherCommandsIsNeverTaken) {
    send("#010");
    timeOut();
    ASSERT_NE(why("$012"), Blocked::No);
    reader.Sent("$012", false, now); // it leaves all the same
    wait(kPrompt);
    feed(">+01.000\r");
    EXPECT_EQ(poll(), Outcome::Pending);
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    wait(kPrompt);
    feed("!01400600\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, "!01400600");
}

// A command waited for as long as any reply takes, and a reply's time for
// the line on the wire, owes nothing; a line no send owes is dropped.
TEST_F(Reader, ACommandWaitedForTheLongestOwesNothing) {
    send("$012");
    wait(ReplyReader::kLongestReplyMs);
    reader.GiveUp(now);
    EXPECT_NE(why("$01M"), Blocked::No) << "its line may still be on the wire";
    wait(kSettle);
    EXPECT_EQ(why("$01M"), Blocked::No);
    feed("!01400600\r");
    EXPECT_EQ(notes, std::vector<std::string>{"Late line dropped"});
    EXPECT_EQ(why("$01M"), Blocked::No);
}

// The ledger never forgets a send: when it holds the most, even the same
// command waits.
TEST_F(Reader, ACommandWaitsOnceItOwesTheMostLines) {
    int sends = 0;
    while (reader.MayLeave("#010", now, request) && sends < 20) {
        request = reader.Sent("#010", false, now);
        reader.GiveUp(now);
        ++sends;
    }
    EXPECT_EQ(sends, ReplyReader::kMostOwed);
    wait(kPrompt);
    feed(">+01.000\r");
    EXPECT_TRUE(reader.MayLeave("#010", now, request));
}

// A line that has begun is read to its end; one cut off proves nothing (its
// command's line may still come). One whose bytes stop for as long as any
// reply takes is noise and holds nothing up.
TEST_F(Reader, ABegunLineIsReceivingUntilItEndsOrFallsQuiet) {
    started(0x01);
    notes.clear();
    send("#010");
    wait(kPrompt);
    feed(">+01.0");
    wait(kSettle - 1);
    EXPECT_TRUE(reader.Receiving(now));
    EXPECT_EQ(why("#010", true), Blocked::LineComing) << "never into a line";
    wait(1);
    EXPECT_FALSE(reader.Receiving(now));
    EXPECT_EQ(poll(), Outcome::Pending);
    reader.GiveUp(now);
    EXPECT_EQ(why("#011"), Blocked::FenceDue) << "the cut-off line settled nothing";
    wait(kLongestWait);
    EXPECT_EQ(poll(), Outcome::Pending);
    EXPECT_EQ(notes, std::vector<std::string>{"Not a reply"});
}

// A line cut off settles nothing, also once it has been quiet for as long as
// any reply takes and is dropped as noise: an attempt that waits longer (a
// busy time-out set above the longest wait) still takes its own line.
TEST_F(Reader, ACutOffLineDroppedAsNoiseSettlesNothing) {
    reader.SetBusyTimeOut(3000);
    started(0x01);
    notes.clear();
    send("#010");
    wait(kPrompt);
    feed(">+01");
    wait(kLongestWait);
    EXPECT_EQ(poll(), Outcome::Pending);
    EXPECT_EQ(notes, std::vector<std::string>{"Not a reply"});
    wait(100);
    feed(">+01.000\r");
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_STREQ(line, ">+01.000");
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

// A device that went away takes the line being read with it; what was
// sent may still be answered once it is back, so it is still owed: the same
// request may be asked again, another waits.
TEST_F(Reader, WhatWasSentBeforeTheDeviceWentAwayIsStillOwed) {
    send("#010");
    wait(kPrompt);
    feed(">+01");
    reader.DeviceGone();
    EXPECT_FALSE(reader.Receiving(now));
    EXPECT_EQ(why("#011"), Blocked::Settling);
    EXPECT_EQ(why("#010", true), Blocked::No);
    send("#010", true);
    wait(kPrompt);
    feed(">+01.000\r"); // the first send's
    EXPECT_EQ(poll(), Outcome::Reply);
    EXPECT_EQ(why("#011"), Blocked::Settling) << "the second send's line may still come";
}

// A new experiment forgets what was learnt of the modules, not what earlier
// sends may still bring: the first command waits for it, and its line is
// no reply to the new command. A send the clock puts later than now, or
// longer ago than any reply takes, owes nothing.
TEST_F(Reader, ANewExperimentWaitsForWhatTheLastOneOwes) {
    started(0x01);
    send("#010");
    timeOut();
    reader.NewExperiment(now);
    EXPECT_EQ(why("$012"), Blocked::Settling) << "no fence is known any more";
    wait(500);
    feed(">+01.000\r");
    EXPECT_EQ(why("$012"), Blocked::No) << "its line came";
    send("$012");
    EXPECT_EQ(poll(), Outcome::Pending);

    reader.Forget();
    send("#010");
    const DWORD sent = now;
    timeOut();
    now = sent + kLongestWait;
    reader.NewExperiment(now);
    EXPECT_EQ(why("$012"), Blocked::No) << "waited out";
    reader.Forget();
    send("#010");
    timeOut();
    now -= 100000; // a clock started over
    reader.NewExperiment(now);
    EXPECT_EQ(why("$012"), Blocked::No);
}

} // namespace
