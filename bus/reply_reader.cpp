#include "bus/reply_reader.h"

#include "platform/hex_digit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSeveralLines = "More than one reply";
constexpr const char* kNoReply = "Not a reply";
constexpr const char* kTooLong = "Reply too long";
constexpr const char* kLateLine = "Late line dropped";

// Attempts in a row a module left without a line before a line that may be
// another's is no longer taken for its reply.
constexpr unsigned char kNotAnswering = 4;

bool isMark(char c) {
    return c == '!' || c == '?' || c == '>';
}
bool printable(char c) {
    return c >= ' ' && c <= '~';
}
// A module's reply starts with its mark and holds no other mark and only
// printable characters: noise seldom looks like one, and two lines run
// together never do.
bool replyLike(std::string_view line) {
    return !line.empty() && isMark(line.front()) &&
           std::all_of(line.begin() + 1, line.end(),
                       [](char c) { return printable(c) && !isMark(c); });
}

// The module a command goes to, by its two address characters.
unsigned char moduleOf(std::string_view command) {
    const int high = command.size() > 2 ? plat::HexDigitValue(command[1]) : -1;
    const int low = high < 0 ? -1 : plat::HexDigitValue(command[2]);
    return static_cast<unsigned char>(low < 0 ? 0 : high * 16 + low);
}

// Ticks from `from` to `to`, or 0 when `to` is earlier (across the wrap).
DWORD after(DWORD from, DWORD to) {
    const DWORD d = to - from;
    return d > 0x80000000u ? 0 : d;
}

} // namespace

void ReplyReader::SetLimit(int limit) {
    limit_ = std::clamp(limit, 1, kMaxLine);
}

void ReplyReader::note(const char* text) const {
    if (notes_ && !muted_)
        notes_(port_, text);
}

// How long a module's lines take is learnt from the lines whose send is
// known, and only from those: a line that may be one of several sends'
// tells nothing of its module's timing. A line later than its module's reply
// time counts as late for the port.
void ReplyReader::learn(ModuleTiming& module, DWORD ms, DWORD now) {
    const bool late = ms > module.typicalMs() + settleMs_;
    module.replies[module.next] = static_cast<unsigned short>(std::min<DWORD>(ms, 0xFFFF));
    module.next = static_cast<unsigned char>((module.next + 1) % module.replies.size());
    module.count =
        static_cast<unsigned char>(std::min<size_t>(module.count + 1u, module.replies.size()));
    countLine(late, now);
}

// The port's late lines: when the last came, and their share lately.
void ReplyReader::countLine(bool late, DWORD now) {
    lateShare_ += (late ? 65536 / kLateShareLines : 0) - lateShare_ / kLateShareLines;
    if (late) {
        lateSeen_ = true;
        lateAt_ = now;
    }
}

// The time within which `share` of its last lines came.
DWORD ReplyReader::ModuleTiming::within(int percent) const {
    if (count == 0)
        return 0;
    std::array<unsigned short, 16> sorted = replies;
    std::sort(sorted.begin(), sorted.begin() + count);
    return sorted[static_cast<size_t>(count * percent / 100)];
}

// A reply can begin once its command has left the wire (or as soon as its
// module has been seen to answer).
DWORD ReplyReader::earliestReply(const Send& send) const {
    const auto length = static_cast<DWORD>(strnlen(send.command.data(), send.command.size()));
    return (length + 1) * charMs();
}

// A line begins in a send's reply time: after the command could have been
// answered, and within a reply's time of when its module's lines usually begin.
bool ReplyReader::inReplyTime(const Send& send, DWORD lineStart) const {
    const ModuleTiming& module = timingOf(send);
    const DWORD began = after(send.sentAt, lineStart);
    return began >= std::min(earliestReply(send), module.within(0)) &&
           began <= module.typicalMs() + settleMs_;
}

DWORD ReplyReader::charMs() const {
    return settleMs_ > 20 ? (settleMs_ - 20) / 30 : 0;
}

