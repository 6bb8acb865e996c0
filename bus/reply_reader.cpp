#include "bus/reply_reader.h"

#include "bus/reply_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kSeveralLines = "More than one reply";
constexpr const char* kNoReply = "Not a reply";
constexpr const char* kTooLong = "Reply too long";
constexpr const char* kLateLine = "Late line dropped";

} // namespace

using namespace replytext;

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

// ---- the ledger ----

const ReplyReader::Send* ReplyReader::awaited() const {
    return owed_ > 0 && ledger_[owed_ - 1].state == Owed::Awaited ? &ledger_[owed_ - 1] : nullptr;
}
ReplyReader::Send* ReplyReader::awaited() {
    return const_cast<Send*>(std::as_const(*this).awaited());
}

bool ReplyReader::fenceAwaited() const {
    const Send* a = awaited();
    return a && a->role == Role::Fence;
}

bool ReplyReader::onlyRequestOwed(int request) const {
    return std::all_of(ledger_.begin(), ledger_.begin() + owed_,
                       [request](const Send& s) { return s.request == request; });
}

// Every send owed but the request's brings a line `leaving` cannot bring: a
// query whose reply is kept, and another. What they bring is then told from
// the line of `leaving` by its text.
bool ReplyReader::othersRecognizable(int request, const Send& leaving) const {
    return std::all_of(ledger_.begin(), ledger_.begin() + owed_, [&](const Send& s) {
        const Answer* answer = answerTo(s);
        return s.request == request || (answer && !mayBring(leaving, textOf(answer->reply)));
    });
}

int ReplyReader::oldestOf(int request) const {
    for (int i = 0; i < owed_; ++i)
        if (ledger_[static_cast<size_t>(i)].request == request)
            return i;
    return -1;
}

void ReplyReader::eraseAt(int index) {
    if (index >= owed_)
        return;
    std::move(ledger_.begin() + index + 1, ledger_.begin() + owed_, ledger_.begin() + index);
    --owed_;
}

// A line of the module of the send at `index` came, and may answer that
// send: none of the module's sends up to it can bring a line any more (a
// request's first send given up among them never brought one). A query's
// known reply (`proof`) also settles what modules never heard owe from
// before it.
void ReplyReader::settleModuleThrough(int index, bool proof) {
    const unsigned char module = ledger_[static_cast<size_t>(index)].module;
    int kept = 0;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        const bool mine = s.module == module && i <= index;
        if (mine && i < index && s.first && s.role == Role::Command && s.state == Owed::GivenUp)
            moduleOf(s).givenUpCame(0);
        if (!mine && !(proof && i < index && moduleOf(s).neverHeard()))
            ledger_[static_cast<size_t>(kept++)] = s;
    }
    owed_ = kept;
}

// The request has its line or has ended: what its other sends may bring
// answers nothing awaited.
void ReplyReader::giveUpRequest(int request) {
    for (int i = 0; i < owed_; ++i)
        if (ledger_[static_cast<size_t>(i)].request == request)
            ledger_[static_cast<size_t>(i)].state = Owed::GivenUp;
}

bool ReplyReader::lineComing(DWORD now) const {
    return receiver_ != Receiver::Quiet && after(lastByte_, now) < settleMs_;
}

