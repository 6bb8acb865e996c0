// What the port's reply reader reads of command and reply texts, shared by
// its parts: marks, addresses, the queries that name a module, checksums,
// and ticks across the wrap.
#pragma once

#include "bus/framing.h"
#include "platform/hex_digit.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace replytext {

inline bool isMark(char c) {
    return c == '!' || c == '?' || c == '>';
}
inline bool printable(char c) {
    return c >= ' ' && c <= '~';
}
// A module's reply starts with its mark and holds no other mark and only
// printable characters: noise seldom looks like one, and two lines run
// together never do.
inline bool replyLike(std::string_view line) {
    return !line.empty() && isMark(line.front()) &&
           std::all_of(line.begin() + 1, line.end(),
                       [](char c) { return printable(c) && !isMark(c); });
}

// The module a command goes to, by the two address characters after its
// lead; 0 when they are none.
inline unsigned char addressAt(std::string_view text, size_t at) {
    const int high = text.size() > at + 1 ? plat::HexDigitValue(text[at]) : -1;
    const int low = high < 0 ? -1 : plat::HexDigitValue(text[at + 1]);
    return static_cast<unsigned char>(low < 0 ? 0 : high * 16 + low);
}

// A query that changes nothing in a module and whose reply "!AA..." names
// it: the name query "$AAM" and the configuration query "$AA2".
enum class Query { None, Name, Configuration };
inline Query queryOf(std::string_view command) {
    if (command.size() != 4 || command[0] != '$' || plat::HexDigitValue(command[1]) < 0 ||
        plat::HexDigitValue(command[2]) < 0)
        return Query::None;
    return command[3] == 'M' ? Query::Name : command[3] == '2' ? Query::Configuration : Query::None;
}

// A reply whose checksum, where the module uses them, is right.
inline bool checked(std::string_view reply, bool checksum) {
    if (!checksum)
        return true;
    const int high = reply.size() >= 2 ? plat::HexDigitValue(reply[reply.size() - 2]) : -1;
    const int low = reply.size() >= 2 ? plat::HexDigitValue(reply[reply.size() - 1]) : -1;
    return high >= 0 && low >= 0 &&
           CommandChecksum(reply.substr(0, reply.size() - 2)) == high * 16 + low;
}

// Ticks from `from` to `to`, or 0 when `to` is earlier (across the wrap).
inline DWORD after(DWORD from, DWORD to) {
    const DWORD d = to - from;
    return d > 0x80000000u ? 0 : d;
}

template <size_t N> inline void copyText(std::array<char, N>& to, std::string_view text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(to.data(), text.data(), n);
    to[n] = '\0';
}

template <size_t N> inline std::string_view textOf(const std::array<char, N>& text) {
    return {text.data(), strnlen(text.data(), N)};
}

} // namespace replytext
