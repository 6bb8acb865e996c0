// One port's reply reader: it takes the bytes the port brings, with the tick
// they came at, and decides for each line whether it answers the command
// awaited. Replies carry neither address nor channel, so that follows only
// from the order of the lines and from time (docs/serial.md, "Replies on a
// polled bus"). Its rules, all kept here:
//
// - Lines come in the order of the sends, each send one line at most, and no
//   later than the longest reply time after it was sent and the line fell
//   free. The reader keeps every send whose line may still come, oldest
//   first; a line is the awaited reply only when every send it may answer is
//   a send of the awaited request.
// - Another command leaves only once every older send has come or is written
//   off, by what the port has shown: lost lines and no late line lately.
// - A line that may be an older send's is held a reply's time: a second line
//   behind it shows two answers; alone, it is taken only in its command's
//   reply time from a module that answers, where lines seldom come late.
// - A reply is a line alone; a spoilt burst is dropped until the port is
//   quiet. A line that has begun is read to its end, even past a time-out.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <string_view>

class ReplyReader {
  public:
    // Where the reader's notes go (the RS-232 monitor), with its port; may
    // be null.
    using NoteSink = void (*)(int port, const char* note);

    // The longest wait for any reply: a command waited for that long owes nothing.
    static constexpr DWORD kLongestReplyMs = 2000;
    // Characters of a line the reader keeps; a caller's limit may be lower.
    static constexpr int kMaxLine = 400;
    // Sends whose lines may still come; with that many, no command leaves.
    static constexpr int kMostOwed = 8;
    // How long a late line counts as lately.
    static constexpr DWORD kLateMemoryMs = 30000;
    // Lines come late often when this share of the last lines or so did;
    // then nothing is taken on time alone.
    static constexpr DWORD kOftenLatePercent = 3;
    static constexpr DWORD kLateShareLines = 64;
    // Lines of a module whose send is known before its reply time is.
    static constexpr int kKnownAfter = 4;

    explicit ReplyReader(NoteSink notes = nullptr, int port = 0) : notes_(notes), port_(port) {}

    // A reply's time at the port's rate: a command and a long reply on the
    // wire, and a module's turnaround.
    void SetSettleMs(DWORD ms) { settleMs_ = ms; }
    DWORD SettleMs() const { return settleMs_; }
    // The longest reply time and a reply's time (`settleMs`) for the line on
    // the wire: a send waited for that long owes nothing.
    static constexpr DWORD LongestWaitMs(DWORD settleMs) { return kLongestReplyMs + settleMs; }
    // Characters a reply may have; a longer line spoils it.
    void SetLimit(int limit);

    // `command` may leave now: every send of another request has come or is
    // written off. `again`: the command is asked again within its request.
    bool MayLeave(std::string_view command, DWORD now, bool again = false);
    // Why a command may not leave: bytes are still coming, or older sends
    // may still bring their lines.
    enum class Blocked { No, LineComing, LinesOwed };
    Blocked WhyBlocked(std::string_view command, DWORD now, bool again = false);

    // A command that a module answers left the port. What came before it and
    // is not yet taken is no reply to it.
    void Sent(std::string_view command, DWORD now);
    void Feed(std::string_view bytes, DWORD now);
    // Bytes that waited in the input when a command is to leave: no reply to
    // it, dropped without a note of their own, though the lines among them
    // count as come.
    void Discard(std::string_view bytes, DWORD now);

    enum class Outcome { Pending, Reply, WrongReply, NoLine };
    // The awaited line once it is decided: Reply with the line in `out`
    // (holds `limit` characters; the line is shorter), WrongReply when it
    // was spoilt and the port is quiet again, or NoLine when a line that may
    // have been it was taken for an older send's and nothing came behind it
    // in a reply's time: the attempt ends as at its time-out.
    Outcome Poll(DWORD now, char* out, int limit);

    // The attempt awaited ends without its line, which may still come;
    // unless it was waited for as long as any reply takes.
    void GiveUp(DWORD now);
    // The port's busy time-out: how long an attempt waits for its line.
    void SetBusyTimeOut(DWORD ms) { busyTimeOutMs_ = ms; }
    // How long the attempt awaited waits for its line: the busy time-out, or
    // as long as its module's last line took, with a margin, when that is
    // longer (at most the longest reply).
    DWORD AttemptTimeOut(DWORD now) const;
    // A line has begun and its bytes are still coming, or it has come and
    // waits to be decided or taken.
    bool Receiving(DWORD now) const;
    // A line of some send may still come, or a burst is being dropped: what
    // comes is read as a line, not discarded.
    bool Expecting() const;
    // The port's device went away: what it owed never comes.
    void DeviceGone();
    // A new experiment: nothing owed, nothing learnt.
    void Forget();