// Lines that never came: a send's line can no longer come once the longest
// wait has passed since it was sent and since the line was last busy (a
// module busy with a line of its own may answer only after it). A module
// waited out before a line of its came is never heard.
void ReplyReader::waitOut(DWORD now) {
    if (ready_ || lineComing(now))
        return;
    const DWORD lineFree = heard_ ? after(lastByte_, now) : 0xFFFFFFFFu;
    int kept = 0;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (s.state == Owed::GivenUp && std::min(after(s.sentAt, now), lineFree) >= longestWait()) {
            Module& module = moduleOf(s);
            module.silent = module.silent || !module.heard;
            if (s.first && s.role == Role::Command)
                module.givenUpCame(0);
            continue;
        }
        ledger_[static_cast<size_t>(kept++)] = s;
    }
    owed_ = kept;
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
    // A fence's time is over once no line is coming: a line of it cut off
    // proves nothing, as a data reply cut off does not.
    if (Send* a = awaited(); a && a->role == Role::Fence && !lineComing(now) &&
                             after(a->sentAt, now) >= fenceTimeOut(*a)) {
        if (receiver_ == Receiver::Reading) {
            abandonInput();
            note(kNoReply);
        }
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

// A fence's line could be taken for an owed send's line of the same form:
// no fence is sent whose reply such a line could equal. The same query sent
// before is no such send: its module answers in order, so its line, if it
// comes, comes first.
bool ReplyReader::imitable(const Answer& answer) const {
    const std::string_view reply = textOf(answer.reply);
    const std::string_view query = textOf(answer.command);
    return std::any_of(ledger_.begin(), ledger_.begin() + owed_,
                       [&](const Send& s) { return s.sentText() != query && mayBring(s, reply); });
}

// The module's fence: a query of its whose reply no owed line can equal;
// the name query before the configuration query, as a configuration leaves
// the name's reply be.
const ReplyReader::Answer* ReplyReader::fenceOf(unsigned char module) const {
    const Module& m = modules_[module];
    for (const Answer* answer : {&m.nameReply, &m.configurationReply})
        if (answer->known && !imitable(*answer))
            return answer;
    return nullptr;
}

// A module whose line just came after fences of its were given up may be
// answering them now: they get a fence's time before another is sent.
bool ReplyReader::fencesMayAnswerSoon(unsigned char module) const {
    const Module& m = modules_[module];
    const bool fenceOwed =
        std::any_of(ledger_.begin(), ledger_.begin() + owed_, [&](const Send& s) {
            return s.module == module && s.role == Role::Fence &&
                   after(m.answeredAt, s.sentAt) == 0;
        });
    const DWORD soon = std::min<DWORD>(busyTimeOutMs_, 2 * m.usualMs + settleMs_);
    return fenceOwed && after(m.answeredAt, lastSeen_) < soon;
}

// The next fence. Each module that owes a line its text does not tell
// proves its own sends: its fence goes first, oldest send first. A module
// without a fence, or that was sent the most fences while no line of its
// came, is waited out (until a line of its comes). What modules never heard
// owe, any fence settles: to a module that answered its last attempt, the
// command's own module, the one that answered most recently.
bool ReplyReader::chooseFence(std::string_view command) {
    const Answer* chosen = nullptr;
    bool neverHeardOwe = false;
    for (int i = 0; i < owed_ && !chosen; ++i) {
        if (answerTo(ledger_[static_cast<size_t>(i)]))
            continue;
        const unsigned char m = ledger_[static_cast<size_t>(i)].module;
        const Module& module = modules_[m];
        neverHeardOwe = neverHeardOwe || module.neverHeard();
        if (!module.neverHeard() && module.fencesUnanswered < kMostFences &&
            !fencesMayAnswerSoon(m))
            chosen = fenceOf(m);
    }
    if (!chosen && neverHeardOwe) {
        const unsigned char next = addressAt(command, 1);
        std::array<DWORD, 3> bestRank{};
        for (int m = 0; m < static_cast<int>(modules_.size()); ++m) {
            const Module& module = modules_[static_cast<size_t>(m)];
            if (module.neverHeard() || module.fencesUnanswered >= kMostFences)
                continue;
            const Answer* answer = fenceOf(static_cast<unsigned char>(m));
            const std::array<DWORD, 3> rank{module.unanswered > 0 ? 1u : 0u, m == next ? 0u : 1u,
                                            after(module.answeredAt, lastSeen_)};
            if (answer && (!chosen || rank < bestRank)) {
                chosen = answer;
                bestRank = rank;
            }
        }
    }
    if (!chosen)
        return false;
    fence_.command = chosen->command;
    fence_.checksum = chosen->checksum;
    return true;
}

ReplyReader::Blocked ReplyReader::WhyBlocked(std::string_view command, DWORD now, bool again,
                                             char mark) {
    lastSeen_ = now;
    advance(now);
    fencePending_ = false;
    // Never into a line or a burst that is still coming.
    if (ready_ || lineComing(now))
        return Blocked::LineComing;
    if (owed_ >= kMostOwed)
        return Blocked::Settling;
    const Send* resent = again ? lastCommandSentAs(command) : nullptr;
    Send leaving;
    copyText(leaving.command, command);
    leaving.module = addressAt(command, 1);
    leaving.mark = mark;
    if (othersRecognizable(resent ? resent->request : -1, leaving))
        return Blocked::No;
    if (fenceAwaited() || !chooseFence(command))
        return Blocked::Settling;
    fencePending_ = true;
    return Blocked::FenceDue;
}

bool ReplyReader::MayLeave(std::string_view command, DWORD now, bool again, char mark) {
    if (WhyBlocked(command, now, again, mark) != Blocked::No)
        return false;
    leaving_ = {.again = again, .mark = mark};
    copyText(leaving_.command, command);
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
    const bool asked = !fence && command == textOf(leaving_.command);
    const bool again = asked && leaving_.again && lastCommandSentAs(command) != nullptr;
    if (!again)
        ++request_;
    if (Send* a = awaited())
        a->state = Owed::GivenUp;
    if (owed_ == static_cast<int>(ledger_.size()))
        eraseAt(0); // only a command that left without asking gets here
    Send& s = ledger_[static_cast<size_t>(owed_++)];
    s = Send{};
    copyText(s.command, command);
    s.request = request_;
    s.module = addressAt(command, 1);
    s.checksum = checksum;
    s.mark = fence ? '!' : asked ? leaving_.mark : '\0';
    s.first = !again && !fence;
    s.role = fence ? Role::Fence : Role::Command;
    s.sentAt = now;
    s.state = Owed::Awaited;
    if (fence && moduleOf(s).fencesUnanswered < 255)
        ++moduleOf(s).fencesUnanswered;
    fencePending_ = false;
    leaving_ = {};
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
        lineBehindReply(now);
        return;
    }
    decide();
}

