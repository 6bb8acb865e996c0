#include "bus/reply_reader.h"

#include "bus/reply_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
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

// The first send owed but the request's whose line `leaving` might take for
// its own; -1 when every other send owed is a query whose reply is kept and
// that `leaving` cannot bring: what they bring is then told by its text.
int ReplyReader::holdingUp(int request, const Send& leaving) const {
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        const Answer* answer = answerTo(s);
        if (s.request != request && !(answer && !mayBring(leaving, textOf(answer->reply))))
            return i;
    }
    return -1;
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

// The sends for which `settled(send, index)` holds can bring no line any
// more: they leave the ledger. A request's first send given up among them
// never brought its line, which its module's late-line record keeps.
template <typename Settled> void ReplyReader::settleWhere(Settled settled) {
    int kept = 0;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (!settled(s, i)) {
            ledger_[static_cast<size_t>(kept++)] = s;
            continue;
        }
        if (s.first && s.role == Role::Command && s.state == Owed::GivenUp)
            moduleOf(s).givenUpCame(0);
    }
    owed_ = kept;
}

// A line of the module of the send at `index` came, and may answer that
// send: none of the module's sends before it can bring a line any more.
// Another module's sends it proves nothing of. The send at `index` itself
// leaves too, its line come.
void ReplyReader::settleModuleThrough(int index) {
    const unsigned char module = ledger_[static_cast<size_t>(index)].module;
    eraseAt(index);
    settleWhere([&](const Send& s, int i) { return s.module == module && i < index; });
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

// How long `characters` take on the wire at the port's rate.
DWORD ReplyReader::lineMs(int characters) const {
    return (static_cast<DWORD>(characters) * charUs_ + 999) / 1000;
}

DWORD ReplyReader::LongestOwedMs() const {
    return longestWait() + lineMs(kLongestLine) + settleMs_;
}

// Lines that never came: a send's line can no longer come once the longest
// wait has passed since it was sent and since the line was last busy (a
// module busy with a line of its own may answer only after it). That line
// began within the longest wait of an older send and is no longer than the
// longest line: whatever bytes come, a send is owed no longer than that
// beyond its own longest wait.
void ReplyReader::waitOut(DWORD now) {
    if (ready_ || lineComing(now))
        return;
    const DWORD lineFree = heard_ ? after(lastByte_, now) : 0xFFFFFFFFu;
    settleWhere([&](const Send& s, int) {
        const DWORD since = after(s.sentAt, now);
        return s.state == Owed::GivenUp &&
               (std::min(since, lineFree) >= longestWait() || since >= LongestOwedMs());
    });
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

// An owed send of `request` with this command: the command sent once more
// belongs to that request, and either send's line answers it. Only a send
// that reached the port says so, never a text alone.
const ReplyReader::Send* ReplyReader::owedSendOf(int request, std::string_view command) const {
    for (int i = owed_ - 1; request != 0 && i >= 0; --i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (s.request == request && s.role == Role::Command && command == s.sentText())
            return &s;
    }
    return nullptr;
}

// A fence's line could be taken for an owed send's line of the same form:
// no fence is sent whose reply such a line could equal. The same query sent
// before is no such send: its module answers in order, so its line, if it
// comes, comes first.
bool ReplyReader::imitable(const Answer& answer) const {
    const std::string_view query = textOf(answer.command);
    const Senders senders = sendersOf(textOf(answer.reply));
    for (int i = 0; i < owed_; ++i)
        if (senders.has(i) && ledger_[static_cast<size_t>(i)].sentText() != query)
            return true;
    return false;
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
// came, is waited out (until a line of its comes).
bool ReplyReader::chooseFence() {
    const Answer* chosen = nullptr;
    for (int i = 0; i < owed_ && !chosen; ++i) {
        if (answerTo(ledger_[static_cast<size_t>(i)]))
            continue;
        const unsigned char m = ledger_[static_cast<size_t>(i)].module;
        if (modules_[m].fencesUnanswered < kMostFences && !fencesMayAnswerSoon(m))
            chosen = fenceOf(m);
    }
    if (!chosen)
        return false;
    fence_.command = chosen->command;
    fence_.checksum = chosen->checksum;
    return true;
}

ReplyReader::Blocked ReplyReader::AskToLeave(std::string_view command, DWORD now, int again,
                                             char mark) {
    lastSeen_ = now;
    advance(now);
    fencePending_ = false;
    const Send* resent = owedSendOf(again, command);
    Send leaving;
    copyText(leaving.command, command);
    leaving.module = addressAt(command, 1);
    leaving.mark = mark;
    const int holder = owed_ >= kMostOwed ? 0 : holdingUp(resent ? resent->request : -1, leaving);
    heldUpBy_ = holder < 0 ? 0 : ledger_[static_cast<size_t>(holder)].module;
    // Never into a line or a burst that is still coming.
    if (ready_ || lineComing(now))
        return Blocked::LineComing;
    if (holder < 0) {
        leaving_ = {.again = again, .mark = mark};
        copyText(leaving_.command, command);
        return Blocked::No;
    }
    if (owed_ >= kMostOwed || fenceAwaited() || !chooseFence())
        return Blocked::Settling;
    fencePending_ = true;
    return Blocked::FenceDue;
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

int ReplyReader::Sent(std::string_view command, bool checksum, DWORD now) {
    lastSeen_ = now;
    abandonInput();
    const bool fence = fencePending_ && command == textOf(fence_.command);
    const bool asked = !fence && command == textOf(leaving_.command);
    if (asked)
        heldUpBy_ = 0;
    const Send* resent = asked ? owedSendOf(leaving_.again, command) : nullptr;
    if (!resent) // numbered on across the wrap, never 0
        request_ = request_ == std::numeric_limits<int>::max() ? 1 : request_ + 1;
    const int request = resent ? resent->request : request_;
    if (Send* a = awaited())
        a->state = Owed::GivenUp;
    if (owed_ == static_cast<int>(ledger_.size()))
        eraseAt(0); // only a command that left without asking gets here
    Send& s = ledger_[static_cast<size_t>(owed_++)];
    s = Send{};
    copyText(s.command, command);
    s.request = request;
    s.module = addressAt(command, 1);
    s.checksum = checksum;
    s.mark = fence ? '!' : asked ? leaving_.mark : '\0';
    s.first = !resent && !fence;
    s.role = fence ? Role::Fence : Role::Command;
    s.sentAt = now;
    s.state = Owed::Awaited;
    if (fence && moduleOf(s).fencesUnanswered < 255)
        ++moduleOf(s).fencesUnanswered;
    fencePending_ = false;
    leaving_ = {};
    if (command.size() > 4 && command[0] == '%')
        reconfigured(command);
    return request;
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

// The one question: which owed sends may have brought `line`.
ReplyReader::Senders ReplyReader::sendersOf(std::string_view line) const {
    Senders senders;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (!mayBring(s, line))
            continue;
        senders.mask |= 1u << i;
        if (senders.oldest < 0) {
            senders.oldest = i;
            continue;
        }
        const Send& f = ledger_[static_cast<size_t>(senders.oldest)];
        senders.oneModule = senders.oneModule && s.module == f.module;
        senders.oneRequest = senders.oneRequest && s.request == f.request;
    }
    return senders;
}

// Every owed send that may have brought the line is one of the request's.
bool ReplyReader::sentOnlyBy(const Senders& senders, int request) const {
    return senders.any() && senders.oneRequest &&
           ledger_[static_cast<size_t>(senders.oldest)].request == request;
}

// A line behind the reply decided, before it is taken: the line of a later
// send of the same request where no other send may have brought it; else
// it settles what it would settle anywhere. A line no owed send may have
// brought is a second answer, and which is the reply cannot be told.
void ReplyReader::lineBehindReply(DWORD now) {
    const Senders senders = sendersOf(line_.view());
    if (!senders.any()) {
        spoil(kSeveralLines, now);
        return;
    }
    const int first = oldestOf(decided_.request);
    const bool requestOnly = sentOnlyBy(senders, decided_.request);
    for (int i = first + 1; requestOnly && i < owed_; ++i)
        if (ledger_[static_cast<size_t>(i)].request == decided_.request) {
            note(kLateLine);
            eraseAt(i);
            return;
        }
    if (requestOnly) {
        spoil(kSeveralLines, now);
        return;
    }
    attribute(senders);
}

// Whose is the line that came: the awaited request's when every send owed
// is the request's, or every send that may have brought it is. Otherwise it
// answers an older send, which nothing awaits.
void ReplyReader::decide() {
    const Senders senders = sendersOf(line_.view());
    const Send* a = awaited();
    const bool awaitedOnly = a && (onlyRequestOwed(a->request) || sentOnlyBy(senders, a->request));
    if (a && a->role == Role::Command && awaitedOnly) {
        decided_ = line_;
        decided_.request = a->request;
        ready_ = true;
        return;
    }
    attribute(senders);
}

// A line nothing awaits settles what it may answer, where that is of one
// module: its sends up to the oldest that may have brought it, as a module
// answers in order. A query's known reply tells its module by its text. Of
// a line that more than one module may have sent, nothing can be told; it
// settles nothing. A fence is settled only by its own reply or by a line of
// an older send of its module.
void ReplyReader::attribute(const Senders& senders) {
    if (!senders.any() || !senders.oneModule) {
        note(kLateLine);
        return;
    }
    const int first = senders.oldest;
    const Send& s = ledger_[static_cast<size_t>(first)];
    Module& module = moduleOf(s);
    const bool proof = answerTo(s) != nullptr;
    // Its time is known when the sends it may answer are of one request.
    if (senders.oneRequest) {
        const DWORD ms = shortestTaken(senders, s.module, line_.start);
        if (proof)
            learnTiming(module, ms);
        else
            lineOfRequestCame(first, ms, line_.start, false);
    }
    heardFrom(module, line_.start);
    if (!proof)
        note(kLateLine);
    settleModuleThrough(first);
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
    Senders own = sendersOf(decided_.view());
    own.mask |= 1u << first; // its request's sends brought it, whatever was learnt
    const DWORD ms = shortestTaken(own, oldest.module, decided_.start);
    lineOfRequestCame(first, ms, decided_.start, true);
    learnTiming(module, ms);
    heardFrom(module, decided_.start);
    learnAnswer(oldest, decided_.view());
    learnForm(oldest, decided_.view());
    settleModuleThrough(first);
    giveUpRequest(oldest.request);
    return Outcome::Reply;
}

// ---- attempts ----

void ReplyReader::GiveUp(DWORD now) {
    lastSeen_ = now;
    if (ready_) {
        if (const int first = oldestOf(decided_.request); first >= 0)
            settleModuleThrough(first);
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
    return ready_ || (receiver_ == Receiver::Reading && after(lastByte_, now) < settleMs_ &&
                      after(line_.start, now) < lineMs(kLongestLine) + settleMs_);
}

bool ReplyReader::Expecting() const {
    return owed_ > 0 || receiver_ != Receiver::Quiet || ready_;
}

// The attempt awaited ends with the device: what it sent may still bring a
// line once the device is back, and is proven or waited out as any send
// given up.
void ReplyReader::DeviceGone() {
    abandonInput();
    fencePending_ = false;
    if (Send* a = awaited())
        a->state = Owed::GivenUp;
}

bool ReplyReader::HeardSince(unsigned char module, DWORD tick) const {
    const Module& m = modules_[module];
    return m.heard && after(tick, m.answeredAt) > 0;
}

bool ReplyReader::KeptQuery(unsigned char module, Fence& query) const {
    const Module& m = modules_[module];
    for (const Answer* answer : {&m.nameReply, &m.configurationReply})
        if (answer->known) {
            query.command = answer->command;
            query.checksum = answer->checksum;
            return true;
        }
    return false;
}

// Reset in place, member by member: a whole reader is too large for a copy
// on the host's stack.
void ReplyReader::forgetModules() {
    for (Module& m : modules_)
        m = Module{};
    for (Form& f : forms_)
        f = Form{};
    formUses_ = 0;
}

void ReplyReader::forgetInput() {
    abandonInput();
    decided_ = Line{};
    lastByte_ = 0;
    heard_ = false;
    fencePending_ = false;
    leaving_ = {};
    heldUpBy_ = 0;
}

void ReplyReader::NewExperiment(DWORD now) {
    abandonInput();
    fencePending_ = false;
    leaving_ = {};
    heldUpBy_ = 0;
    lastSeen_ = now;
    // A send the clock puts later than now owes nothing to this clock; the
    // others are owed as long as any send given up is.
    settleWhere([&](const Send& s, int) { return now - s.sentAt >= 0x80000000u; });
    for (int i = 0; i < owed_; ++i)
        ledger_[static_cast<size_t>(i)].state = Owed::GivenUp;
    waitOut(now);
    forgetModules();
}

void ReplyReader::Forget() {
    forgetModules();
    forgetInput();
    owed_ = 0;
    request_ = 0;
    lastSeen_ = 0;
}
