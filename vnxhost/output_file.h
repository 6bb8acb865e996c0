// The files a command writes (a worksheet, the samples, the monitor's log)
// are never left half written: a regular file, or one not there yet, is
// written to a new file beside it that takes its name only once every byte
// is written and closed, so that a write that fails or is cut off leaves
// the old file whole. A device or a FIFO (/dev/null, a named pipe) is
// written as it is.
#pragma once

#include <string>
#include <string_view>

namespace vnxhost {

// Writes `content` to `path` (through a link, to the file it names); false
// with "PATH: reason" in *error.
bool WriteOutputFile(const std::string& path, std::string_view content, std::string* error);

} // namespace vnxhost