ReplyReader::Send* ReplyReader::awaited() {
    return owed_ > 0 && ledger_[owed_ - 1].state == Owed::Awaited ? &ledger_[owed_ - 1] : nullptr;
}
const ReplyReader::Send* ReplyReader::awaited() const {
    return owed_ > 0 && ledger_[owed_ - 1].state == Owed::Awaited ? &ledger_[owed_ - 1] : nullptr;
}

void ReplyReader::eraseAt(int index) {
    if (index >= owed_)
        return;
    if (index == 0)
        frontSince_ = lastSeen_;
    std::move(ledger_.begin() + index + 1, ledger_.begin() + owed_, ledger_.begin() + index);
    --owed_;
}

void ReplyReader::popFront() {
    eraseAt(0);
}

// The attempt ended without its line, which may still come.
void ReplyReader::endAttempt(Send& send) {
    send.state = Owed::GivenUp;
}

void ReplyReader::popAllBut(int request) {
    const auto end = std::remove_if(ledger_.begin(), ledger_.begin() + owed_,
                                    [request](const Send& s) { return s.request != request; });
    owed_ = static_cast<int>(end - ledger_.begin());
}

// How long a given-up line is awaited before another command may leave: a
// reply's time beyond its module's usual one on a port whose given-up lines
// were lost and none came late lately; otherwise as long as any reply may
// take, since a module that has never been late may be late now.
DWORD ReplyReader::writeOffAfter(const Send& send, DWORD now) const {
    if (portLines(now) != PortLines::Losing)
        return longestWait();
    return timingOf(send).typicalMs() + settleMs_;
}

ReplyReader::PortLines ReplyReader::portLines(DWORD now) const {
    if (lateShare_ >= 65536 * kOftenLatePercent / 100)
        return PortLines::OftenLate;
    if (lateSeen_ && after(lateAt_, now) < kLateMemoryMs)
        return PortLines::Late;
    return lossShown_ ? PortLines::Losing : PortLines::Unproven;
}

void ReplyReader::advance(DWORD now) {
    // A line whose bytes stopped as long ago as any reply may take never
    // ends: it is noise, and must not hold the port for good.
    if (receiver_ == Receiver::Reading && after(lastByte_, now) >= longestWait()) {
        receiver_ = Receiver::Quiet;
        line_.length = 0;
        note(kNoReply);
    }
    // A late line waits for the line to be free: the oldest send's line can
    // no longer come once the longest reply time has passed since it was
    // sent and since the line before it was settled. Such lines were lost:
    // the port has shown that its given-up lines need not be late.
    while (owed_ > 0 && ledger_[0].state != Owed::Awaited && receiver_ != Receiver::Reading &&
           std::min(after(ledger_[0].sentAt, now), after(frontSince_, now)) >= longestWait()) {
        const DWORD lineFreeSince = frontSince_; // a line that never came kept it free
        popFront();
        frontSince_ = lineFreeSince;
        lossShown_ = true;
    }
    for (int i = 0; i < owed_; ++i) {
        Send& s = ledger_[static_cast<size_t>(i)];
        DWORD since = after(s.sentAt, now);
        if (heard_)
            since = std::min(since, after(lastByte_, now));
        if (s.state == Owed::GivenUp && since >= writeOffAfter(s, now))
            s.state = Owed::WrittenOff;
    }
}

ReplyReader::Blocked ReplyReader::WhyBlocked(std::string_view command, DWORD now, bool again) {
    lastSeen_ = now;
    advance(now);
    // Never into a line or a burst that is still coming.
    if (verdict_ == Verdict::Held ||
        (receiver_ != Receiver::Quiet && after(lastByte_, now) < settleMs_))
        return Blocked::LineComing;
    if (owed_ >= kMostOwed)
        return Blocked::LinesOwed;
    const Send* last = owed_ > 0 ? &ledger_[static_cast<size_t>(owed_ - 1)] : nullptr;
    const bool resend = again && last && command == std::string_view(last->command.data());
    const int request = resend ? last->request : -1;
    // Unless the port has shown only lost lines lately, even a written-off
    // line is waited for: what may still come comes or runs out.
    const bool writtenOffWaits = portLines(now) != PortLines::Losing;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (s.request != request && (s.state == Owed::GivenUp || writtenOffWaits))
            return Blocked::LinesOwed;
    }
    return Blocked::No;
}

