// The RTD and thermistor input modules: their configuration, per-channel
// types and alarms, besides the channel reads that every module answers.
#include "modsim/series/rtd_thermistor.h"

#include "modsim/series/analog_inputs.h"

namespace modsim {
namespace {

bool Digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "@AAHI+035.50C0LO3" (the low limit with "LO" after the address): the limit
// as a sign, three digits and two decimals, the channel, the mode (LO
// latched, MO momentary) and the alarm output 0 to 5.
Handler SetAlarm(bool high) {
    return [high](SimModule& m, std::string_view rest) {
        if (rest.size() != 12)
            return Refuse(m);
        const std::string_view limit = rest.substr(0, 7), mode = rest.substr(9, 2);
        const int channel = rest[7] == 'C' ? ChannelOf(m, rest.substr(8, 1)) : -1;
        const bool limitOk = (limit[0] == '+' || limit[0] == '-') && Digits(limit.substr(1, 3)) &&
                             limit[4] == '.' && Digits(limit.substr(5));
        if (channel < 0 || channel >= 8 || !limitOk || (mode != "LO" && mode != "MO") ||
            rest[11] < '0' || rest[11] > '5')
            return Refuse(m);
        auto& state = m.state.Get<ThermistorState>();
        (high ? state.high : state.low)[channel] =
            std::string(limit) + " " + std::string(mode) + rest[11];
        return Ack(m);
    };
}

// "@AADHCn" and "@AADLCn" switch the channel's high or low alarm off.
Handler AlarmOff(bool high) {
    return [high](SimModule& m, std::string_view rest) {
        const int channel = rest.size() == 1 ? ChannelOf(m, rest) : -1;
        if (channel < 0 || channel >= 8)
            return Refuse(m);
        auto& state = m.state.Get<ThermistorState>();
        (high ? state.high : state.low)[channel].clear();
        return Ack(m);
    };
}

Handler SetScale(char scale) {
    return [scale](SimModule& m, std::string_view) {
        m.state.Get<ThermistorState>().scale = scale;
        return Ack(m);
    };
}

} // namespace

std::vector<CommandRule> ThermistorRules() {
    std::vector<CommandRule> rules = {
        {'%', "", Configure},
        {'~', "DC", SetScale('C'), true},
        {'~', "DF", SetScale('F'), true},
        {'@', "HI", SetAlarm(true)},
        {'@', "LO", SetAlarm(false)},
        {'@', "DHC", AlarmOff(true)},
        {'@', "DLC", AlarmOff(false)},
    };
    for (auto more : {EnableRules, ChannelTypeRules})
        for (CommandRule& rule : more())
            rules.push_back(std::move(rule));
    return rules;
}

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
         {},
         {}},
        {"x063",
         "temperature: 6 RTD inputs, a type per channel",
         x063,
         std::move(x063Rules),
         {},
         {}},
        {"x098",
         "temperature: 3 RTD inputs, one type for the module",
         x098,
         {{'%', "", Configure}},
         {},
         {}},
    };
}

} // namespace modsim
