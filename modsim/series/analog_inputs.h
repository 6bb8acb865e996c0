// What the analog input modules share with the temperature input series:
// the configuration command and the per-channel type commands.
#pragma once

#include "modsim/series.h"

namespace modsim {

// "%AANNTTCCFF": new address, type, baud code and data format; the reply
// comes from the old address.
Reply Configure(SimModule& m, std::string_view rest);

// The channel enable mask: "$AA6" reads it, "$AA5MM" writes it.
std::vector<CommandRule> EnableRules();

// The channel a per-channel command names by its first character, or -1.
int ChannelOf(const SimModule& m, std::string_view rest);

// Per-channel types: "$AA8Cn" reads "!AACnRtt", "$AA7CnRtt" writes.
std::vector<CommandRule> ChannelTypeRules();

} // namespace modsim
