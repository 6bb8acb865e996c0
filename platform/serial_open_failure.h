// Why a serial device could not be opened, said on standard error beside the
// drivers' own message, which names only the port.
#pragma once

#include <string>

namespace plat {

// The line for a COM `name` whose device `path` failed with the system's
// `error` (errno): the path, the system's reason and what usually helps.
std::string SerialOpenFailure(const std::string& name, const std::string& path, int error);
// Writes that line to standard error.
void ReportSerialOpenFailure(const std::string& name, const std::string& path, int error);

} // namespace plat
