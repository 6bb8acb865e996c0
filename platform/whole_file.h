// A file written whole or not at all: a regular file, or one not there yet,
// is written to a new file beside it that takes its name only once every
// byte is written and closed, so that a write that fails or is cut off (a
// full device, the file size limit) leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Writes `content` to `path` (through a link, to the file it names), the
// new file with the old one's permissions or a new file's; false with errno
// set, nothing left beside it.
bool WriteWholeFile(const std::string& path, std::string_view content);

// Every byte to `fd`, then closed; false with errno set, `fd` closed.
bool WriteAndClose(int fd, std::string_view content);

} // namespace plat
