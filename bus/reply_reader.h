// One port's reply reader: it takes the bytes the port brings, with the tick
// they came at, and decides for each line whether it answers the command
// awaited. Replies carry neither address nor channel, so that follows only
// from the order of the lines and from time. Its rules, all kept here:
//
// - Lines come in the order of the commands. A command leaves only when no
//   line of another may still come; only the same command asked again within
//   its request may leave before its earlier lines have come. So any line
//   that comes while a command is awaited answers it (a line of an earlier
//   send of it, given up on, answers it as well as its own).
// - A command given up (a time-out, a spoilt reply) may still bring its line.
//   Another command then waits until that line has come or can come no more:
//   as long as any reply may take (2 s) after the give-up and after the
//   port's last line, since a late line waits for the line to be free. Only
//   on a port that has shown lost replies and no late line is it a reply's
//   time, once the command's last send has brought its reply within a
//   reply's time (the lines of the sends before it, which would have come
//   first, were lost), or once its module has left four attempts in a row
//   unanswered (it is not answering): a fault then costs its own time.
//   A line that comes later than that makes the port wait as long as any
//   reply may take, for the rest of the experiment.
// - A reply is a line alone: a line that is no module's (noise), a line over
//   the limit, or more lines than are owed spoil it. The port then drops
//   what comes until it is quiet for a reply's time: answering at once would
//   send the next command into the rest of the burst.
// - A line that has begun is read to its end, even past a time-out.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <string_view>

class ReplyReader {
  public:
    // Where the reader's notes go (the RS-232 monitor); may be null.
    using NoteSink = void (*)(const char* note);

    // The longest wait for any reply: a command waited for that long owes nothing.
    static constexpr DWORD kLongestReplyMs = 2000;
    // Characters of a line the reader keeps; a caller's limit may be lower.
    static constexpr int kMaxLine = 400;

    explicit ReplyReader(NoteSink notes = nullptr) : notes_(notes) {}

    // A reply's time at the port's rate: a command and a long reply on the
    // wire, and a module's turnaround.
    void SetSettleMs(DWORD ms) { settleMs_ = ms; }
    DWORD SettleMs() const { return settleMs_; }
    // Characters a reply may have; a longer line spoils it.
    void SetLimit(int limit);

    // A command that a module answers left the port. What came before it and
    // is not yet taken is no reply to it.
    void Sent(std::string_view command, DWORD now);
    void Feed(std::string_view bytes, DWORD now);
    // Bytes that waited in the input when a command is to leave: no reply to
    // it, dropped without a note of their own, though the lines among them
    // count as come.
    void Discard(std::string_view bytes, DWORD now);

    enum class Outcome { Pending, Reply, WrongReply };
    // The awaited line once it is decided: Reply with the line in `out`
    // (holds `limit` characters; the line is shorter), or WrongReply when it
    // was spoilt and the port is quiet again.
    Outcome Poll(DWORD now, char* out, int limit);

    // The attempt awaited ends without its line, which may still come;
    // unless it was waited for as long as any reply takes.
    void GiveUp(DWORD now);
    // A line has begun and its bytes are still coming, or it has come and
    // waits to be taken.
    bool Receiving(DWORD now) const;
    // `command` may leave now: no line of another command may still come.
    // `again`: the command is asked again within its request.
    bool MayLeave(std::string_view command, DWORD now, bool again = false);
    // A line of a command given up may still come.
    bool LinesOwed(DWORD now);
    // A line is awaited or owed, or a burst is being dropped: what comes is
    // read as a line of some command, not discarded.
    bool Expecting() const { return awaiting_ || owed_ > 0 || phase_ == Phase::Spoilt; }
    // A new experiment: nothing owed, nothing learnt.
    void Forget();

  private:
    enum class Phase { Line, Spoilt };
    void lineEnded(DWORD now);
    void spoil(const char* why, DWORD now);
    void endSpoilt(DWORD now);
    void dropLine();
    void note(const char* text) const;
    bool patient() const { return lateShown_ || !lossShown_; }
    bool mayStillCome(DWORD now) const;
    bool arriving(DWORD now) const;
    // Since the last send, give-up or byte.
    DWORD quietFor(DWORD now) const;
    // A port that loses replies would wait only a reply's time for the lines
    // the command still owes: its last send's own reply came (the lines of the
    // sends before it were lost), or its module is not answering.
    bool quickWhenLosing() const;
    void pay(int lines);

    NoteSink notes_;
    bool muted_ = false;
    DWORD settleMs_ = 51;
    int limit_ = kMaxLine;

    // The command whose lines may still come, and how many.
    std::array<char, 32> command_{};
    int owed_ = 0;
    bool awaiting_ = false; // an attempt waits for its line
    DWORD lastEvent_ = 0;   // its last send or give-up
    DWORD sentTick_ = 0;
    // What the port has shown: a line that came later than a port that loses
    // replies would have waited for it, and a line given up on that never came.
    bool lateShown_ = false;
    bool lossShown_ = false;
    bool lineLate_ = false;      // the line being read began that late
    DWORD lineStart_ = 0;        // and at this tick
    bool lineSinceSent_ = false; // a line came after the command's last send
    bool promptLine_ = false;    // one began within a reply's time of that send
    // Attempts in a row that each module left unanswered, by its address.
    std::array<unsigned char, 256> unanswered_{};
    size_t moduleIndex() const;
    unsigned char& unanswered() { return unanswered_[moduleIndex()]; }

    // The line being read, and one decided but not yet taken.
    Phase phase_ = Phase::Line;
    std::array<char, kMaxLine + 1> line_{};
    int length_ = 0;
    std::array<char, kMaxLine + 1> ready_{};
    int readyLength_ = -1;
    DWORD lastByte_ = 0;
    bool heard_ = false; // lastByte_ holds a byte's tick
    // Reply lines among the bytes of a spoilt burst.
    int spoiltLines_ = 0;
    int spoiltLength_ = 0;
    bool spoiltReplyLike_ = false;
};
