// The module-wide input type of the 8-channel analog input modules (kr2019,
// kr2054, kr2054p): read back at start and written only when it differs.
#pragma once

#include "families/template/family.h"

namespace analog {

inline constexpr int kBaudCodeOffset = 3; // baud index 0 (1200 baud) is code 3
inline constexpr int kChecksumFormat = 0x40;

// Reads the module's configuration ("$AA2") and, when its type code differs
// from `typeCode`, writes "%AAAATTCCFF" with the port's baud code and the
// checksum format. 0 when a command failed (the experiment is stopped).
int ConfigureInputType(const tmpl::StartContext& start, int typeCode);

} // namespace analog
