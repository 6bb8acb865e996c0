// The digital modules of the 24K series and their kin under the other
// Brands: input modules, modules of inputs and outputs, and output modules
// with their own watchdog. Each plays its 24xxx number and the kin numbers
// that no other series holds; x689 also those of x089 a module chooses it for.
#include "modsim/series/digital_lines.h"

namespace modsim {

std::vector<SeriesTable> Series24kModules() {
    using namespace digital;
    const unsigned byteOnly = Byte;
    // A module of inputs and outputs tells both in its reply to "$AA6";
    // its watchdog takes every set-up form.
    const Series inOut8{0, 0xFF, Read::IoAt3, 8, byteOnly, true, 2, false};
    const Series inOut4{0, 0x0F, Read::IoAt3, 4, byteOnly, true, 2, false};
    const Series out8{0, 0, Read::None, 8, byteOnly, true, 2, false};
    // The module of 8 inputs and 8 outputs also has the numbers of the
    // 15-input module x089, under the other Brands: a module chooses it.
    SeriesTable x689 = TableOf(inOut8, "x689", {{{24}, 89}});
    x689.chosenModels = {{{1, 2, 3, 5}, 89}};
    return {
        TableOf({0, 0xFFFF, Read::Word16, 0, NoWrite, false, 0, false}, "x613",
                {{{1, 2, 5}, 613}, {{24}, 13}}),
        TableOf({0, 0xFFFF, Read::Word16, 0, NoWrite, false, 0, false}, "x622",
                {{{2}, 622}, {{24}, 22}}),
        TableOf({0, 0xFF, Read::At1, 0, NoWrite, false, 0, false}, "x667",
                {{{1, 3, 5}, 667}, {{24}, 67}}),
        TableOf({0, 0xFF, Read::At1, 0, NoWrite, false, 0, false}, "x696",
                {{{1, 3, 5}, 696}, {{24}, 96}}),
        std::move(x689),
        TableOf(inOut8, "x645", {{{24}, 45}}),
        TableOf(inOut4, "x628", {{{1, 3, 5}, 628}, {{24}, 28}}),
        // Sixteen outputs written as one word; the watchdog's safe value is
        // written as the low byte.
        TableOf({0, 0, Read::None, 16, Word | Byte, true, 2, false}, "x634",
                {{{1, 2}, 634}, {{24}, 34}}),
        TableOf(out8, "x681", {{{2}, 681}, {{24}, 81}}),
        TableOf(out8, "x669", {{{2}, 669}, {{24}, 69}}),
        TableOf(out8, "x643", {{{2}, 643}, {{24}, 43}}),
        TableOf(out8, "x674", {{{2}, 674}, {{24}, 74}}),
        TableOf(out8, "x639", {{{2}, 639}, {{24}, 39}}),
    };
}

} // namespace modsim