// A line behind the reply taken: a later send's of the same request, or a
// query's reply owed besides; any other is a second answer, and which is the
// reply cannot be told.
void ReplyReader::lineBehindReply(DWORD now) {
    const int first = oldestOf(decided_.request);
    for (int i = first + 1; i < owed_; ++i)
        if (ledger_[static_cast<size_t>(i)].request == decided_.request) {
            note(kLateLine);
            eraseAt(i);
            return;
        }
    const std::string_view text = line_.view();
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        const Answer* answer = answerTo(s);
        if (s.request != decided_.request && answer && text == textOf(answer->reply)) {
            attribute();
            return;
        }
    }
    spoil(kSeveralLines, now);
}

// Whose is the line that came: the awaited request's when every send it may
// answer is one of its sends. Otherwise it answers an older send, which
// nothing awaits.
void ReplyReader::decide() {
    const Send* a = awaited();
    if (a && a->role == Role::Command && awaitedMayHave(*a)) {
        decided_ = line_;
        decided_.request = a->request;
        ready_ = true;
        return;
    }
    attribute();
}

// Every send owed is the request's; or, of those that may have brought the
// line, every one is.
bool ReplyReader::awaitedMayHave(const Send& awaited) const {
    if (onlyRequestOwed(awaited.request))
        return true;
    bool any = false;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (!mayBring(s, line_.view()))
            continue;
        if (s.request != awaited.request)
            return false;
        any = true;
    }
    return any;
}

