// What the port's reply reader learns of its modules: how late their lines
// come, the replies that name them, the forms of their lines, and so how long
// an attempt or a fence awaits its line.
#include "bus/reply_reader.h"
#include "bus/reply_text.h"

using namespace replytext;

// Only a line whose send is known tells how long its module takes: one that
// may be another request's tells nothing. The time within which four in
// five of its last lines began is kept, once it has enough of them.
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

void ReplyReader::Module::givenUpCame(DWORD lateMs) {
    givenUpLines[givenUpNext] = static_cast<unsigned short>(std::min<DWORD>(lateMs, 0xFFFF));
    givenUpNext = static_cast<unsigned char>((givenUpNext + 1) % givenUpLines.size());
    if (givenUpKnown < givenUpLines.size())
        ++givenUpKnown;
}

// Where more than three in four of the requests given up lately brought
// their line only after they ended, waiting as long as the latest of those
// lines came would have paid; else 0.
DWORD ReplyReader::Module::givenUpAwait() const {
    int late = 0;
    DWORD latest = 0;
    for (int i = 0; i < givenUpKnown; ++i) {
        late += givenUpLines[static_cast<size_t>(i)] > 0 ? 1 : 0;
        latest = std::max<DWORD>(latest, givenUpLines[static_cast<size_t>(i)]);
    }
    return givenUpKnown >= 2 && 4 * late > 3 * givenUpKnown ? latest : 0;
}

// How long the line beginning at `start` took at least: from the last send
// of its module before it that may have brought it. That is the line's own
// time where one send was owed, and no more than its own time where the
// request was sent again: a line whose send is not known never makes its
// module seem slower than it is.
DWORD ReplyReader::shortestTaken(const Senders& senders, unsigned char module, DWORD start) const {
    DWORD shortest = 0xFFFFFFFFu;
    for (int i = 0; i < owed_; ++i) {
        const Send& s = ledger_[static_cast<size_t>(i)];
        if (senders.has(i) && s.module == module && after(start, s.sentAt) == 0)
            shortest = std::min(shortest, after(s.sentAt, start));
    }
    return shortest == 0xFFFFFFFFu ? 0 : shortest;
}

// A module's reply to a query that names it, whole and checked, becomes a
// fence: the same query later brings the same line.
void ReplyReader::learnAnswer(const Send& send, std::string_view reply) {
    const Query query = queryOf(send.sentText());
    if (query == Query::None || reply.size() < 3 || reply.size() >= kMaxKeptReply ||
        reply[0] != '!' || reply.substr(1, 2) != send.sentText().substr(1, 2) ||
        !checked(reply, send.checksum))
        return;
    Module& module = moduleOf(send);
    Answer& answer = query == Query::Name ? module.nameReply : module.configurationReply;
    answer.known = true;
    answer.checksum = send.checksum;
    copyText(answer.command, send.sentText());
    copyText(answer.reply, reply);
}

namespace {

// Commands of one kind bring lines of one form: a kind is the lead, the
// length and, but for '#' (whose next character is a channel or data), the
// character that names what is asked.
struct Kind {
    char lead;
    unsigned char length;
    char kind;
};
Kind kindOf(std::string_view command) {
    const char lead = command.empty() ? '\0' : command[0];
    return {lead, static_cast<unsigned char>(std::min<size_t>(command.size(), 255)),
            command.size() > 3 && lead != '#' ? command[3] : '\0'};
}

uint32_t lengthBit(size_t length) {
    return 1u << std::min<size_t>(length, 31);
}

} // namespace

int ReplyReader::formIndex(const Send& send) const {
    const Kind k = kindOf(send.sentText());
    for (size_t i = 0; i < forms_.size(); ++i) {
        const Form& f = forms_[i];
        if (f.known && f.module == send.module && f.lead == k.lead && f.length == k.length &&
            f.kind == k.kind)
            return static_cast<int>(i);
    }
    return -1;
}

const ReplyReader::Form* ReplyReader::formOf(const Send& send) const {
    const int i = formIndex(send);
    return i < 0 ? nullptr : &forms_[static_cast<size_t>(i)];
}

// A line marked '!' or '>' shows the form of its command's lines; a refusal
// ('?') shows nothing of it.
void ReplyReader::learnForm(const Send& send, std::string_view reply) {
    if (reply.empty() || (reply[0] != '!' && reply[0] != '>'))
        return;
    const int index = formIndex(send);
    Form* form = index < 0 ? nullptr : &forms_[static_cast<size_t>(index)];
    if (!form) {
        form = &*std::min_element(forms_.begin(), forms_.end(), [](const Form& a, const Form& b) {
            return a.known != b.known ? !a.known : a.usedAt < b.usedAt;
        });
        const Kind k = kindOf(send.sentText());
        *form = Form{send.module, k.lead, k.length, k.kind, 0, 0, true};
    }
    if (reply[0] == '!')
        form->bangLengths |= lengthBit(reply.size());
    form->usedAt = ++formUses_;
}

