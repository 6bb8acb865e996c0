// The analog output modules: one channel (x083), four (x061) or two (x036).
// Each takes its writes in the forms it knows, refuses a value outside its
// range, keeps range and slew rate for the read-backs, and has its own
// watchdog with a safe value per channel, which the outputs take when the
// host's keep-alive stops. Every value an output takes is recorded.
#include "modsim/series.h"

#include <array>
#include <cstdlib>
#include <string>

namespace modsim {
namespace {

enum class Kind { Single, Four, Two };

int ChannelsOf(Kind kind) {
    return kind == Kind::Single ? 1 : kind == Kind::Four ? 4 : 2;
}

struct Outputs {
    std::array<double, 4> value{};
    std::array<double, 4> safe{};
    std::array<char, 4> type{'2', '2', '2', '2'}; // x036: range per channel
    std::array<char, 4> slew{'0', '0', '0', '0'}; // x036: slew rate per channel
};

struct Limits {
    double low, high;
};
Limits RangeLimits(int code) {
    switch (code) {
    case 1:
        return {4, 20};
    case 2:
        return {0, 10};
    case 3:
        return {-10, 10};
    case 4:
        return {0, 5};
    case 5:
        return {-5, 5};
    default:
        return {0, 20};
    }
}

// The range code of a channel: the module's type ("$AA2" reply), or the
// channel's own on x036.
int RangeOf(SimModule& m, Kind kind, int channel) {
    if (kind == Kind::Two)
        return m.state.Get<Outputs>().type[channel] - '0';
    const auto type = HexAt(m.configReply, 0, 2);
    return type ? static_cast<int>(*type) - 0x30 : -1;
}

// A value as the write forms carry it: sign, digits, a point, digits.
std::optional<double> NumberText(std::string_view text) {
    size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    size_t digits = 0, points = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '.')
            ++points;
        else if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    return std::strtod(std::string(text).c_str(), nullptr);
}

Reply Take(SimModule& m, Kind kind, int channel, double value, Reply ok) {
    const Limits limits = RangeLimits(RangeOf(m, kind, channel));
    if (value < limits.low - 1e-6 || value > limits.high + 1e-6)
        return Refuse(m);
    m.state.Get<Outputs>().value[channel] = value;
    m.analogReceived.push_back({channel, value, false});
    return ok;
}

// "#AA" and the value (x083; a signed one is acknowledged with "!AA"),
// "#AAc" with the channel as 'A'.. or '0'.. and the value, or "#AACc" (x061),
// "#AAc" with '0' or '1' (x036).
Reply Write(Kind kind, SimModule& m, std::string_view rest) {
    int channel = 0;
    Reply ok = ">";
    const auto channelAt = [&](char c, char first) {
        const int n = c - first;
        return n >= 0 && n < ChannelsOf(kind) ? n : -1;
    };
    if (kind == Kind::Single) {
        if (!rest.empty() && rest[0] == '+')
            ok = Ack(m);
    } else if (rest.size() < 2) {
        return Refuse(m);
    } else if (kind == Kind::Four && rest[0] == 'C' && channelAt(rest[1], '0') >= 0) {
        channel = channelAt(rest[1], '0');
        rest.remove_prefix(2);
        ok = Ack(m);
    } else {
        channel = channelAt(rest[0], '0');
        if (kind == Kind::Four && channel < 0)
            channel = channelAt(rest[0], 'A');
        if (channel < 0)
            return Refuse(m);
        rest.remove_prefix(1);
    }
    const auto value = NumberText(rest);
    if (!value)
        return Refuse(m);
    m.lastWrite = std::string(rest);
    return Take(m, kind, channel, *value, ok);
}

// "%AANNTTCCFF": new address, type (range), baud code and data format (slew
// rate and checksum); the reply comes from the old address.
Reply Configure(SimModule& m, std::string_view rest) {
    return ConfigureModule(m, rest);
}

// x036: "$AA9c" reads channel c's range and slew rate, "$AA9cTS" sets them.
Reply ChannelSetup(SimModule& m, std::string_view rest) {
    const int channel = rest.empty() ? -1 : rest[0] - '0';
    if (channel < 0 || channel > 1)
        return Refuse(m);
    Outputs& o = m.state.Get<Outputs>();
    if (rest.size() == 1)
        return Reply("!" + m.Addr() + o.type[channel] + o.slew[channel]);
    if (rest.size() != 3 || rest[1] < '0' || rest[1] > '2' || HexDigit(rest[2]) < 0 ||
        HexDigit(rest[2]) > 14)
        return Refuse(m);
    o.type[channel] = rest[1];
    o.slew[channel] = rest[2];
    return Ack(m);
}

// "$AAF": the fifth character of the reply is '1' for a time unit of 53 ms.
Reply TimeUnit(SimModule& m, std::string_view) {
    return "!" + m.Addr() + "0" + (m.watchdog.units53ms ? "1" : "0");
}

// "~AA2ETT" and a safe code per channel: x083 three hex digits of full scale
// (10 V or 20 mA), x061 four codes of 2048 plus or minus 2047 per 10.
Reply WatchdogWithCodes(Kind kind, SimModule& m, std::string_view rest) {
    const int channels = kind == Kind::Single ? 1 : 4;
    if (kind == Kind::Two || rest.size() != 3 + 3 * static_cast<size_t>(channels) ||
        (rest[0] != '0' && rest[0] != '1'))
        return Refuse(m);
    const auto time = HexAt(rest, 1, 2);
    if (!time)
        return Refuse(m);
    Outputs& o = m.state.Get<Outputs>();
    for (int c = 0; c < channels; ++c) {
        const auto code = HexAt(rest, 3 + 3 * static_cast<size_t>(c), 3);
        if (!code)
            return Refuse(m);
        if (kind == Kind::Single)
            o.safe[c] = *code / 4095.0 * (RangeOf(m, kind, 0) == 2 ? 10.0 : 20.0);
        else
            o.safe[c] = (static_cast<double>(*code) - 2048) / 2047 * 10;
    }
    m.watchdog.Switch(rest[0] == '1', *time * (m.watchdog.units53ms ? 53.0 : 100.0), m.clockMs);
    return Ack(m);
}

// "~AA3ETT": on (E 1) or off, the time in units of 100 ms.
Reply WatchdogIn100ms(SimModule& m, std::string_view rest) {
    const auto time = rest.size() == 3 ? HexValue(rest.substr(1)) : std::nullopt;
    if (!time || (rest[0] != '0' && rest[0] != '1'))
        return Refuse(m);
    m.watchdog.Switch(rest[0] == '1', *time * 100.0, m.clockMs);
    return Ack(m);
}

// "~AA5" (x083) or "~AA5c": the channel's output as it stands becomes its safe value.
Reply KeepAsSafe(Kind kind, SimModule& m, std::string_view rest) {
    const int channel = kind == Kind::Single ? (rest.empty() ? 0 : -1)
                        : rest.size() == 1   ? rest[0] - '0'
                                             : -1;
    if (channel < 0 || channel >= ChannelsOf(kind))
        return Refuse(m);
    Outputs& o = m.state.Get<Outputs>();
    o.safe[channel] = o.value[channel];
    return Ack(m);
}

Reply ClearTripped(SimModule& m, std::string_view) {
    m.watchdog.tripped = false;
    return Ack(m);
}

SeriesTable TableOf(Kind kind, const char* name, const char* what, int digits) {
    const auto with = [kind](Reply (*handler)(Kind, SimModule&, std::string_view)) {
        return
            [kind, handler](SimModule& m, std::string_view rest) { return handler(kind, m, rest); };
    };
    std::vector<CommandRule> rules = {
        {'#', "", with(Write)},
        {'%', "", Configure},
        {'$', "F", TimeUnit, true},
        {'~', "1", ClearTripped, true},
        {'~', "2", with(WatchdogWithCodes)},
        {'~', "3", WatchdogIn100ms},
        {'~', "5", with(KeepAsSafe)},
    };
    if (kind == Kind::Two)
        rules.push_back({'$', "9", ChannelSetup});
    SeriesTable table{name, what, {{{1, 2, 3, 5}, digits}}, std::move(rules), {}, {}};
    table.tick = [kind](SimModule& m, double nowMs) {
        if (!m.watchdog.FallsDue(nowMs))
            return;
        Outputs& o = m.state.Get<Outputs>();
        for (int c = 0; c < ChannelsOf(kind); ++c) {
            o.value[c] = o.safe[c];
            m.analogReceived.push_back({c, o.safe[c], true});
        }
    };
    return table;
}

} // namespace

std::vector<SeriesTable> AnalogOutputSeries() {
    return {
        TableOf(Kind::Single, "x083", "analog: 1 output, range and slew rate, watchdog", 83),
        TableOf(Kind::Four, "x061", "analog: 4 outputs, range and slew rate, watchdog", 61),
        TableOf(Kind::Two, "x036", "analog: 2 outputs, range and slew rate per channel, watchdog",
                36),
    };
}

} // namespace modsim
