// One port's reply reader: it takes the port's bytes, with the tick they
// came at, and decides for each line whether it answers the command awaited
// (docs/serial.md, "Replies on a polled bus"). Its rules, all kept here:
//
// - A module answers its own commands one after the other, one line each at
//   most, each within the longest reply time of its send. Lines of different
//   modules keep no order. The reader keeps every send whose line may still
//   come; a line settles the sends of its module up to the one it may answer.
// - A line is the awaited reply only when every send it may answer is a send
//   of the awaited request; otherwise it is dropped.
// - One question, asked wherever a line is taken, booked, settled or
//   dropped: which owed sends may have brought it (sendersOf).
// - A command of another request leaves only once no older send may still
//   bring a line it could take for its own: what is still owed is then a
//   kept query, told by its text. A module proves its own sends by a fence:
//   a query whose reply names it, comes after its older lines and looks like
//   no line owed. A module that cannot be fenced is waited out, as long as
//   any reply may take, and no longer whatever stray bytes come. Nothing is
//   written off on time alone before that, and no module is taken to be
//   silent: one never heard may still answer late.
// - A reply is a line alone; a spoilt burst is dropped until the port is
//   quiet and settles nothing. A line that has begun is read to its end
//   while its bytes keep coming, as long as the longest line takes at the
//   port's rate.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstdint>
#include <string_view>

class ReplyReader {
  public:
    // Where the reader's notes go (the RS-232 monitor), with its port; may
    // be null.
    using NoteSink = void (*)(int port, const char* note);

    // The longest time from a send to the start of its line.
    static constexpr DWORD kLongestReplyMs = 2000;
    // Characters of a line the reader keeps; a caller's limit may be lower.
    static constexpr int kMaxLine = 400;
    // The longest line a module sends (the scheduler's reply limit): how
    // long a module busy with a line of its own may keep the port.
    static constexpr int kLongestLine = 120;
    // Sends whose lines may still come; with that many, no command leaves.
    static constexpr int kMostOwed = 8;
    // Fences a module is sent while no line of its comes (it may be busy
    // with a late line); then it is waited out until one does.
    static constexpr int kMostFences = 2;
    // Lines of a module whose send is known before its timing counts.
    static constexpr int kKnownAfter = 4;
    // A query's reply is kept as its fence only when shorter than this.
    static constexpr int kMaxKeptReply = 32;

    explicit ReplyReader(NoteSink notes = nullptr, int port = 0) : notes_(notes), port_(port) {}
    // A reader is about 40 KB (what it learns of 256 modules): keep it in
    // place, never copy one on a stack.
    ReplyReader(const ReplyReader&) = delete;
    ReplyReader& operator=(const ReplyReader&) = delete;
    void SetNotes(NoteSink notes, int port) {
        notes_ = notes;
        port_ = port;
    }

    // A reply's time at the port's rate: a command and a long reply on the
    // wire, and a module's turnaround.
    void SetSettleMs(DWORD ms) { settleMs_ = ms; }
    DWORD SettleMs() const { return settleMs_; }
    // One character's time on the wire at the port's rate, in microseconds.
    void SetCharUs(DWORD us) { charUs_ = us; }
    // The longest reply time and a reply's time for the line on the wire: a
    // send waited for that long owes nothing.
    static constexpr DWORD LongestWaitMs(DWORD settleMs) { return kLongestReplyMs + settleMs; }
    // Characters a reply may have; a longer line spoils it.
    void SetLimit(int limit);
    // The port's busy time-out: how long an attempt waits for its line.
    void SetBusyTimeOut(DWORD ms) { busyTimeOutMs_ = ms; }

    // Why a command may not leave now: bytes are still coming; older sends
    // may still bring lines (a fence is awaited, or they are waited out); or
    // a fence should go first (FenceCommand).
    enum class Blocked { No, LineComing, Settling, FenceDue };
    // Asks for `command` to leave now. Time passes for the reader first (a
    // fence's time ends, sends are waited out). Blocked::No: it may, and it
    // is taken for a send of its request when it leaves; else why not.
    // `again`: the request (as Sent numbered it) whose earlier send of this
    // command reached the port, when the command is asked again; 0 for a
    // new request. `mark`: the first character its reply has, where the
    // caller knows it (0: any).
    Blocked AskToLeave(std::string_view command, DWORD now, int again = 0, char mark = 0);
    bool MayLeave(std::string_view command, DWORD now, int again = 0, char mark = 0) {
        return AskToLeave(command, now, again, mark) == Blocked::No;
    }
    // The module whose owed sends held up the last command refused, 0 when
    // none did (only bytes were coming).
    unsigned char HeldUpBy() const { return heldUpBy_; }
    // The fence AskToLeave found due, to be written with its checksum flag.
    struct Fence {
        std::array<char, 8> command{};
        bool checksum = false;
    };
    const Fence& FenceCommand() const { return fence_; }
    // How long settling a port may take at most: fences, then the wait.
    DWORD LongestSettleMs() const;
    // How long a send given up is owed at most, whatever bytes come: the
    // longest wait, a longest line before its own (its module busy with
    // it) and a reply's time.
    DWORD LongestOwedMs() const;

