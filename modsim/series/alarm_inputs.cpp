// The alarm input modules: one analog input compared with a high and a low
// limit, two digital outputs that the alarm drives (low alarm on output 0,
// high alarm on output 1) or the host sets while the alarm is off, one
// digital input, an event counter, and the module's own watchdog.
#include "modsim/series.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace modsim {
namespace {

// What an alarm module keeps beyond the common fields.
struct AlarmState {
    int typeCode = -1; // -1: the series' default
    double high = 0.0, low = 0.0;
    double last = 0.0;    // the analog value last measured
    bool latched = false; // a latched alarm holds its outputs until "@AACA"
};

struct Series {
    int series;
    int defaultType;
};
constexpr Series kSeries[] = {{72, 5}, {46, 9}};

AlarmState& StateOf(SimModule& m, const Series& s) {
    AlarmState& a = m.state.Get<AlarmState>();
    if (a.typeCode < 0)
        a.typeCode = s.defaultType;
    return a;
}

// The alarm outputs for the analog value: momentary ones follow it, latched
// ones stay set until cleared.
void Compare(SimModule& m, AlarmState& a) {
    if (m.alarmMode == '0')
        return;
    uint32_t alarms = (a.last < a.low ? 1u : 0u) | (a.last > a.high ? 2u : 0u);
    if (m.alarmMode == '2')
        alarms |= m.digitalOut & 3u;
    m.digitalOut = alarms;
}

// A limit as the module tells it.
std::string LimitText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%+09.4f", value);
    return text;
}