bool ReplyReader::MayLeave(std::string_view command, DWORD now, bool again) {
    if (WhyBlocked(command, now, again) != Blocked::No)
        return false;
    const size_t n = std::min(command.size(), leaving_.size() - 1);
    std::memcpy(leaving_.data(), command.data(), n);
    leaving_[n] = '\0';
    leavingAgain_ = again;
    return true;
}

void ReplyReader::abandonInput() {
    lineMaybeLost_ = false;
    // A line held or decided but not taken came all the same.
    if (verdict_ != Verdict::None)
        popFront();
    verdict_ = Verdict::None;
    line_.length = 0;
    receiver_ = Receiver::Quiet;
}

void ReplyReader::Sent(std::string_view command, DWORD now) {
    lastSeen_ = now;
    abandonInput();
    const Send* last = owed_ > 0 ? &ledger_[static_cast<size_t>(owed_ - 1)] : nullptr;
    const bool again = leavingAgain_ && command == std::string_view(leaving_.data()) && last &&
                       command == std::string_view(last->command.data());
    if (!again)
        ++request_;
    if (Send* a = awaited())
        endAttempt(*a);
    if (owed_ == static_cast<int>(ledger_.size()))
        popFront(); // only a blocking command that waited its longest gets here
    if (owed_ == 0)
        frontSince_ = now;
    Send& s = ledger_[static_cast<size_t>(owed_++)];
    s = Send{};
    const size_t n = std::min(command.size(), s.command.size() - 1);
    std::memcpy(s.command.data(), command.data(), n);
    s.request = request_;
    s.module = moduleOf(command);
    s.sentAt = now;
    s.state = Owed::Awaited;
    leaving_[0] = '\0';
    leavingAgain_ = false;
}

void ReplyReader::Feed(std::string_view bytes, DWORD now) {
    lastSeen_ = now;
    for (char c : bytes) {
        lastByte_ = now;
        heard_ = true;
        switch (receiver_) {
        case Receiver::Dropping:
            break;
        case Receiver::Quiet:
            // A second line right behind a held one: two answers, and which
            // is the awaited command's cannot be told.
            if (verdict_ == Verdict::Held) {
                spoil(kSeveralLines, now);
                break;
            }
            if (verdict_ == Verdict::Ready && owed_ <= 1) {
                spoil(kSeveralLines, now, decided_.start);
                break;
            }
            if (c == '\r') {
                spoil(kNoReply, now, now);
                break;
            }
            line_.text[0] = c;
            line_.length = 1;
            line_.start = now;
            receiver_ = Receiver::Reading;
            lineMaybeLost_ = false;
            break;
        case Receiver::Reading:
            if (c == '\r') {
                lineEnded(now);
                break;
            }
            line_.text[static_cast<size_t>(line_.length++)] = c;
            if (line_.length >= limit_)
                spoil(kTooLong, now, line_.start);
            break;
        }
    }
}

void ReplyReader::Discard(std::string_view bytes, DWORD now) {
    muted_ = true;
    Feed(bytes, now);
    muted_ = false;
}

void ReplyReader::lineEnded(DWORD now) {
    receiver_ = Receiver::Quiet;
    if (!replyLike(line_.view())) {
        // Noise is no answer: the module's reply may still come behind it.
        spoil(kNoReply, now, line_.start);
        return;
    }
    if (verdict_ == Verdict::Ready) {
        // A line behind the reply: another send's of the request (the oldest
        // came first), or, with no other owed, one of two answers.
        if (owed_ > 1) {
            note(kLateLine);
            const Send& next = ledger_[1];
            learn(timingOf(next), after(next.sentAt, line_.start), now);
            eraseAt(1);
        } else {
            spoil(kSeveralLines, now, decided_.start);
        }
        return;
    }
    decide(now);
}

