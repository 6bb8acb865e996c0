#include "bus/reply_reader.h"

#include "bus/framing.h"
#include "platform/hex_digit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSeveralLines = "More than one reply";
constexpr const char* kNoReply = "Not a reply";
constexpr const char* kTooLong = "Reply too long";
constexpr const char* kLateLine = "Late line dropped";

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

// The module a command goes to, by the two address characters after its
// lead; 0 when they are none.
unsigned char addressAt(std::string_view text, size_t at) {
    const int high = text.size() > at + 1 ? plat::HexDigitValue(text[at]) : -1;
    const int low = high < 0 ? -1 : plat::HexDigitValue(text[at + 1]);
    return static_cast<unsigned char>(low < 0 ? 0 : high * 16 + low);
}

// A query that changes nothing in a module and whose reply "!AA..." names
// it: the name query "$AAM" and the configuration query "$AA2".
enum class Query { None, Name, Configuration };
Query queryOf(std::string_view command) {
    if (command.size() != 4 || command[0] != '$' || plat::HexDigitValue(command[1]) < 0 ||
        plat::HexDigitValue(command[2]) < 0)
        return Query::None;
    return command[3] == 'M' ? Query::Name : command[3] == '2' ? Query::Configuration : Query::None;
}

// A reply whose checksum, where the module uses them, is right.
bool checked(std::string_view reply, bool checksum) {
    if (!checksum)
        return true;
    const int high = reply.size() >= 2 ? plat::HexDigitValue(reply[reply.size() - 2]) : -1;
    const int low = reply.size() >= 2 ? plat::HexDigitValue(reply[reply.size() - 1]) : -1;
    return high >= 0 && low >= 0 &&
           CommandChecksum(reply.substr(0, reply.size() - 2)) == high * 16 + low;
}

// Ticks from `from` to `to`, or 0 when `to` is earlier (across the wrap).
DWORD after(DWORD from, DWORD to) {
    const DWORD d = to - from;
    return d > 0x80000000u ? 0 : d;
}

template <size_t N> void copyText(std::array<char, N>& to, std::string_view text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(to.data(), text.data(), n);
    to[n] = '\0';
}

template <size_t N> std::string_view textOf(const std::array<char, N>& text) {
    return {text.data(), strnlen(text.data(), N)};
}

} // namespace

std::string_view ReplyReader::Send::sentText() const {
    return textOf(command);
}

void ReplyReader::SetLimit(int limit) {
    limit_ = std::clamp(limit, 1, kMaxLine);
}

void ReplyReader::note(const char* text) const {
    if (notes_ && !muted_)
        notes_(port_, text);
}

// ---- what the reader learns of its modules ----

// Only a line whose send is known tells how long its module takes: one that
// may be another send's tells nothing. The time within which four in five
// of its last lines began is kept, once it has enough of them.
void ReplyReader::learnTiming(Module& module, DWORD ms) {
    module.replies[module.next] = static_cast<unsigned short>(std::min<DWORD>(ms, 0xFFFF));
    module.next = static_cast<unsigned char>((module.next + 1) % module.replies.size());
    module.count =
        static_cast<unsigned char>(std::min<size_t>(module.count + 1u, module.replies.size()));
    if (module.count < kKnownAfter)
        return;
    std::array<unsigned short, 16> sorted = module.replies;
    std::sort(sorted.begin(), sorted.begin() + module.count);
    module.usualMs = sorted[static_cast<size_t>(module.count * 4 / 5)];
}

// How long the line beginning at `start` took at least: from the last send
// owed that left before it. That is the line's own time where one send
// was owed, and no more than its own time where the request was sent
// again: a line whose send is not known never makes its module seem slower
// than it is.
DWORD ReplyReader::shortestTaken(DWORD start) const {
    DWORD shortest = after(ledger_[0].sentAt, start);
    for (int i = 1; i < owed_; ++i)
        if (after(start, ledger_[static_cast<size_t>(i)].sentAt) == 0)
            shortest = std::min(shortest, after(ledger_[static_cast<size_t>(i)].sentAt, start));
    return shortest;
}