    // A command that a module answers left the port (with checksum or not),
    // at least in part. What came before it and is not yet taken is no reply
    // to it. Answers the request it was booked under: the one AskToLeave
    // named as `again` where a send of it is still owed, else a new one.
    int Sent(std::string_view command, bool checksum, DWORD now);
    void Feed(std::string_view bytes, DWORD now);
    // Bytes that waited in the input when a command is to leave: no reply to
    // it, dropped without a note of their own, though the lines among them
    // settle sends as any line does.
    void Discard(std::string_view bytes, DWORD now);

    enum class Outcome { Pending, Reply, WrongReply };
    // The awaited line once it is decided: Reply with the line in `out`
    // (holds `limit` characters; the line is shorter), or WrongReply when
    // what came was no single line and the port is quiet again.
    Outcome Poll(DWORD now, char* out, int limit);

    // The attempt awaited ends without its line, which may still come.
    void GiveUp(DWORD now);
    // How long the attempt awaited waits for its line: the busy time-out,
    // or longer for a module whose lines come late (lateModuleTimeOut).
    DWORD AttemptTimeOut() const;
    // The busy time-out: how long any attempt waits at least.
    DWORD BusyTimeOut() const { return busyTimeOutMs_; }
    // A line is in progress: it has begun, its bytes keep coming (no gap of
    // a reply's time) and it is not yet older than the longest line takes
    // at the port's rate, and a reply's time. Or it has come and waits to
    // be taken. Whoever waits for the port waits for it.
    bool Receiving(DWORD now) const;
    // A line of some send may still come, or a burst is being dropped: what
    // comes is read as a line, not discarded.
    bool Expecting() const;
    // The port's device went away: the line being read is lost with it, and
    // the attempt awaited ends. What was sent may still be answered once it
    // is back.
    void DeviceGone();
    // A line of the module came since `tick` (taken, or settling its sends).
    bool HeardSince(unsigned char module, DWORD tick) const;
    // The module's query whose reply is kept, to ask whether it answers again
    // at the cost of one attempt: nothing waits for it to be waited out.
    // False when none is kept.
    bool KeptQuery(unsigned char module, Fence& query) const;
    // A new experiment: what was learnt of the modules is forgotten; what
    // earlier sends may still bring (sent within the longest wait of `now`)
    // is still owed.
    void NewExperiment(DWORD now);
    // Everything forgotten, owed sends too: a fresh start.
    void Forget();

  private:
    // What the bytes coming in are doing.
    enum class Receiver {
        Quiet,    // between lines
        Reading,  // a line has begun
        Dropping, // a spoilt burst, until the port is quiet for a reply's time
    };
    // A send whose line may still come.
    enum class Owed {
        Awaited, // its attempt waits for it
        GivenUp, // its attempt ended without it; it may well still come
    };
    // What a send is for: a request's command, or a fence before another's.
    enum class Role { Command, Fence };

    struct Send {
        std::array<char, 32> command{};
        int request = 0;
        unsigned char module = 0;
        bool checksum = false;
        char mark = 0;      // its reply's first character, where known
        bool first = false; // its request's first send
        Role role = Role::Command;
        DWORD sentAt = 0;
        Owed state = Owed::Awaited;
        std::string_view sentText() const;
    };
    // A query that changes nothing in a module, and the line it brought.
    struct Answer {
        bool known = false;
        bool checksum = false;
        std::array<char, 8> command{};
        std::array<char, kMaxKeptReply> reply{};
    };
    // The lines one kind of command of a module brought: which lengths its
    // lines marked '!' had, the mark of the replies that name a module. A
    // line of another form cannot pass for such a reply.
    struct Form {
        unsigned char module = 0;
        char lead = 0;
        unsigned char length = 0;
        char kind = 0;
        uint32_t bangLengths = 0; // bit n: a '!' line of n characters (31: longer)
        DWORD usedAt = 0;         // for the oldest to make room
        bool known = false;
    };
    // What the reader has seen of one module.
    struct Module {
        // From its command to the start of its line, for its last lines
        // whose send was known.
        std::array<unsigned short, 16> replies{};
        unsigned char count = 0, next = 0;
        unsigned char unanswered = 0; // attempts in a row left without a line
        // Fences sent to it since a line of its own last came.
        unsigned char fencesUnanswered = 0;
        DWORD answeredAt = 0; // when a line of its last came
        bool heard = false;   // a line of its came in this experiment
        // Its replies to the name and the configuration query, which name
        // it: the same query brings the same line, so each is a fence.
        Answer nameReply, configurationReply;
        // The time within which four in five of its last lines began; 0
        // while fewer than kKnownAfter are known.
        DWORD usualMs = 0;
        // Of its requests given up lately, those whose line came only after
        // they ended, and how long after their first send (0: it never came,
        // or came early for a send asked again).
        std::array<unsigned short, 8> givenUpLines{};
        unsigned char givenUpNext = 0, givenUpKnown = 0;
        void givenUpCame(DWORD lateMs);
        DWORD givenUpAwait() const;
    };
    // Which owed sends may have brought a line, by their place in the
    // ledger: the one question every place that takes, books, settles or
    // drops a line asks (sendersOf).
    struct Senders {
        unsigned mask = 0; // bit i: the send at ledger index i
        int oldest = -1;
        bool oneModule = true;
        bool oneRequest = true;
        bool any() const { return mask != 0; }
        bool has(int index) const { return (mask >> index & 1u) != 0; }
    };
    struct Line {
        std::array<char, kMaxLine + 1> text{};
        int length = 0;
        DWORD start = 0;
        int request = 0; // whose reply it is, once decided
        std::string_view view() const { return {text.data(), static_cast<size_t>(length)}; }
    };

