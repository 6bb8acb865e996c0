#include "bus/reply_reader.h"

#include "platform/hex_digit.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSeveralLines = "More than one reply";
constexpr const char* kNoReply = "Not a reply";
constexpr const char* kTooLong = "Reply too long";
constexpr const char* kLateLine = "Late line dropped";

// Lines a port may owe for one command: its sends within a request, and those
// of the requests before it that sent the same. Once that many are owed, the
// port waits for them like for another command's.
constexpr int kMostOwed = 8;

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

} // namespace

void ReplyReader::SetLimit(int limit) {
    limit_ = std::clamp(limit, 1, kMaxLine);
}

void ReplyReader::note(const char* text) const {
    if (notes_ && !muted_)
        notes_(text);
}

void ReplyReader::pay(int lines) {
    owed_ = std::max(0, owed_ - lines);
    if (lines > 0) {
        lineSinceSent_ = true;
        unanswered() = 0;
    }
}

// The module the command goes to, by its two address characters.
size_t ReplyReader::moduleIndex() const {
    const int high = plat::HexDigitValue(command_[1]);
    const int low = high < 0 ? -1 : plat::HexDigitValue(command_[2]);
    return low < 0 ? 0 : static_cast<size_t>(high * 16 + low);
}

void ReplyReader::Sent(std::string_view command, DWORD now) {
    // What is left of the input answered no command now awaited: a burst that
    // was spoilt, and a line cut off, which the module sent all the same.
    if (phase_ == Phase::Spoilt)
        pay(spoiltLines_ + (spoiltLength_ > 0 && spoiltReplyLike_));
    else if (length_ > 0 && isMark(line_[0]))
        pay(1);
    dropLine();
    readyLength_ = -1;

    if (command != std::string_view(command_.data())) {
        const size_t n = std::min(command.size(), command_.size() - 1);
        std::memcpy(command_.data(), command.data(), n);
        command_[n] = '\0';
        owed_ = 0; // MayLeave saw to it that nothing else may still come
    }
    owed_ = std::min(owed_ + 1, kMostOwed);
    awaiting_ = true;
    lineSinceSent_ = false;
    promptLine_ = false;
    sentTick_ = lastEvent_ = now;
}

void ReplyReader::Feed(std::string_view bytes, DWORD now) {
    for (char c : bytes) {
        // A line that begins later than a port that loses replies would have
        // waited for it shows that this port's late lines come late indeed.
        if (phase_ == Phase::Line && length_ == 0 && c != '\r') {
            lineStart_ = now;
            lineLate_ = owed_ == 0 || (quickWhenLosing() && quietFor(now) >= settleMs_);
        }
        lastByte_ = now;
        heard_ = true;
        if (phase_ == Phase::Spoilt) {
            if (c == '\r') {
                spoiltLines_ += spoiltLength_ > 0 && spoiltReplyLike_;
                spoiltLength_ = 0;
            } else if (spoiltLength_++ == 0) {
                spoiltReplyLike_ = isMark(c);
            } else if (!printable(c) || isMark(c)) {
                spoiltReplyLike_ = false;
            }
            continue;
        }
        if (c == '\r') {
            lineEnded(now);
            continue;
        }
        // A second line where only one is owed: one of them answers another
        // command, and which cannot be told.
        if (readyLength_ >= 0 && length_ == 0 && owed_ == 0) {
            spoil(kSeveralLines, now);
            spoiltLength_ = 1;
            spoiltReplyLike_ = isMark(c);
            continue;
        }
        line_[static_cast<size_t>(length_++)] = c;
        if (length_ >= limit_)
            spoil(kTooLong, now);
    }
}

void ReplyReader::Discard(std::string_view bytes, DWORD now) {
    muted_ = true;
    Feed(bytes, now);
    muted_ = false;
}

void ReplyReader::lineEnded(DWORD now) {
    const std::string_view line(line_.data(), static_cast<size_t>(length_));
    if (!replyLike(line)) {
        // Noise is no answer: the module's reply may still come behind it.
        length_ = 0;
        spoil(kNoReply, now);
        return;
    }
    // A line that begins within a reply's time of the command's last send is
    // that send's own reply, as a rule: the lines of the sends before it,
    // which would have come first, were lost.
    promptLine_ = promptLine_ || lineStart_ - sentTick_ < settleMs_;
    if (awaiting_ && readyLength_ < 0) {
        std::memcpy(ready_.data(), line.data(), line.size());
        readyLength_ = length_;
        length_ = 0;
        awaiting_ = false;
        pay(1);
        return;
    }
    length_ = 0;
    // A line of an attempt given up, or, with nothing owed, one that came
    // later than the port waited for it.
    pay(1);
    lateShown_ = lateShown_ || lineLate_;
    note(kLateLine);
}