// A module's reply to a query that names it, whole and checked, becomes a
// fence: the same query later brings the same line.
void ReplyReader::learnAnswer(const Send& send, std::string_view reply) {
    const Query query = queryOf(send.sentText());
    if (query == Query::None || reply.size() < 3 || reply.size() >= 32 || reply[0] != '!' ||
        reply.substr(1, 2) != send.sentText().substr(1, 2) || !checked(reply, send.checksum))
        return;
    Module& module = moduleOf(send);
    Answer& answer = query == Query::Name ? module.nameReply : module.configurationReply;
    answer.known = true;
    answer.checksum = send.checksum;
    copyText(answer.command, send.sentText());
    copyText(answer.reply, reply);
}

const ReplyReader::Answer* ReplyReader::answerTo(const Send& send) const {
    const Module& module = moduleOf(send);
    for (const Answer* a : {&module.nameReply, &module.configurationReply})
        if (a->known && send.sentText() == textOf(a->command) && send.checksum == a->checksum)
            return a;
    return nullptr;
}

void ReplyReader::answered(Module& module, DWORD now) {
    module.unanswered = 0;
    module.answeredAt = now;
}

// ---- the ledger ----

ReplyReader::Send* ReplyReader::awaited() {
    return owed_ > 0 && ledger_[owed_ - 1].state == Owed::Awaited ? &ledger_[owed_ - 1] : nullptr;
}
const ReplyReader::Send* ReplyReader::awaited() const {
    return owed_ > 0 && ledger_[owed_ - 1].state == Owed::Awaited ? &ledger_[owed_ - 1] : nullptr;
}

bool ReplyReader::fenceAwaited() const {
    const Send* a = awaited();
    return a && a->role == Role::Fence;
}

bool ReplyReader::onlyRequestOwed(int request) const {
    return std::all_of(ledger_.begin(), ledger_.begin() + owed_,
                       [request](const Send& s) { return s.request == request; });
}

void ReplyReader::eraseAt(int index) {
    if (index >= owed_)
        return;
    std::move(ledger_.begin() + index + 1, ledger_.begin() + owed_, ledger_.begin() + index);
    --owed_;
}

// A line came: it answered one of the sends owed, and none older than that
// one can come any more. Which, the order alone cannot tell; the oldest is
// settled, and the line falls free for the next.
void ReplyReader::settleOldest() {
    eraseAt(0);
    frontSince_ = lastByte_;
}

void ReplyReader::settleThrough(int index) {
    std::move(ledger_.begin() + index + 1, ledger_.begin() + owed_, ledger_.begin());
    owed_ -= index + 1;
    frontSince_ = lastByte_;
}

// The request has its line or has ended: what its other sends may bring
// answers nothing awaited.
void ReplyReader::giveUpRequest(int request) {
    for (int i = 0; i < owed_; ++i)
        if (ledger_[static_cast<size_t>(i)].request == request)
            ledger_[static_cast<size_t>(i)].state = Owed::GivenUp;
}

// How long the line has been free for the oldest send's line: since the
// line before it was settled, and since any byte was on the line.
DWORD ReplyReader::lineFreeFor(DWORD now) const {
    const DWORD settled = after(frontSince_, now);
    return heard_ ? std::min(settled, after(lastByte_, now)) : settled;
}

// Lines that never came: the oldest send's line can no longer come once the
// longest wait has passed since it was sent and since the line was free.
void ReplyReader::waitOut(DWORD now) {
    while (owed_ > 0 && ledger_[0].state == Owed::GivenUp && !ready_ &&
           std::min(after(ledger_[0].sentAt, now), lineFreeFor(now)) >= longestWait())
        eraseAt(0); // the line stayed free
}