// A line nothing awaits settles what it may answer, where that is of one
// module: its sends up to the oldest that may have brought it, as a module
// answers in order. A query's known reply tells its module by its text. Of
// a line that more than one module may have sent, nothing can be told; it
// settles nothing. A fence is settled only by its own reply or by a line of
// an older send of its module.
void ReplyReader::attribute() {
    const std::string_view text = line_.view();
    int first = -1;
    bool oneModule = true, oneRequest = true;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (!mayBring(s, text))
            continue;
        if (first < 0) {
            first = i;
            continue;
        }
        const Send& f = ledger_[static_cast<size_t>(first)];
        oneModule = oneModule && s.module == f.module;
        oneRequest = oneRequest && s.request == f.request;
    }
    if (first < 0 || !oneModule) {
        note(kLateLine);
        return;
    }
    const Send& s = ledger_[static_cast<size_t>(first)];
    Module& module = moduleOf(s);
    const bool proof = answerTo(s) != nullptr;
    // Its time is known when the sends it may answer are of one request.
    if (oneRequest) {
        const DWORD ms = shortestTaken(s.module, text, line_.start);
        if (proof)
            learnTiming(module, ms);
        else
            lineOfRequestCame(first, ms, line_.start, false);
    }
    heardFrom(module, line_.start);
    if (!proof)
        note(kLateLine);
    settleModuleThrough(first, proof);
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
    // The line is one of the request's sends', the same command: the oldest
    // brought it or was lost, and its module's older sends can bring nothing.
    const int first = oldestOf(decided_.request);
    if (first < 0)
        return Outcome::Reply;
    const Send oldest = ledger_[static_cast<size_t>(first)];
    Module& module = moduleOf(oldest);
    const DWORD ms = shortestTaken(oldest.module, decided_.view(), decided_.start);
    lineOfRequestCame(first, ms, decided_.start, true);
    learnTiming(module, ms);
    heardFrom(module, decided_.start);
    learnAnswer(oldest, decided_.view());
    learnForm(oldest, decided_.view());
    settleModuleThrough(first, false);
    giveUpRequest(oldest.request);
    return Outcome::Reply;
}

// ---- attempts ----

void ReplyReader::GiveUp(DWORD now) {
    lastSeen_ = now;
    if (ready_) {
        if (const int first = oldestOf(decided_.request); first >= 0)
            settleModuleThrough(first, false);
        ready_ = false;
    }
    Send* a = awaited();
    if (!a)
        return;
    a->state = Owed::GivenUp;
    if (moduleOf(*a).unanswered < 255)
        ++moduleOf(*a).unanswered;
}

bool ReplyReader::Receiving(DWORD now) const {
    return ready_ || (receiver_ == Receiver::Reading && after(lastByte_, now) < settleMs_);
}

bool ReplyReader::Expecting() const {
    return owed_ > 0 || receiver_ != Receiver::Quiet || ready_;
}

void ReplyReader::DeviceGone() {
    abandonInput();
    fencePending_ = false;
}

// A reader that knows nothing yet, with this one's settings.
ReplyReader ReplyReader::freshKeepingSettings() const {
    ReplyReader fresh(notes_, port_);
    fresh.settleMs_ = settleMs_;
    fresh.limit_ = limit_;
    fresh.busyTimeOutMs_ = busyTimeOutMs_;
    return fresh;
}

void ReplyReader::NewExperiment(DWORD now) {
    ReplyReader fresh = freshKeepingSettings();
    fresh.request_ = request_;
    fresh.lastSeen_ = now;
    fresh.lastByte_ = lastByte_;
    fresh.heard_ = heard_;
    // A send the clock puts later than now (or longer ago than any reply
    // takes) owes nothing to this clock.
    for (int i = 0; i < owed_; ++i) {
        Send s = ledger_[static_cast<size_t>(i)];
        if (now - s.sentAt < longestWait()) {
            s.state = Owed::GivenUp;
            fresh.ledger_[static_cast<size_t>(fresh.owed_++)] = s;
        }
    }
    *this = fresh;
}

void ReplyReader::Forget() {
    *this = freshKeepingSettings();
}
