// The 8-channel analog input modules (voltage, thermocouple and universal
// inputs): their configuration commands, besides the channel reads that every
// module answers.
#include "modsim/series/analog_inputs.h"

namespace modsim {

// Passes no type check of its own, so any two-hex-digit type code in "%AANNTTCCFF" is taken and
// stored.
Reply Configure(SimModule& m, std::string_view rest) {
    return ConfigureModule(m, rest);
}

std::vector<CommandRule> EnableRules() {
    return {
        {'$', "6",
         [](SimModule& m, std::string_view) {
             return Reply("!" + m.Addr() + Hex(m.channelEnable));
         },
         true},
        {'$', "5",
         [](SimModule& m, std::string_view rest) {
             // The mask is parsed before the length test but only used when the rest is exactly
             // two characters. For example, "0F" enables channels 0 to 3, while "0F1" is refused.
             const auto mask = HexAt(rest, 0, 2);
             if (rest.size() != 2 || !mask)
                 return Refuse(m);
             m.channelEnable = static_cast<uint8_t>(*mask);
             return Ack(m);
         }},
    };
}

// Reads one hex digit only and does not check the length, so callers must. With 8 channels, '7'
// gives 7, but 'A' gives 10, which is out of range, so -1.
int ChannelOf(const SimModule& m, std::string_view rest) {
    const auto channel = HexAt(rest, 0, 1);
    return channel && static_cast<int>(*channel) < m.channels ? static_cast<int>(*channel) : -1;
}

std::vector<CommandRule> ChannelTypeRules() {
    return {
        {'$', "8C",
         [](SimModule& m, std::string_view rest) {
             // The length test comes first and yields -1 otherwise, so rest[0] is only read when
             // it exists. The reply echoes that character as the channel.
             const int channel = rest.size() == 1 ? ChannelOf(m, rest) : -1;
             if (channel < 0)
                 return Refuse(m);
             return Reply("!" + m.Addr() + "C" + rest[0] + "R" +
                          Hex(static_cast<uint32_t>(m.channelType[channel])));
         }},
        {'$', "7C",
         [](SimModule& m, std::string_view rest) {
             // For "3R20", the channel comes from '3', the 'R' is checked at index 1 and the type
             // from "20". The size check makes rest[1] safe through short-circuiting.
             const int channel = rest.size() == 4 ? ChannelOf(m, rest) : -1;
             const auto type = HexAt(rest, 2, 2);
             if (channel < 0 || rest[1] != 'R' || !type)
                 return Refuse(m);
             m.channelType[channel] = static_cast<int>(*type);
             return Ack(m);
         }},
    };
}

namespace {

SeriesTable Table(const char* name, const char* what, int digits, std::vector<CommandRule> own) {
    // The configuration rule sits ahead of the series' own rules in each table.
    std::vector<CommandRule> rules = {{'%', "", Configure}};
    rules.insert(rules.end(), own.begin(), own.end());
    return {name, what, {{{1, 2, 3, 5}, digits}}, std::move(rules), {}, {}};
}

} // namespace

std::vector<SeriesTable> AnalogInputSeries() {
    return {
        Table("x019", "analog: 8 voltage and current inputs, channel enable", 19, EnableRules()),
        Table("x054", "analog: 8 thermocouple inputs", 54, {}),
        Table("x007", "analog: 8 universal inputs, a type per channel", 7, ChannelTypeRules()),
    };
}

} // namespace modsim
