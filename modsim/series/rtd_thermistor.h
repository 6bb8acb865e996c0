// The thermistor module's own commands, which its series table (with its
// alarm outputs read back as lines) answers.
#pragma once

#include "modsim/series.h"

#include <array>
#include <string>

namespace modsim {

// What the thermistor module keeps besides the common fields.
struct ThermistorState {
    char scale = 'C'; // 'C' or 'F', as "~AADC" and "~AADF" set it
    // Per channel its high and low alarm as set ("+035.50 LO3": limit, mode
    // and output), or "" while off.
    std::array<std::string, 8> high, low;
};

// Configuration, scale, channel enable, per-channel types and alarms.
std::vector<CommandRule> ThermistorRules();

} // namespace modsim
