/*
 * Remembers up to eight commands, oldest first, whose reply line may still come after they were
 * given up, each with a tick after which it is no longer expected. Most public calls first drop
 * the entries whose tick has passed, then query or pay. Commands are grouped into modules by the
 * two characters after their first. Paying prefers the awaited command's own module, since a
 * module answers in order. Heard raises every expiry to at least now plus the longest reply and
 * settle time.
 */
#include "bus/owed_lines.h"

#include <algorithm>
#include <cstring>

namespace {

// Ticks compared across the wrap: `a` lies after `b`.
bool after(DWORD a, DWORD b) {
    // The signed difference survives the wrap: for a = 5 and b = 0xFFFFFFF0, a - b is 21, so a is
    // after b. This holds while the two lie less than 2^31 ms apart.
    return static_cast<int32_t>(a - b) > 0;
}

// The module a command goes to: the two address characters after its first.
std::string_view moduleOf(std::string_view command) {
    // For "X12ABC" this gives "12". The min keeps substr's start in range, so an empty command
    // gives an empty module.
    return command.substr(std::min<size_t>(command.size(), 1), 2);
}

} // namespace

void OwedLines::Add(std::string_view command, DWORD sentTick, DWORD now, DWORD settleMs) {
    // Dropping first may free a slot before the capacity check.
    dropExpired(now);
    // A command waited for as long as any reply is waited for owes nothing;
    // one given up sooner may still bring its line for that long again, and
    // the time its characters take.
    if (now - sentTick >= kLongestReplyMs)
        return;
    // When full, the oldest owed line is forgotten to make room.
    if (count_ == kCapacity)
        removeAt(0);
    Entry& e = entries_[static_cast<size_t>(count_++)];
    // Text longer than MAX_COMMAND_TEXT is cut, and later matches compare the cut text.
    const size_t n = std::min(command.size(), sizeof e.command - 1);
    std::memcpy(e.command, command.data(), n);
    e.command[n] = '\0';
    // For example, now = 1000 and settleMs = 300 give an expiry of 3300.
    e.expiry = now + kLongestReplyMs + settleMs;
}

int OwedLines::oldest(std::string_view awaited, bool sameModule) const {
    for (int i = 0; i < count_; ++i) {
        const std::string_view owed = entries_[static_cast<size_t>(i)].command;
        // Entries with the same text as `awaited` are skipped, however many there are.
        if (owed != awaited && (moduleOf(owed) == moduleOf(awaited)) == sameModule)
            return i;
    }
    return -1;
}

OwedLines::Owed OwedLines::OwedBesides(std::string_view awaited, DWORD now) {
    dropExpired(now);
    if (oldest(awaited, true) >= 0)
        return Owed::SameModule;
    return oldest(awaited, false) >= 0 ? Owed::OtherModule : Owed::None;
}

bool OwedLines::SameOwed(std::string_view awaited, DWORD now) {
    dropExpired(now);
    for (int i = 0; i < count_; ++i)
        if (awaited == entries_[static_cast<size_t>(i)].command)
            return true;
    return false;
}

// Expired entries are not dropped here; only the oldest entry with this text is removed.
void OwedLines::PaySame(std::string_view command) {
    for (int i = 0; i < count_; ++i)
        if (command == entries_[static_cast<size_t>(i)].command) {
            removeAt(i);
            return;
        }
}

void OwedLines::PayOne(std::string_view awaited, DWORD now) {
    dropExpired(now);
    int i = oldest(awaited, true);
    if (i < 0)
        i = oldest(awaited, false);
    if (i >= 0)
        removeAt(i);
}

void OwedLines::Heard(DWORD now, DWORD settleMs) {
    dropExpired(now);
    // The expiry is only ever raised: an entry due at 3300 moves to 3500, while one due at 4000
    // keeps it.
    const DWORD expiry = now + kLongestReplyMs + settleMs;
    for (int i = 0; i < count_; ++i) {
        Entry& e = entries_[static_cast<size_t>(i)];
        if (after(expiry, e.expiry))
            e.expiry = expiry;
    }
}

void OwedLines::LinesCame(int count, std::string_view awaited, DWORD now) {
    dropExpired(now);
    // True also when nothing is owed, and PayOne then finds nothing to remove.
    if (oneModule())
        for (int i = 0; i < count; ++i)
            PayOne(awaited, now);
}

bool OwedLines::oneModule() const {
    // Every entry is compared with the first, so one mismatch is enough to return false.
    for (int i = 1; i < count_; ++i)
        if (moduleOf(entries_[static_cast<size_t>(i)].command) != moduleOf(entries_[0].command))
            return false;
    return true;
}

bool OwedLines::Any(DWORD now) {
    dropExpired(now);
    return count_ > 0;
}

void OwedLines::dropExpired(DWORD now) {
    // The walk runs backwards so the shift in removeAt never skips an entry. An expiry equal to
    // `now` counts as passed.
    for (int i = count_ - 1; i >= 0; --i)
        if (!after(entries_[static_cast<size_t>(i)].expiry, now))
            removeAt(i);
}

void OwedLines::removeAt(int index) {
    // Shifts the later entries left by one, so the order stays oldest first.
    std::copy(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
    --count_;
}