void ReplyReader::spoil(const char* why, DWORD now) {
    note(why);
    spoiltLines_ = 0;
    // The line decided for the reply is not taken after all.
    if (readyLength_ >= 0) {
        readyLength_ = -1;
        ++owed_;
        awaiting_ = true;
        ++spoiltLines_;
    }
    spoiltLength_ = length_;
    spoiltReplyLike_ = replyLike({line_.data(), static_cast<size_t>(length_)});
    length_ = 0;
    phase_ = Phase::Spoilt;
    lastByte_ = now;
    heard_ = true;
}

void ReplyReader::endSpoilt(DWORD now) {
    int lines = spoiltLines_ + (spoiltLength_ > 0 && spoiltReplyLike_);
    // The awaited line may have been among them, or may come behind them, so
    // it stays owed and the lines pay what else was owed; unless there were
    // just as many lines as were owed (a line too long): they paid them all.
    if (awaiting_ && lines != owed_)
        lines = std::min(lines, owed_ - 1);
    pay(lines);
    awaiting_ = false;
    lastEvent_ = now;
    phase_ = Phase::Line;
    spoiltLines_ = spoiltLength_ = 0;
}

void ReplyReader::dropLine() {
    phase_ = Phase::Line;
    length_ = 0;
    spoiltLines_ = spoiltLength_ = 0;
}

ReplyReader::Outcome ReplyReader::Poll(DWORD now, char* out, int limit) {
    if (phase_ == Phase::Spoilt) {
        if (now - lastByte_ < settleMs_)
            return Outcome::Pending;
        endSpoilt(now);
        return Outcome::WrongReply;
    }
    if (readyLength_ < 0)
        return Outcome::Pending;
    if (readyLength_ >= limit) {
        spoil(kTooLong, now);
        return Outcome::Pending;
    }
    std::memcpy(out, ready_.data(), static_cast<size_t>(readyLength_));
    out[readyLength_] = '\0';
    readyLength_ = -1;
    return Outcome::Reply;
}

void ReplyReader::GiveUp(DWORD now) {
    if (!awaiting_)
        return;
    awaiting_ = false;
    lastEvent_ = now;
    if (!lineSinceSent_ && unanswered() < 255)
        ++unanswered();
    if (now - sentTick_ >= kLongestReplyMs)
        owed_ = std::max(0, owed_ - 1);
}

bool ReplyReader::arriving(DWORD now) const {
    return phase_ == Phase::Line && length_ > 0 && now - lastByte_ < settleMs_;
}

bool ReplyReader::Receiving(DWORD now) const {
    return readyLength_ >= 0 || arriving(now);
}

DWORD ReplyReader::quietFor(DWORD now) const {
    DWORD since = now - lastEvent_;
    if (heard_)
        since = std::min(since, now - lastByte_);
    return since;
}

bool ReplyReader::quickWhenLosing() const {
    constexpr int kNotAnswering = 4;
    return promptLine_ || unanswered_[moduleIndex()] >= kNotAnswering;
}

bool ReplyReader::mayStillCome(DWORD now) const {
    const bool quick = !patient() && quickWhenLosing();
    return quietFor(now) < (quick ? settleMs_ : kLongestReplyMs + settleMs_);
}

bool ReplyReader::MayLeave(std::string_view command, DWORD now, bool again) {
    // Never into a line or a burst that is still coming.
    if (arriving(now) || (phase_ == Phase::Spoilt && now - lastByte_ < settleMs_))
        return false;
    if (owed_ > 0 && !mayStillCome(now)) {
        // What was owed can come no more: those lines were lost.
        owed_ = 0;
        awaiting_ = false;
        lossShown_ = true;
    }
    return owed_ == 0 ||
           (again && command == std::string_view(command_.data()) && owed_ < kMostOwed);
}

bool ReplyReader::LinesOwed(DWORD now) {
    return owed_ > (awaiting_ ? 1 : 0) && mayStillCome(now);
}

void ReplyReader::Forget() {
    ReplyReader fresh(notes_);
    fresh.settleMs_ = settleMs_;
    fresh.limit_ = limit_;
    *this = fresh;
}
