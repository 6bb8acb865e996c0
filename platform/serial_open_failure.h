// Why a serial device could not be opened or set up, said on standard error
// beside the drivers' own message, which names only the port.
#pragma once

#include <string>

namespace plat {

// The line for a COM `name` whose device `path` failed to open with the
// system's `error` (errno): the path, the system's reason and what usually helps.
// `heldHereAs` names the port by which this program holds the device already,
// if it does: then the holder is no other program.
std::string SerialOpenFailure(const std::string& name, const std::string& path, int error,
                              const std::string& heldHereAs = "");
// Writes that line to standard error.
void ReportSerialOpenFailure(const std::string& name, const std::string& path, int error,
                             const std::string& heldHereAs = "");

// The line for a device that opened but took no line settings (`error` from
// tcgetattr or tcsetattr): "not a serial device", or the system's reason.
std::string SerialSetUpFailure(const std::string& name, const std::string& path, int error);
void ReportSerialSetUpFailure(const std::string& name, const std::string& path, int error);

} // namespace plat
