/*
 * Takes a received command line apart: the byte-sum checksum, the keep-alive test, the hex address
 * at positions 1 and 2, and the check of a trailing two-character checksum.
 */
#include "modsim/line.h"

#include "modsim/module.h"

namespace modsim {

uint8_t Checksum(std::string_view text) {
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return static_cast<uint8_t>(sum);
}

bool IsKeepAlive(std::string_view line) {
    return line.substr(0, 3) == "~**";
}

std::optional<int> AddressOf(std::string_view line) {
    if (line.size() < 3)
        return std::nullopt;
    auto address = HexAt(line, 1, 2);
    if (!address)
        return std::nullopt;
    return static_cast<int>(*address);
}

std::optional<std::string_view> WithoutChecksum(std::string_view line) {
    // Five is the shortest line holding a lead, two address characters, one more character and the
    // checksum.
    if (line.size() < 5)
        return std::nullopt;
    const std::string_view text = line.substr(0, line.size() - 2);
    auto sum = HexAt(line, line.size() - 2, 2);
    if (!sum || Checksum(text) != *sum)
        return std::nullopt;
    return text;
}

} // namespace modsim