void ReplyReader::advance(DWORD now) {
    // A line whose bytes stopped as long ago as any reply may take never
    // ends: it is noise, and must not hold the port for good.
    if (receiver_ == Receiver::Reading && after(lastByte_, now) >= longestWait()) {
        receiver_ = Receiver::Quiet;
        line_.length = 0;
        note(kNoReply);
    }
    // A burst over while no request waits: its fence, if any, was spoilt.
    if (receiver_ == Receiver::Dropping && after(lastByte_, now) >= settleMs_ &&
        (!awaited() || fenceAwaited()))
        endDropping();
    if (Send* a = awaited(); a && a->role == Role::Fence && receiver_ == Receiver::Quiet &&
                             after(a->sentAt, now) >= fenceTimeOut(*a)) {
        a->state = Owed::GivenUp;
        if (moduleOf(*a).unanswered < 255)
            ++moduleOf(*a).unanswered;
    }
    waitOut(now);
}

// ---- what may leave ----

// The newest send owed, where it is a request's command of this text: a
// command sent once more belongs to that request.
const ReplyReader::Send* ReplyReader::lastCommandSentAs(std::string_view command) const {
    const Send* last = owed_ > 0 ? &ledger_[static_cast<size_t>(owed_ - 1)] : nullptr;
    return last && last->role == Role::Command && command == last->sentText() ? last : nullptr;
}

// The fence for `command`: a query whose reply is known, preferring one
// that no owed send could answer with the same line, a module that answered
// its last attempt (a fence given up counts too), the command's own module,
// the most recent answer; and of one module the name query, whose reply a
// configuration leaves be, as it is looked at first.
bool ReplyReader::chooseFence(std::string_view command) {
    const unsigned char next = addressAt(command, 1);
    auto owed = [this](auto&& which) {
        return std::any_of(ledger_.begin(), ledger_.begin() + owed_, which);
    };
    const Answer* best = nullptr;
    std::array<DWORD, 4> bestRank{};
    for (int m = 0; m < static_cast<int>(modules_.size()); ++m) {
        const Module& module = modules_[static_cast<size_t>(m)];
        for (const Answer* answer : {&module.nameReply, &module.configurationReply}) {
            if (!answer->known)
                continue;
            const std::string_view query = textOf(answer->command);
            const std::array<DWORD, 4> rank{
                owed([&](const Send& s) { return s.sentText() == query; }) ? 1u : 0u,
                module.unanswered > 0 ? 1u : 0u, m == next ? 0u : 1u,
                after(module.answeredAt, lastSeen_)};
            if (!best || rank < bestRank) {
                best = answer;
                bestRank = rank;
            }
        }
    }
    if (!best)
        return false;
    fence_.command = best->command;
    fence_.checksum = best->checksum;
    return true;
}

ReplyReader::Blocked ReplyReader::WhyBlocked(std::string_view command, DWORD now, bool again) {
    lastSeen_ = now;
    advance(now);
    fencePending_ = false;
    // Never into a line or a burst that is still coming.
    if (ready_ || (receiver_ != Receiver::Quiet && after(lastByte_, now) < settleMs_))
        return Blocked::LineComing;
    if (owed_ >= kMostOwed)
        return Blocked::Settling;
    const Send* resent = again ? lastCommandSentAs(command) : nullptr;
    if (onlyRequestOwed(resent ? resent->request : -1))
        return Blocked::No;
    if (fenceAwaited() || fencesSent_ >= kMostFences || !chooseFence(command))
        return Blocked::Settling;
    fencePending_ = true;
    return Blocked::FenceDue;
}

bool ReplyReader::MayLeave(std::string_view command, DWORD now, bool again) {
    if (WhyBlocked(command, now, again) != Blocked::No)
        return false;
    copyText(leaving_, command);
    leavingAgain_ = again;
    return true;
}

DWORD ReplyReader::LongestSettleMs() const {
    return (kMostFences + 1) * longestWait();
}

// ---- sends ----

void ReplyReader::abandonInput() {
    ready_ = false;
    line_.length = 0;
    receiver_ = Receiver::Quiet;
}

