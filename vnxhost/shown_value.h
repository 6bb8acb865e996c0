// A value of the user's as a message shows it: cut to a readable length, so
// that a line of a megabyte does not come back whole.
#pragma once

#include <string>
#include <string_view>

namespace vnxhost {

inline constexpr size_t kShownLength = 40;

// The value, or its first 40 characters and "...".
inline std::string Shown(std::string_view value) {
    if (value.size() <= kShownLength)
        return std::string(value);
    return std::string(value.substr(0, kShownLength)) + "...";
}

} // namespace vnxhost
