// Reply lines a port may still bring for commands given up before their reply
// came. Replies carry neither address nor channel, so while one is owed a line
// awaited for another command cannot be told from it by its text.
#pragma once

#include "bus/framing.h"
#include "platform/wintypes.h"

#include <array>
#include <string_view>

class OwedLines {
  public:
    // The command `command`, sent at `sentTick`, was given up at `now`.
    void Add(std::string_view command, DWORD sentTick, DWORD now, DWORD settleMs);

    // Where a line of another command than `awaited` is still owed: by the
    // module `awaited` goes to, which answers in the order it was asked, or
    // by another module, whose line may come before or after.
    enum class Owed { None, SameModule, OtherModule };
    Owed OwedBesides(std::string_view awaited, DWORD now);
    // A line of the command `awaited` itself, given up before, may come.
    bool SameOwed(std::string_view awaited, DWORD now);

    // A line came that answered no command awaited: the oldest line owed for
    // another command than `awaited` has come (of `awaited`'s module first).
    void PayOne(std::string_view awaited, DWORD now);
    // `count` lines came that answered nothing awaited. Whose they were is
    // known only where every line owed is one module's: then they are paid
    // (as by PayOne). With several modules owing, none is, and the lines owed
    // stay until they can come no more, rather than paying the wrong module's
    // and taking its late line for a reply.
    void LinesCame(int count, std::string_view awaited, DWORD now);
    // A line of `command`, given up before, has come.
    void PaySame(std::string_view command);
    // A line came. A module answers late only once the line is free, so the
    // lines still owed may come for as long again from now on.
    void Heard(DWORD now, DWORD settleMs);
    bool Any(DWORD now);
    void Clear() { count_ = 0; }

    // The longest wait for any reply.
    static constexpr DWORD kLongestReplyMs = 2000;

  private:
    void dropExpired(DWORD now);
    bool oneModule() const;
    void removeAt(int index);
    int oldest(std::string_view awaited, bool sameModule) const;

    struct Entry {
        char command[MAX_COMMAND_TEXT + 1];
        DWORD expiry; // tick after which the line is no longer expected
    };
    static constexpr int kCapacity = 8;
    std::array<Entry, kCapacity> entries_{}; // oldest first
    int count_ = 0;
};