  private:
    // What the bytes coming in are doing.
    enum class Receiver {
        Quiet,    // between lines
        Reading,  // a line has begun
        Dropping, // a spoilt burst, until the port is quiet for a reply's time
    };
    // The awaited command's line.
    enum class Verdict {
        None,
        Held,  // come while older sends may bring lines: a second line may follow
        Ready, // its reply, to be taken
    };
    // A send whose line may still come.
    enum class Owed {
        Awaited,    // the attempt waits for it
        GivenUp,    // the attempt ended without it; it may well still come
        WrittenOff, // awaited as long as its module's lines take; held suspect
    };
    // What the port's lines have shown lately, which decides how far the
    // reader goes on time alone.
    enum class PortLines {
        Unproven,  // no given-up line has been seen not to come
        Losing,    // given-up lines were lost, and none came late lately
        Late,      // a line came late lately
        OftenLate, // lines come late often
    };

    struct Send {
        std::array<char, 32> command{};
        int request = 0;
        unsigned char module = 0;
        DWORD sentAt = 0;
        Owed state = Owed::Awaited;
    };
    // What the reader has seen of one module's lines.
    struct ModuleTiming {
        // From its command to its line, for its last lines.
        std::array<unsigned short, 16> replies{};
        unsigned char count = 0, next = 0;
        unsigned char unanswered = 0; // attempts in a row left without a line
        // The time within which `percent` of its last lines came.
        DWORD within(int percent) const;
        DWORD typicalMs() const { return within(50); }
        DWORD usualMs() const { return within(80); }
    };
    struct Line {
        std::array<char, kMaxLine + 1> text{};
        int length = 0;
        DWORD start = 0;
        std::string_view view() const { return {text.data(), static_cast<size_t>(length)}; }
    };

    void note(const char* text) const;
    ModuleTiming& timingOf(const Send& send) { return modules_[send.module]; }
    const ModuleTiming& timingOf(const Send& send) const { return modules_[send.module]; }
    void learn(ModuleTiming& module, DWORD ms, DWORD now);
    void countLine(bool late, DWORD now);

    Send* awaited();
    const Send* awaited() const;
    void eraseAt(int index);
    void popFront();
    void popAllBut(int request);
    void endAttempt(Send& send);
    void advance(DWORD now);
    DWORD longestWait() const { return LongestWaitMs(settleMs_); }
    DWORD writeOffAfter(const Send& send, DWORD now) const;
    PortLines portLines(DWORD now) const;
    DWORD charMs() const;
    DWORD timeOutOf(const Send& send) const;
    DWORD earliestReply(const Send& send) const;
    bool inReplyTime(const Send& send, DWORD lineStart) const;

    void lineEnded(DWORD now);
    void decide(DWORD now);
    // `late`: the line came later than any send now awaited could bring it.
    void dropAsLate(bool olderOwed, DWORD lineStart, DWORD now, bool late = true);
    void takeHeld();
    // `burstStart`: when what is dropped began, which tells whether it may
    // be the awaited line garbled.
    void spoil(const char* why, DWORD now, DWORD burstStart);
    void spoil(const char* why, DWORD now) { spoil(why, now, now); }
    void endDropping();
    void abandonInput();

    NoteSink notes_;
    int port_ = 0;
    bool muted_ = false;
    DWORD settleMs_ = 51;
    DWORD busyTimeOutMs_ = 1500;
    int limit_ = kMaxLine;

    // Room beyond kMostOwed for blocking commands that waited their longest.
    std::array<Send, 2 * kMostOwed> ledger_{};
    int owed_ = 0;
    int request_ = 0;
    DWORD frontSince_ = 0; // when the oldest send became the oldest
    DWORD lastSeen_ = 0;   // the tick of the last call
    // The command MayLeave last let go, and whether it was asked again.
    std::array<char, 32> leaving_{};
    bool leavingAgain_ = false;
    // What the port has shown: a line given up on that never came, and when
    // a line of any of its modules last came late.
    bool lossShown_ = false;
    bool lateSeen_ = false;
    DWORD lateAt_ = 0;
    // The share of its lines of known send that came late, lately, in 1/65536.
    DWORD lateShare_ = 0;
    std::array<ModuleTiming, 256> modules_{};

    Receiver receiver_ = Receiver::Quiet;
    Verdict verdict_ = Verdict::None;
    Line line_;            // being read
    Line decided_;         // held or ready
    DWORD burstStart_ = 0; // of what is being dropped
    DWORD holdUntil_ = 0;
    bool heldMayAnswer_ = false; // alone, the held line is the awaited reply
    bool heldInTime_ = false;    // it came in the awaited command's reply time
    // A line dropped as an older send's may have been the awaited one: the
    // attempt ends unless a line comes by then.
    bool lineMaybeLost_ = false;
    DWORD lostUnless_ = 0;
    // The ready line began in its send's usual reply time: no older line was
    // still coming, since a late line holds up every line behind it.
    bool readyInTime_ = false;
    DWORD lastByte_ = 0;
    bool heard_ = false; // lastByte_ holds a byte's tick
};
