// The two-channel counter and frequency module: counters with presets, mode
// and gate time, input stage settings, two alarms that own the two outputs,
// and the module's own watchdog. Counter n counts the rising edges at input
// line n while it is started, in 32 bits; in frequency mode it reports the
// edges of the last whole gate time, per second.
#include "modsim/series.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace modsim {
namespace {

struct CounterState {
    int input = 0;                   // "$AAB": 0 TTL, 1 photo isolated
    int gateMode = 0;                // "$AAA"
    int filter = 0;                  // "$AA4"
    int widthLow = 4, widthHigh = 4; // "$AA0L", "$AA0H": µs
    int trigLow = 8, trigHigh = 24;  // "$AA1L", "$AA1H": tenths of a volt
    std::array<uint32_t, 2> count{};
    std::array<uint32_t, 2> preset{};
    std::array<bool, 2> running{};
    std::array<bool, 2> alarmOn{};
    std::array<uint32_t, 2> alarmLimit{};
    std::optional<double> seenMs; // module time up to which the edges are counted
};

CounterState& State(SimModule& m) {
    return m.state.Get<CounterState>();
}

// The mode and the gate time are the configuration's type code (0x50
// counter, 0x51 frequency) and its data format's bit 2 (1.0 s, else 0.1 s).
bool FrequencyMode(const SimModule& m) {
    return HexAt(m.configReply, 0, 2) == 0x51u;
}
double GateMs(const SimModule& m) {
    const auto format = HexAt(m.configReply, 4, 2);
    return format && (*format & 4u) ? 1000.0 : 100.0;
}

// The pulses per second at input n over the last gate time that ended.
uint32_t Frequency(const SimModule& m, int n) {
    const double gate = GateMs(m);
    const double end = std::floor(m.clockMs / gate) * gate;
    if (end < gate)
        return 0;
    const uint64_t pulses = m.inputSchedule.RisingEdges(n, end - gate, end);
    return static_cast<uint32_t>(pulses * 1000.0 / gate);
}

void Count(SimModule& m, double nowMs) {
    CounterState& s = State(m);
    if (s.seenMs && !FrequencyMode(m))
        for (int n = 0; n < 2; ++n)
            if (s.running[n])
                s.count[n] +=
                    static_cast<uint32_t>(m.inputSchedule.RisingEdges(n, *s.seenMs, nowMs));
    s.seenMs = nowMs;
}

// The counter of a command's first character, or -1.
int CounterOf(std::string_view rest) {
    return !rest.empty() && (rest[0] == '0' || rest[0] == '1') ? rest[0] - '0' : -1;
}

bool AllDecimal(std::string_view digits) {
    if (digits.empty())
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string Decimal(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    return text;
}

// "%AANNTTCCFF": new address, mode (0x50 counter, 0x51 frequency), baud code
// and data format; the reply comes from the old address.
Reply Configure(SimModule& m, std::string_view rest) {
    return ConfigureModule(m, rest, [](uint32_t type) { return type == 0x50 || type == 0x51; });
}

// A one-digit setting: the command alone reads it, with a digit up to `last` sets it.
CommandRule Digit(std::string prefix, int CounterState::*field, int last) {
    return {'$', prefix, [field, last](SimModule& m, std::string_view rest) -> Reply {
                CounterState& s = State(m);
                if (rest.empty())
                    return "!" + m.Addr() + Hex(static_cast<uint32_t>(s.*field), 1);
                const auto value = rest.size() == 1 ? HexValue(rest) : std::nullopt;
                if (!value || static_cast<int>(*value) > last)
                    return Refuse(m);
                s.*field = static_cast<int>(*value);
                return Ack(m);
            }};
}

// A decimal setting: read as `digits` digits, set with `minDigits` or more.
CommandRule Number(std::string prefix, int CounterState::*field, int digits, int minDigits) {
    return {'$', prefix, [field, digits, minDigits](SimModule& m, std::string_view rest) -> Reply {
                CounterState& s = State(m);
                if (rest.empty())
                    return "!" + m.Addr() + Decimal(s.*field, digits);
                if (!AllDecimal(rest) || rest.size() < static_cast<size_t>(minDigits) ||
                    rest.size() > static_cast<size_t>(digits))
                    return Refuse(m);
                s.*field = std::stoi(std::string(rest));
                return Ack(m);
            }};
}

// A 32-bit value in eight hex digits: "@AA<read>" reads it, "@AA<write>XXXXXXXX" sets it.
void Limit(std::vector<CommandRule>& rules, std::string read, std::string write, int alarm) {
    rules.push_back({'@', read,
                     [alarm](SimModule& m, std::string_view) -> Reply {
                         return "!" + m.Addr() + Hex(State(m).alarmLimit[alarm], 8);
                     },
                     true});
    rules.push_back({'@', write, [alarm](SimModule& m, std::string_view rest) -> Reply {
                         const auto value = rest.size() == 8 ? HexValue(rest) : std::nullopt;
                         if (!value)
                             return Refuse(m);
                         State(m).alarmLimit[alarm] = *value;
                         return Ack(m);
                     }});
}

std::vector<CommandRule> CounterRules() {
    std::vector<CommandRule> rules = {
        {'%', "", Configure},
        Digit("B", &CounterState::input, 1),
        Digit("A", &CounterState::gateMode, 2),
        Digit("4", &CounterState::filter, 1),
        Number("0L", &CounterState::widthLow, 5, 4),
        Number("0H", &CounterState::widthHigh, 5, 4),
        Number("1L", &CounterState::trigLow, 2, 2),
        Number("1H", &CounterState::trigHigh, 2, 2),
        // "$AA5n0" stops counter n, "$AA5n1" starts it.
        {'$', "5",
         [](SimModule& m, std::string_view rest) -> Reply {
             const int n = CounterOf(rest);
             if (n < 0 || rest.size() != 2 || (rest[1] != '0' && rest[1] != '1'))
                 return Refuse(m);
             State(m).running[n] = rest[1] == '1';
             return Ack(m);
         }},
        // "$AA6n": counter n takes its preset.
        {'$', "6",
         [](SimModule& m, std::string_view rest) -> Reply {
             const int n = CounterOf(rest);
             if (n < 0 || rest.size() != 1)
                 return Refuse(m);
             State(m).count[n] = State(m).preset[n];
             return Ack(m);
         }},
        // "@AAGn" reads preset n, "@AAPnXXXXXXXX" sets it.
        {'@', "G",
         [](SimModule& m, std::string_view rest) -> Reply {
             const int n = CounterOf(rest);
             if (n < 0 || rest.size() != 1)
                 return Refuse(m);
             return "!" + m.Addr() + Hex(State(m).preset[n], 8);
         }},
        {'@', "P",
         [](SimModule& m, std::string_view rest) -> Reply {
             const int n = CounterOf(rest);
             const auto value = rest.size() == 9 ? HexValue(rest.substr(1)) : std::nullopt;
             if (n < 0 || !value)
                 return Refuse(m);
             State(m).preset[n] = *value;
             return Ack(m);
         }},
        // "@AADAn" switches alarm n off, "@AAEAn" on.
        {'@', "DA",
         [](SimModule& m, std::string_view rest) -> Reply {
             const int n = rest.size() == 1 ? CounterOf(rest) : -1;
             if (n < 0)
                 return Refuse(m);
             State(m).alarmOn[n] = false;
             return Ack(m);
         }},
        {'@', "EA",
         [](SimModule& m, std::string_view rest) -> Reply {
             const int n = rest.size() == 1 ? CounterOf(rest) : -1;
             if (n < 0)
                 return Refuse(m);
             State(m).alarmOn[n] = true;
             return Ack(m);
         }},
        // "@AADOpp": the outputs an alarm does not own.
        {'@', "DO",
         [](SimModule& m, std::string_view rest) -> Reply {
             const auto value = rest.size() == 2 ? HexValue(rest) : std::nullopt;
             if (!value)
                 return Refuse(m);
             const CounterState& s = State(m);
             for (int i = 0; i < 2; ++i)
                 if (!s.alarmOn[i])
                     m.digitalOut = (m.digitalOut & ~(1u << i)) | (*value & (1u << i));
             m.lastWrite = "DO" + std::string(rest);
             return Ack(m);
         }},
        // "#AAn" reads counter n (or its frequency) in hex, "#AAnD" in decimal.
        {'#', "",
         [](SimModule& m, std::string_view rest) -> Reply {
             const int n = CounterOf(rest);
             if (n < 0 || (rest.size() != 1 && rest.substr(1) != "D"))
                 return Refuse(m);
             const uint32_t count = FrequencyMode(m) ? Frequency(m, n) : State(m).count[n];
             if (rest.size() == 1)
                 return ">" + Hex(count, 8);
             return ">+" + std::to_string(count);
         }},
        // The watchdog: "$AAF" tells the time unit; "~AA1" clears a trip;
        // "~AA2ETTVV" (model 2057) and "~AA3ETT" (5057) switch it.
        {'$', "F",
         [](SimModule& m, std::string_view) -> Reply {
             return "!" + m.Addr() + "0" + (m.watchdog.units53ms ? "1" : "0");
         },
         true},
        {'~', "1",
         [](SimModule& m, std::string_view) {
             m.watchdog.tripped = false;
             return Ack(m);
         },
         true},
        {'~', "2",
         [](SimModule& m, std::string_view rest) -> Reply {
             const auto time = HexAt(rest, 1, 2);
             const auto safe = HexAt(rest, 3, 2);
             if (rest.size() != 5 || (rest[0] != '0' && rest[0] != '1') || !time || !safe)
                 return Refuse(m);
             m.watchdog.safeValue = *safe;
             m.watchdog.Switch(rest[0] == '1', *time * (m.watchdog.units53ms ? 53.0 : 100.0),
                               m.clockMs);
             return Ack(m);
         }},
        {'~', "3",
         [](SimModule& m, std::string_view rest) -> Reply {
             const auto time = HexAt(rest, 1, 2);
             if (rest.size() != 3 || (rest[0] != '0' && rest[0] != '1') || !time)
                 return Refuse(m);
             m.watchdog.Switch(rest[0] == '1', *time * 100.0, m.clockMs);
             return Ack(m);
         }},
    };
    Limit(rules, "RP", "PA", 0);
    Limit(rules, "RA", "SA", 1);
    return rules;
}

} // namespace

std::vector<SeriesTable> CounterSeries() {
    SeriesTable table{"x057",
                      "counter: 2 counters or frequencies, 2 alarm outputs, watchdog",
                      {{{1, 2, 3, 5}, 57}},
                      CounterRules(),
                      {},
                      {}};
    table.tick = [](SimModule& m, double nowMs) {
        Count(m, nowMs);
        if (m.watchdog.FallsDue(nowMs))
            m.digitalOut = m.watchdog.safeValue & 3u;
    };
    return {table};
}

} // namespace modsim