void ReplyReader::Sent(std::string_view command, bool checksum, DWORD now) {
    lastSeen_ = now;
    abandonInput();
    const bool fence = fencePending_ && command == textOf(fence_.command);
    const bool again = !fence && leavingAgain_ && command == textOf(leaving_) &&
                       lastCommandSentAs(command) != nullptr;
    if (!again)
        ++request_;
    if (Send* a = awaited())
        a->state = Owed::GivenUp;
    if (owed_ == static_cast<int>(ledger_.size()))
        eraseAt(0); // only a blocking command that waited its longest gets here
    if (owed_ == 0)
        frontSince_ = now;
    Send& s = ledger_[static_cast<size_t>(owed_++)];
    s = Send{};
    copyText(s.command, command);
    s.request = request_;
    s.module = addressAt(command, 1);
    s.checksum = checksum;
    s.role = fence ? Role::Fence : Role::Command;
    s.sentAt = now;
    s.state = Owed::Awaited;
    fencesSent_ = fence ? fencesSent_ + 1 : 0;
    fencePending_ = false;
    leaving_[0] = '\0';
    leavingAgain_ = false;
    if (command.size() > 4 && command[0] == '%')
        reconfigured(command);
}

// A configuration command "%AANNTTCCFF" changes the module's reply to the
// configuration query, and may move it to address NN or switch its
// checksums (bit 0x40 of FF): the answers that may no longer hold are
// forgotten.
void ReplyReader::reconfigured(std::string_view command) {
    const unsigned char from = addressAt(command, 1), to = addressAt(command, 3);
    const bool checksums = command.size() >= 11 && (addressAt(command, 9) & 0x40) != 0;
    Module& module = modules_[from];
    module.configurationReply.known = false;
    if (to != from || module.nameReply.checksum != checksums)
        module.nameReply.known = false;
    if (to != from)
        modules_[to].nameReply.known = modules_[to].configurationReply.known = false;
}

// ---- bytes and lines ----

void ReplyReader::Feed(std::string_view bytes, DWORD now) {
    lastSeen_ = now;
    for (char c : bytes) {
        lastByte_ = now;
        heard_ = true;
        switch (receiver_) {
        case Receiver::Dropping:
            break;
        case Receiver::Quiet:
            // A second line right behind the reply of a single send: two
            // answers, and which is the reply cannot be told.
            if (ready_ && owed_ <= 1) {
                spoil(kSeveralLines, now);
                break;
            }
            if (c == '\r') {
                spoil(kNoReply, now);
                break;
            }
            line_.text[0] = c;
            line_.length = 1;
            line_.start = now;
            receiver_ = Receiver::Reading;
            break;
        case Receiver::Reading:
            if (c == '\r') {
                lineEnded(now);
                break;
            }
            line_.text[static_cast<size_t>(line_.length++)] = c;
            if (line_.length >= limit_)
                spoil(kTooLong, now);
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
        spoil(kNoReply, now);
        return;
    }
    if (ready_) {
        // A line behind the reply: a later send's of the same request.
        if (owed_ > 1) {
            note(kLateLine);
            eraseAt(1);
        } else {
            spoil(kSeveralLines, now);
        }
        return;
    }
    decide();
}

// Whose is the line that came: the awaited request's when every send it may
// answer is one of its sends. Otherwise it answers an older send, which
// nothing awaits: a query whose reply is known is told by its line (the
// reply names its module, and only the same query brings the same line), so
// that line settles every send up to the oldest such query; the awaited
// fence's line, when nothing older is owed, settles it whatever it says; any
// other line settles the oldest send.
void ReplyReader::decide() {
    Send* a = awaited();
    if (a && a->role == Role::Command && onlyRequestOwed(a->request)) {
        decided_ = line_;
        ready_ = true;
        return;
    }
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        const Answer* answer = answerTo(s);
        if (answer && line_.view() == textOf(answer->reply)) {
            Module& module = moduleOf(s);
            if (i == owed_ - 1 && owed_ == 1)
                learnTiming(module, after(s.sentAt, line_.start));
            answered(module, line_.start);
            settleThrough(i);
            return;
        }
    }
    if (a && owed_ == 1) {
        // Nothing older was owed: this is the fence's own line.
        answered(moduleOf(*a), line_.start);
        settleOldest();
        return;
    }
    dropLine();
}