    void note(const char* text) const;
    void forgetModules();
    void forgetInput();
    Module& moduleOf(const Send& send) { return modules_[send.module]; }
    const Module& moduleOf(const Send& send) const { return modules_[send.module]; }
    void learnTiming(Module& module, DWORD ms);
    DWORD shortestTaken(const Senders& senders, unsigned char module, DWORD start) const;
    void learnAnswer(const Send& send, std::string_view reply);
    void learnForm(const Send& send, std::string_view reply);
    int formIndex(const Send& send) const;
    const Form* formOf(const Send& send) const;
    void reconfigured(std::string_view command);
    const Answer* answerTo(const Send& send) const;
    void heardFrom(Module& module, DWORD at);
    bool mayBring(const Send& send, std::string_view line) const;
    Senders sendersOf(std::string_view line) const;
    bool sentOnlyBy(const Senders& senders, int request) const;

    Send* awaited();
    const Send* awaited() const;
    bool fenceAwaited() const;
    bool onlyRequestOwed(int request) const;
    int holdingUp(int request, const Send& leaving) const;
    int oldestOf(int request) const;
    const Send* owedSendOf(int request, std::string_view command) const;
    void eraseAt(int index);
    template <typename Settled> void settleWhere(Settled settled);
    void settleModuleThrough(int index);
    void lineOfRequestCame(int index, DWORD ms, DWORD start, bool taken);
    void giveUpRequest(int request);
    void advance(DWORD now);
    void waitOut(DWORD now);
    bool lineComing(DWORD now) const;
    bool chooseFence();
    const Answer* fenceOf(unsigned char module) const;
    bool fencesMayAnswerSoon(unsigned char module) const;
    bool imitable(const Answer& answer) const;
    DWORD longestWait() const { return LongestWaitMs(settleMs_); }
    DWORD lineMs(int characters) const;
    DWORD lateModuleTimeOut(const Send& send) const;
    DWORD fenceTimeOut(const Send& fence) const;

    void lineEnded(DWORD now);
    void lineBehindReply(DWORD now);
    void decide();
    void attribute(const Senders& senders);
    void spoil(const char* why, DWORD now);
    void endDropping();
    void abandonInput();

    NoteSink notes_;
    int port_ = 0;
    bool muted_ = false;
    DWORD settleMs_ = 51;
    DWORD charUs_ = 1042; // 10 bits at 9600 baud
    DWORD busyTimeOutMs_ = 1500;
    int limit_ = kMaxLine;

    std::array<Send, kMostOwed> ledger_{};
    int owed_ = 0;
    int request_ = 0;
    DWORD lastSeen_ = 0; // the tick of the last call
    unsigned char heldUpBy_ = 0;
    // The command MayLeave last let go, until it leaves.
    struct Leaving {
        std::array<char, 32> command{};
        int again = 0; // the request it is asked again within, 0: a new one
        char mark = 0; // its reply's first character, where known
    };
    Leaving leaving_;
    // The fence found due, until it leaves.
    Fence fence_;
    bool fencePending_ = false;
    std::array<Module, 256> modules_{};
    std::array<Form, 64> forms_{};
    DWORD formUses_ = 0;

    Receiver receiver_ = Receiver::Quiet;
    bool ready_ = false; // `decided_` is the awaited reply, to be taken
    Line line_;          // being read
    Line decided_;
    DWORD lastByte_ = 0;
    bool heard_ = false; // lastByte_ holds a byte's tick
};
