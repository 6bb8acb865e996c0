// The library's texts are single bytes of the Windows code page 1252, as on
// the original system; a terminal here reads UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// `text` (Windows-1252) in UTF-8. Bytes the code page leaves undefined
// become U+FFFD.
std::string Utf8FromAnsi(std::string_view text);

} // namespace plat