// A limit command's value: a sign, digits and at most one point.
std::optional<double> LimitValue(std::string_view text) {
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-'))
        return std::nullopt;
    bool point = false;
    for (char c : text.substr(1)) {
        if (c == '.' && !point)
            point = true;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    return std::strtod(std::string(text).c_str(), nullptr);
}

std::vector<CommandRule> RulesOf(const Series& series) {
    const Series* s = &series;
    using Fn = Reply (*)(const Series&, SimModule&, std::string_view);
    std::vector<CommandRule> rules;
    auto add = [&](char lead, std::string prefix, Fn fn, bool exact = false) {
        rules.push_back({lead, std::move(prefix),
                         [s, fn](SimModule& m, std::string_view rest) { return fn(*s, m, rest); },
                         exact});
    };
    // The analog value, compared with the limits as it is measured.
    add('#', "", [](const Series& s, SimModule& m, std::string_view rest) -> Reply {
        if (!rest.empty())
            return Refuse(m);
        AlarmState& a = StateOf(m, s);
        a.last = m.ReadChannel(0);
        Compare(m, a);
        return ">" + Value7(a.last);
    });
    add(
        '$', "2",
        [](const Series& s, SimModule& m, std::string_view) -> Reply {
            return "!" + m.Addr() + Hex(StateOf(m, s).typeCode) + "0600";
        },
        true);
    // "%AANNTTCCFF": the new address (kept here), type, baud and format.
    add('%', "", [](const Series& s, SimModule& m, std::string_view rest) -> Reply {
        auto type = rest.size() == 8 ? HexAt(rest, 2, 2) : std::nullopt;
        if (!type)
            return Refuse(m);
        StateOf(m, s).typeCode = static_cast<int>(*type);
        return Ack(m);
    });
    add(
        '@', "DI",
        [](const Series& s, SimModule& m, std::string_view) -> Reply {
            Compare(m, StateOf(m, s));
            return "!" + m.Addr() + m.alarmMode + Hex(m.digitalOut) + Hex(m.digitalIn & 1u);
        },
        true);
    add('@', "EA", [](const Series& s, SimModule& m, std::string_view rest) -> Reply {
        if (rest != "L" && rest != "M")
            return Refuse(m);
        m.alarmMode = rest == "L" ? '2' : '1';
        StateOf(m, s);
        return Ack(m);
    });
    add(
        '@', "DA",
        [](const Series&, SimModule& m, std::string_view) -> Reply {
            m.alarmMode = '0';
            return Ack(m);
        },
        true);
    add('@', "HI", [](const Series& s, SimModule& m, std::string_view rest) -> Reply {
        auto v = LimitValue(rest);
        if (!v)
            return Refuse(m);
        StateOf(m, s).high = *v;
        return Ack(m);
    });
    add('@', "LO", [](const Series& s, SimModule& m, std::string_view rest) -> Reply {
        auto v = LimitValue(rest);
        if (!v)
            return Refuse(m);
        StateOf(m, s).low = *v;
        return Ack(m);
    });
    add(
        '@', "RH",
        [](const Series& s, SimModule& m, std::string_view) -> Reply {
            return "!" + m.Addr() + LimitText(StateOf(m, s).high);
        },
        true);
    add(
        '@', "RL",
        [](const Series& s, SimModule& m, std::string_view) -> Reply {
            return "!" + m.Addr() + LimitText(StateOf(m, s).low);
        },
        true);
    // A latched alarm cleared: its outputs follow the value again.
    add(
        '@', "CA",
        [](const Series& s, SimModule& m, std::string_view) -> Reply {
            AlarmState& a = StateOf(m, s);
            if (m.alarmMode != '0') {
                m.digitalOut = 0;
                Compare(m, a);
            }
            return Ack(m);
        },
        true);
    add(
        '@', "CE",
        [](const Series&, SimModule& m, std::string_view) -> Reply {
            m.eventCount = 0;
            return Ack(m);
        },
        true);
    add(
        '@', "RE",
        [](const Series&, SimModule& m, std::string_view) -> Reply {
            char count[16];
            std::snprintf(count, sizeof count, "%05d", m.eventCount & 0xFFFF);
            return "!" + m.Addr() + count;
        },
        true);
    // The outputs are the host's only while the alarm is off.
    add('@', "DO", [](const Series&, SimModule& m, std::string_view rest) -> Reply {
        auto v = rest.size() == 2 ? HexValue(rest) : std::nullopt;
        if (!v || m.alarmMode != '0')
            return Refuse(m);
        m.digitalOut = *v & 3u;
        m.lastWrite = "DO" + std::string(rest);
        return Ack(m);
    });
    add('@', "", [](const Series&, SimModule& m, std::string_view) { return Refuse(m); });
    // The module's watchdog.
    add(
        '$', "F",
        [](const Series&, SimModule& m, std::string_view) -> Reply {
            return "!" + m.Addr() + "0" + (m.watchdog.units53ms ? "1" : "0");
        },
        true);
    add(
        '~', "1",
        [](const Series&, SimModule& m, std::string_view) -> Reply {
            m.watchdog.tripped = false;
            return Ack(m);
        },
        true);
    // "~AA2ETTVV": time in the unit "$AAF" tells, safe value of the outputs.
    add('~', "2", [](const Series&, SimModule& m, std::string_view rest) -> Reply {
        auto time = rest.size() == 5 ? HexAt(rest, 1, 2) : std::nullopt;
        auto safe = rest.size() == 5 ? HexAt(rest, 3, 2) : std::nullopt;
        if (!time || !safe || (rest[0] != '0' && rest[0] != '1'))
            return Refuse(m);
        m.watchdog.safeValue = *safe;
        m.watchdog.Switch(rest[0] == '1', *time * (m.watchdog.units53ms ? 53.0 : 100.0), m.clockMs);
        return Ack(m);
    });
    // "~AA3ETT": time in 100 ms.
    add('~', "3", [](const Series&, SimModule& m, std::string_view rest) -> Reply {
        auto time = rest.size() == 3 ? HexAt(rest, 1, 2) : std::nullopt;
        if (!time || (rest[0] != '0' && rest[0] != '1'))
            return Refuse(m);
        m.watchdog.Switch(rest[0] == '1', *time * 100.0, m.clockMs);
        return Ack(m);
    });
    // "~AA5VVVV": the safe value.
    add('~', "5", [](const Series&, SimModule& m, std::string_view rest) -> Reply {
        auto value = rest.size() == 4 ? HexValue(rest) : std::nullopt;
        if (!value)
            return Refuse(m);
        m.watchdog.safeValue = *value;
        return Ack(m);
    });
    return rules;
}

SeriesTable TableOf(const Series& s) {
    char name[8];
    std::snprintf(name, sizeof name, "x%03d", s.series);
    SeriesTable table{name,
                      "alarm input: analog input with limits, 2 outputs, 1 input, counter, "
                      "watchdog",
                      {{{1, 2, 5}, s.series}},
                      RulesOf(s),
                      {},
                      {}};
    // A trip sets the outputs to the safe value (while the alarm is off).
    table.tick = [](SimModule& m, double nowMs) {
        if (m.watchdog.FallsDue(nowMs) && m.alarmMode == '0')
            m.digitalOut = m.watchdog.safeValue & 3u;
    };
    return table;
}

} // namespace

std::vector<SeriesTable> AlarmInputSeries() {
    std::vector<SeriesTable> tables;
    for (const Series& s : kSeries)
        tables.push_back(TableOf(s));
    return tables;
}

} // namespace modsim