const ReplyReader::Answer* ReplyReader::answerTo(const Send& send) const {
    const Module& module = moduleOf(send);
    for (const Answer* a : {&module.nameReply, &module.configurationReply})
        if (a->known && send.sentText() == textOf(a->command) && send.checksum == a->checksum)
            return a;
    return nullptr;
}

// Whether `send` may have brought `line`. Any command may be refused with a
// line marked '?', which names the module where it carries an address. A
// query whose reply is kept brings that line or a refusal; a command of a
// known form brings no line marked '!' of another length, nor one whose
// reply has another mark. Of any other line, the reader cannot tell.
bool ReplyReader::mayBring(const Send& send, std::string_view line) const {
    if (!line.empty() && line[0] == '?') {
        const bool named = line.size() >= 3 && plat::HexDigitValue(line[1]) >= 0 &&
                           plat::HexDigitValue(line[2]) >= 0;
        return !named || addressAt(line, 1) == send.module;
    }
    if (const Answer* answer = answerTo(send))
        return line == textOf(answer->reply);
    if (line.empty() || line[0] != '!')
        return true;
    if (const Form* form = formOf(send))
        return (form->bangLengths & lengthBit(line.size())) != 0;
    return send.mark == '\0' || send.mark == '!';
}

void ReplyReader::heardFrom(Module& module, DWORD at) {
    module.heard = true;
    module.unanswered = 0;
    module.fencesUnanswered = 0;
    module.answeredAt = at;
}

// A line that began at `start` came for the request of the send at
// `index`, `ms` after the last send of it before the line at least, and was
// taken or came after the request had ended. Where the request was given up
// once, a line that came only after it ended shows that waiting longer for
// its first send would have paid; one taken early for the send asked again,
// that asking again did. A late line the request took shows neither.
void ReplyReader::lineOfRequestCame(int index, DWORD ms, DWORD start, bool taken) {
    const Send& s = ledger_[static_cast<size_t>(index)];
    if (!s.first || s.role != Role::Command || s.state != Owed::GivenUp)
        return;
    const bool late = ms > moduleOf(s).usualMs + settleMs_;
    if (!taken)
        moduleOf(s).givenUpCame(after(s.sentAt, start));
    else if (!late)
        moduleOf(s).givenUpCame(0);
}

// A module more than one in five of whose lines begin later than a reply's
// time is awaited as long as four in five of them take, half again and a
// reply's time (at most the longest reply time), rather than asked again;
// one more than three in four of whose last requests given up (at least two
// known) brought their line after they ended, as long as the latest of
// those took, half again and a reply's time.
DWORD ReplyReader::lateModuleTimeOut(const Send& send) const {
    const Module& module = moduleOf(send);
    DWORD wait = busyTimeOutMs_;
    auto awaitFor = [&](DWORD ms) {
        if (ms > settleMs_)
            wait = std::max(wait, std::min(ms * 3 / 2 + settleMs_, kLongestReplyMs));
    };
    awaitFor(module.usualMs);
    awaitFor(module.givenUpAwait());
    return wait;
}

// A fence given up early costs nothing but another fence: its line, when it
// comes, still proves the order. So it waits twice its module's usual time
// and a reply's time, where that time is known.
DWORD ReplyReader::fenceTimeOut(const Send& fence) const {
    const DWORD usual = moduleOf(fence).usualMs;
    const DWORD attempt = lateModuleTimeOut(fence);
    return usual == 0 ? attempt : std::min(attempt, 2 * usual + settleMs_);
}

// The soonest a send's line can have begun: its command on the wire (with
// its checksum and CR), a module's turnaround and the line's first
// character. At a low rate that is more than a short busy time-out: at 1200
// baud a command of 12 characters alone takes 100 ms.
DWORD ReplyReader::earliestLine(const Send& send) const {
    const int characters = static_cast<int>(send.sentText().size()) + (send.checksum ? 2 : 0) + 1;
    return lineMs(characters + 1) + kTurnaroundMs;
}

DWORD ReplyReader::AttemptTimeOut() const {
    const Send* a = awaited();
    return a ? std::max(lateModuleTimeOut(*a), earliestLine(*a)) : busyTimeOutMs_;
}