// Whose is the line that came: the awaited request's, when every send it may
// answer is one of its sends; else an older send's, unless all of those are
// written off and the line may well be the awaited one.
void ReplyReader::decide(DWORD now) {
    Send* a = awaited();
    if (!a) {
        dropAsLate(owed_ > 0, line_.start, now);
        return;
    }
    bool others = false, othersWrittenOff = true;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (s.request != a->request) {
            others = true;
            othersWrittenOff = othersWrittenOff && s.state == Owed::WrittenOff;
        }
    }
    ModuleTiming& module = timingOf(*a);
    const bool inTime = module.count >= kKnownAfter && inReplyTime(*a, line_.start);
    if (!others) {
        decided_ = line_;
        verdict_ = Verdict::Ready;
        readyInTime_ = inTime;
        return;
    }
    // A line that may be an older send's is held a reply's time: a second
    // line right behind it shows two answers. Alone, it is the awaited reply
    // only when it came in the command's reply time, every older send is
    // written off, its module answers and the port's lines seldom come late.
    decided_ = line_;
    verdict_ = Verdict::Held;
    holdUntil_ = now + settleMs_;
    heldInTime_ = inReplyTime(*a, line_.start);
    heldMayAnswer_ = othersWrittenOff && inTime && module.unanswered < kNotAnswering &&
                     portLines(now) != PortLines::OftenLate;
}

// A line of an older send, or of none: it answers nothing awaited, and it
// came late. It tells its module's timing only when one send alone may have
// brought it.
void ReplyReader::dropAsLate(bool olderOwed, DWORD lineStart, DWORD now, bool late) {
    note(kLateLine);
    if (!olderOwed) {
        // A line no send owes: the port's lines come later than it was
        // trusted to wait for them.
        lossShown_ = false;
        countLine(true, now);
        return;
    }
    const Send& oldest = ledger_[0];
    if (owed_ == 1 && oldest.state != Owed::Awaited)
        learn(timingOf(oldest), after(oldest.sentAt, lineStart), now);
    else if (late)
        countLine(true, now);
    popFront();
}

// No second line came right behind the held one: it is the awaited reply,
// and the older sends' lines, which would have come before it, were lost.
void ReplyReader::takeHeld() {
    const Send* a = awaited();
    if (!a) {
        verdict_ = Verdict::None;
        return;
    }
    popAllBut(a->request);
    verdict_ = Verdict::Ready;
    readyInTime_ = true;
}

void ReplyReader::spoil(const char* why, DWORD now, DWORD burstStart) {
    note(why);
    if (verdict_ == Verdict::Held) {
        // Two answers: the held line was an older send's, and late.
        countLine(true, now);
        popFront();
    }
    // A decided reply is not taken after all.
    verdict_ = Verdict::None;
    line_.length = 0;
    receiver_ = Receiver::Dropping;
    burstStart_ = burstStart;
    lastByte_ = now;
    heard_ = true;
}

// The burst is over. One begun in the awaited send's reply time, with no
// other send owed, was its line, garbled. Otherwise the awaited line may
// have been among the burst or may come behind it: it stays owed, and no
// line of the burst pays a send, since noise can look like a line.
void ReplyReader::endDropping() {
    receiver_ = Receiver::Quiet;
    Send* a = awaited();
    if (!a)
        return;
    if (owed_ == 1 && after(a->sentAt, burstStart_) <= timingOf(*a).typicalMs() + settleMs_)
        owed_ = 0;
    else
        endAttempt(*a);
}