void ReplyReader::dropLine() {
    note(kLateLine);
    if (owed_ > 0)
        settleOldest();
}

void ReplyReader::spoil(const char* why, DWORD now) {
    note(why);
    // A decided reply is not taken after all.
    ready_ = false;
    line_.length = 0;
    receiver_ = Receiver::Dropping;
    lastByte_ = now;
}

// The burst is over. The awaited line may have been among it or may come
// behind it: it stays owed, since noise can look like a line, and a burst
// settles no send.
void ReplyReader::endDropping() {
    receiver_ = Receiver::Quiet;
    if (Send* a = awaited())
        a->state = Owed::GivenUp;
}

ReplyReader::Outcome ReplyReader::Poll(DWORD now, char* out, int limit) {
    lastSeen_ = now;
    advance(now);
    if (receiver_ == Receiver::Dropping) {
        if (after(lastByte_, now) < settleMs_)
            return Outcome::Pending;
        endDropping();
        return Outcome::WrongReply;
    }
    if (!ready_)
        return Outcome::Pending;
    if (decided_.length >= limit) {
        spoil(kTooLong, now);
        return Outcome::Pending;
    }
    std::memcpy(out, decided_.text.data(), static_cast<size_t>(decided_.length));
    out[decided_.length] = '\0';
    ready_ = false;
    // Every send owed is the request's, the same command: the reply is any
    // one's, and the oldest brought it or was lost.
    const Send oldest = ledger_[0];
    Module& module = moduleOf(oldest);
    answered(module, decided_.start);
    learnTiming(module, shortestTaken(decided_.start));
    learnAnswer(oldest, decided_.view());
    settleOldest();
    giveUpRequest(oldest.request);
    return Outcome::Reply;
}

// ---- attempts ----

void ReplyReader::GiveUp(DWORD now) {
    lastSeen_ = now;
    if (ready_) {
        settleOldest();
        ready_ = false;
    }
    Send* a = awaited();
    if (!a)
        return;
    a->state = Owed::GivenUp;
    if (moduleOf(*a).unanswered < 255)
        ++moduleOf(*a).unanswered;
}

// A module more than one in five of whose lines begin later than a reply's
// time is awaited as long as four in five of them take, half again and a
// reply's time (at most the longest reply time), rather than asked again.
DWORD ReplyReader::lateModuleTimeOut(const Send& send) const {
    const DWORD usual = moduleOf(send).usualMs;
    if (usual <= settleMs_)
        return busyTimeOutMs_;
    return std::max(busyTimeOutMs_, std::min(usual * 3 / 2 + settleMs_, kLongestReplyMs));
}

// A fence given up early costs nothing but another fence: its line, when it
// comes, still proves the order. So it waits twice its module's usual time
// and a reply's time, where that time is known.
DWORD ReplyReader::fenceTimeOut(const Send& fence) const {
    const DWORD usual = moduleOf(fence).usualMs;
    const DWORD attempt = lateModuleTimeOut(fence);
    return usual == 0 ? attempt : std::min(attempt, 2 * usual + settleMs_);
}

DWORD ReplyReader::AttemptTimeOut() const {
    const Send* a = awaited();
    return a ? lateModuleTimeOut(*a) : busyTimeOutMs_;
}

bool ReplyReader::Receiving(DWORD now) const {
    return ready_ || (receiver_ == Receiver::Reading && after(lastByte_, now) < settleMs_);
}

bool ReplyReader::Expecting() const {
    return owed_ > 0 || receiver_ != Receiver::Quiet || ready_;
}

void ReplyReader::DeviceGone() {
    owed_ = 0;
    heard_ = false;
    ready_ = false;
    receiver_ = Receiver::Quiet;
    line_.length = 0;
    fencePending_ = false;
    fencesSent_ = 0;
}

void ReplyReader::Forget() {
    ReplyReader fresh(notes_, port_);
    fresh.settleMs_ = settleMs_;
    fresh.limit_ = limit_;
    fresh.busyTimeOutMs_ = busyTimeOutMs_;
    *this = fresh;
}
