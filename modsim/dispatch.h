// The answer of a module to one command: its series' rules (and those a test
// added for its model) first, then a controller's and the common ones.
#pragma once

#include "modsim/module.h"

namespace modsim {

// `body` is the command after its lead and address, without checksum and CR.
Reply Answer(SimModule& module, char lead, std::string_view body);

} // namespace modsim