ReplyReader::Outcome ReplyReader::Poll(DWORD now, char* out, int limit) {
    lastSeen_ = now;
    if (receiver_ == Receiver::Dropping) {
        if (after(lastByte_, now) < settleMs_)
            return Outcome::Pending;
        const bool attempt = awaited() != nullptr;
        endDropping();
        return attempt ? Outcome::WrongReply : Outcome::Pending;
    }
    if (verdict_ == Verdict::Held) {
        if (after(now, holdUntil_) > 0)
            return Outcome::Pending;
        if (!heldMayAnswer_) {
            verdict_ = Verdict::None;
            dropAsLate(true, decided_.start, now, !heldInTime_);
            // Were it an older send's, the awaited line would be right behind.
            lineMaybeLost_ = true;
            lostUnless_ = now + settleMs_;
            return Outcome::Pending;
        }
        takeHeld();
    }
    if (lineMaybeLost_ && verdict_ == Verdict::None && receiver_ == Receiver::Quiet &&
        after(now, lostUnless_) == 0) {
        lineMaybeLost_ = false;
        return awaited() ? Outcome::NoLine : Outcome::Pending;
    }
    if (verdict_ != Verdict::Ready)
        return Outcome::Pending;
    if (decided_.length >= limit) {
        spoil(kTooLong, now, decided_.start);
        return Outcome::Pending;
    }
    std::memcpy(out, decided_.text.data(), static_cast<size_t>(decided_.length));
    out[decided_.length] = '\0';
    verdict_ = Verdict::None;
    if (Send* a = awaited()) {
        ModuleTiming& module = timingOf(*a);
        module.unanswered = 0;
        if (owed_ == 1)
            learn(module, after(a->sentAt, decided_.start), now);
    }
    popFront(); // the oldest send of the request brought it, or was lost
    // The request's other sends may still bring their lines. After a reply
    // in its send's time, a line of an earlier send would have come before
    // it with the reply right behind, unless that reply is late too: where
    // lines seldom come late, they are only held suspect.
    if (const Send* a = awaited()) {
        const int request = a->request;
        for (int i = 0; i < owed_; ++i) {
            Send& s = ledger_[static_cast<size_t>(i)];
            if (s.request != request)
                continue;
            endAttempt(s);
            if (readyInTime_ && portLines(now) != PortLines::OftenLate)
                s.state = Owed::WrittenOff;
        }
    }
    return Outcome::Reply;
}

void ReplyReader::GiveUp(DWORD now) {
    lastSeen_ = now;
    if (verdict_ != Verdict::None) {
        popFront();
        verdict_ = Verdict::None;
    }
    Send* a = awaited();
    if (!a)
        return;
    // A line cut off, begun in its reply time with no other send owed: the
    // awaited line came, and no more of it will.
    if (receiver_ == Receiver::Reading && owed_ == 1 &&
        after(a->sentAt, line_.start) <= timingOf(*a).typicalMs() + settleMs_) {
        receiver_ = Receiver::Quiet;
        line_.length = 0;
        owed_ = 0;
        return;
    }
    ModuleTiming& module = timingOf(*a);
    if (module.unanswered < 255)
        ++module.unanswered;
    endAttempt(*a);
    // Waited for as long as any reply takes, on the wire too: its line can
    // no longer come.
    if (after(a->sentAt, now) >= longestWait())
        --owed_;
}

// A module most of whose lines come later than the busy time-out is awaited
// as long as they take, with a margin, rather than asked again.
DWORD ReplyReader::timeOutOf(const Send& send) const {
    const DWORD usual = timingOf(send).usualMs();
    if (usual <= settleMs_)
        return busyTimeOutMs_;
    return std::max(busyTimeOutMs_, std::min(usual * 3 / 2 + settleMs_, kLongestReplyMs));
}

// On a port whose lines come late often, a line not come is not known lost
// until any reply would have come: the attempt waits that long.
DWORD ReplyReader::AttemptTimeOut(DWORD now) const {
    const Send* a = awaited();
    if (!a)
        return busyTimeOutMs_;
    if (portLines(now) == PortLines::OftenLate)
        return std::max(busyTimeOutMs_, longestWait());
    return timeOutOf(*a);
}

bool ReplyReader::Receiving(DWORD now) const {
    return verdict_ != Verdict::None ||
           (receiver_ == Receiver::Reading && after(lastByte_, now) < settleMs_);
}

bool ReplyReader::Expecting() const {
    return owed_ > 0 || receiver_ != Receiver::Quiet || verdict_ != Verdict::None;
}

void ReplyReader::DeviceGone() {
    owed_ = 0;
    verdict_ = Verdict::None;
    receiver_ = Receiver::Quiet;
    line_.length = 0;
    heard_ = false;
}

void ReplyReader::Forget() {
    ReplyReader fresh(notes_, port_);
    fresh.settleMs_ = settleMs_;
    fresh.limit_ = limit_;
    *this = fresh;
}
