// A received command line taken apart: the keep-alive, the module address and
// the checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace modsim {

// Checksum of a command or reply text: the byte sum, modulo 256.
uint8_t Checksum(std::string_view text);

// The host's keep-alive "~**", which every module on the line takes.
bool IsKeepAlive(std::string_view line);
// The module address in characters 1 and 2 of a command line, or none.
std::optional<int> AddressOf(std::string_view line);
// The line without its last two characters when they are the checksum of
// the rest, as a module that expects checksums takes it; else none.
std::optional<std::string_view> WithoutChecksum(std::string_view line);

} // namespace modsim
