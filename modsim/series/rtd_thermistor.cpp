// The RTD and thermistor input modules: their configuration and per-channel
// type commands, besides the channel reads that every module answers.
#include "modsim/series/analog_inputs.h"

namespace modsim {

std::vector<SeriesTable> RtdThermistorSeries() {
    const std::vector<Variants> x091{{{1, 2, 3, 5}, 91}};
    const std::vector<Variants> x063{{{1, 2, 3, 5}, 63}};
    const std::vector<Variants> x098{{{5}, 98}};
    std::vector<CommandRule> x063Rules = {{'%', "", Configure}};
    for (CommandRule& rule : ChannelTypeRules())
        x063Rules.push_back(std::move(rule));
    return {
        {"x091",
         "temperature: RTD inputs, one type for the module",
         x091,
         {{'%', "", Configure}},
         {}},
        {"x063", "temperature: 6 RTD inputs, a type per channel", x063, std::move(x063Rules), {}},
        {"x098",
         "temperature: 3 RTD inputs, one type for the module",
         x098,
         {{'%', "", Configure}},
         {}},
    };
}

} // namespace modsim
