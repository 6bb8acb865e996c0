// The digital input, output and relay modules as data: which lines a module
// has, how "$AA6" answers, which writes it takes and whether it has its own
// watchdog. The series files of digital modules describe their modules with
// it; one table per module.
#pragma once

#include "modsim/series.h"

#include <cstdint>
#include <string>
#include <vector>

namespace modsim::digital {

enum class Read {
    None,
    Word16,   // "$AA6": "!" lines 15..8, lines 7..0, "00" (so 7..0 at 3)
    At1,      // "$AA6": "!" lines 7..0, "0000"
    IoAt3,    // "$AA6": "!" outputs 7..0, lines 7..0, "00"
    Dword32,  // "$AA6": "!00" lines 7..0, 15..8, 23..16, 31..24
    AlarmDio, // "@AADI": "!AA" lines 7..0
};

enum Write : unsigned {
    NoWrite = 0,
    Byte = 1,   // "#AA00DD"
    Nibble = 2, // "@AAD"
    Word = 4,   // "@AADDDD"
    TWord = 8,  // "#AATDDDD"
    T24 = 16,   // "#AATDDDDDD", bytes from output 0 up
};

struct Series {
    int series;     // the last digits of the model numbers
    uint32_t lines; // input lines the module has
    Read read;
    int outputs;
    unsigned writes;
    bool watchdog;
    int safeDigits; // hex digits of the safe value in "~AA21TT..."
    bool direction; // "$AASDD" sets the direction of its ports
};

// The table of a module `name` ("x094") that plays `models`.
SeriesTable TableOf(const Series& series, std::string name, std::vector<Variants> models);

} // namespace modsim::digital
