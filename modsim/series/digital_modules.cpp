// The digital input, output and relay modules: their line reads, output
// writes and their own watchdog. One row per series; its 1xxx, 2xxx, 3xxx
// and 5xxx models answer alike.
#include "modsim/series/digital_lines.h"
#include "modsim/series/rtd_thermistor.h"

#include <bit>
#include <cstdio>

namespace modsim::digital {
namespace {

constexpr Series kSeries[] = {
    {94, 0x7F, Read::Word16, 8, Byte, true, 2, false},
    {45, 0xFF, Read::Word16, 8, Byte, true, 2, false},
    {58, 0x0F, Read::Word16, 8, Byte, true, 2, false},
    {52, 0x0F, Read::Word16, 4, Byte, true, 2, false},
    {28, 0xFF, Read::Word16, 8, Byte | Nibble, true, 2, false},
    {69, 0x0F, Read::Word16, 5, Byte, true, 2, false},
    {16, 0, Read::None, 7, Byte, true, 2, false},
    // Their set-up writes the safe value's low byte as the outputs.
    {76, 0, Read::None, 13, Word | Byte, true, 2, false},
    {31, 0, Read::None, 16, Word | Byte, true, 2, false},
    {71, 0, Read::None, 15, TWord, true, 4, false},
    // The thermistor module: its six alarm outputs, read back as lines.
    {38, 0x3F, Read::AlarmDio, 6, NoWrite, true, 2, false},
    {49, 0x3FFF, Read::Word16, 0, NoWrite, false, 0, false},
    {67, 0xFF, Read::At1, 0, NoWrite, false, 0, false},
    {22, 0xFFFF, Read::Word16, 0, NoWrite, false, 0, false},
    {89, 0x7FFF, Read::Word16, 0, NoWrite, false, 0, false},
    // The five-port module x096 is in multiport.cpp.
};

uint32_t OutputMask(int outputs) {
    return outputs >= 32 ? 0xFFFFFFFFu : (1u << outputs) - 1;
}

Reply ReadLines(const Series& s, SimModule& m) {
    const uint32_t v = m.digitalIn & s.lines;
    switch (s.read) {
    case Read::Word16:
        return "!" + Hex(v >> 8) + Hex(v) + "00";
    case Read::At1:
        return "!" + Hex(v) + "0000";
    case Read::IoAt3:
        return "!" + Hex(m.digitalOut) + Hex(v) + "00";
    case Read::Dword32:
        return "!00" + Hex(v) + Hex(v >> 8) + Hex(v >> 16) + Hex(v >> 24);
    case Read::AlarmDio:
        return "!" + m.Addr() + Hex(v);
    case Read::None:
        break;
    }
    return Refuse(m);
}

Reply SetOutputs(const Series& s, SimModule& m, std::string_view command,
                 std::optional<uint32_t> value) {
    if (!value)
        return Refuse(m);
    m.digitalOut = *value & OutputMask(s.outputs);
    m.lastWrite = std::string(command);
    return ">";
}

// "#AA00DD", "#AATDDDD" and "#AATDDDDDD", as the series takes them.
Reply HashWrite(const Series& s, SimModule& m, std::string_view rest) {
    if ((s.writes & Byte) && rest.size() == 4 && rest.substr(0, 2) == "00")
        return SetOutputs(s, m, rest, HexValue(rest.substr(2)));
    if ((s.writes & TWord) && rest.size() == 5 && rest[0] == 'T')
        return SetOutputs(s, m, rest, HexValue(rest.substr(1)));
    if ((s.writes & T24) && rest.size() == 7 && rest[0] == 'T') {
        auto b0 = HexAt(rest, 1, 2), b1 = HexAt(rest, 3, 2), b2 = HexAt(rest, 5, 2);
        if (!b0 || !b1 || !b2)
            return Refuse(m);
        return SetOutputs(s, m, rest, *b0 | *b1 << 8 | *b2 << 16);
    }
    return Refuse(m);
}

// "@AAD" and "@AADDDD".
Reply AtWrite(const Series& s, SimModule& m, std::string_view rest) {
    if (((s.writes & Nibble) && rest.size() == 1) || ((s.writes & Word) && rest.size() == 4))
        return SetOutputs(s, m, rest, HexValue(rest));
    return Refuse(m);
}

// "~AA2ETTVV" (or "~AA2ETTVVVV"): on (E 1) or off, the time in the unit that
// "$AAF" reports, and the safe value.
Reply WatchdogWithUnit(const Series& s, SimModule& m, std::string_view rest) {
    if (rest.size() != 3 + static_cast<size_t>(s.safeDigits) || (rest[0] != '0' && rest[0] != '1'))
        return Refuse(m);
    auto time = HexAt(rest, 1, 2);
    auto safe = HexValue(rest.substr(3));
    if (!time || !safe)
        return Refuse(m);
    m.watchdog.safeValue = *safe;
    m.watchdog.Switch(rest[0] == '1', *time * (m.watchdog.units53ms ? 53.0 : 100.0), m.clockMs);
    return Ack(m);
}

// "~AA3ETT": on (E 1) or off, the time in units of 100 ms.
Reply WatchdogIn100ms(const Series&, SimModule& m, std::string_view rest) {
    auto time = rest.size() == 3 ? HexValue(rest.substr(1)) : std::nullopt;
    if (!time || (rest[0] != '0' && rest[0] != '1'))
        return Refuse(m);
    m.watchdog.Switch(rest[0] == '1', *time * 100.0, m.clockMs);
    return Ack(m);
}

// "~AA5S" keeps the present outputs as the safe value; "~AA5VVVV" sets it.
Reply SafeValue(const Series&, SimModule& m, std::string_view rest) {
    if (rest == "S") {
        m.watchdog.safeValue = m.digitalOut;
        return Ack(m);
    }
    auto value = rest.size() == 4 ? HexValue(rest) : std::nullopt;
    if (!value)
        return Refuse(m);
    m.watchdog.safeValue = *value;
    return Ack(m);
}

Reply RefuseAny(const Series&, SimModule& m, std::string_view) {
    return Refuse(m);
}

// "$AAF": the fifth character of the reply is '1' for a time unit of 53 ms.
Reply TimeUnit(const Series&, SimModule& m, std::string_view) {
    return "!" + m.Addr() + "0" + (m.watchdog.units53ms ? "1" : "0");
}

Reply ClearTripped(const Series&, SimModule& m, std::string_view) {
    m.watchdog.tripped = false;
    return Ack(m);
}

// "$AASDD": the direction code of the module's ports.
Reply Direction(const Series&, SimModule& m, std::string_view rest) {
    return rest.size() == 2 && HexValue(rest) ? Ack(m) : Refuse(m);
}

std::vector<CommandRule> RulesOf(const Series& series) {
    using SeriesHandler = Reply (*)(const Series&, SimModule&, std::string_view);
    std::vector<CommandRule> rules;
    auto add = [&](char lead, std::string prefix, SeriesHandler handler, bool exact = false) {
        rules.push_back({lead, std::move(prefix),
                         [s = series, handler](SimModule& m, std::string_view rest) {
                             return handler(s, m, rest);
                         },
                         exact});
    };
    auto read = [](const Series& s, SimModule& m, std::string_view) { return ReadLines(s, m); };
    if (series.read == Read::AlarmDio)
        add('@', "DI", read, true);
    else if (series.read != Read::None)
        add('$', "6", read, true);
    // Commands of a lead without a form of the module are refused, except on
    // the thermistor module, whose own family has those.
    const bool ownsAllForms = series.read != Read::AlarmDio;
    if (series.writes & (Byte | TWord | T24))
        add('#', "", HashWrite);
    else if (ownsAllForms)
        add('#', "", RefuseAny);
    if (series.writes & (Nibble | Word))
        add('@', "", AtWrite);
    else if (ownsAllForms)
        add('@', "", RefuseAny);
    if (series.direction)
        add('$', "S", Direction);
    if (series.watchdog) {
        add('$', "F", TimeUnit, true);
        add('~', "1", ClearTripped, true);
        add('~', "2", WatchdogWithUnit);
        add('~', "3", WatchdogIn100ms);
        add('~', "5", SafeValue);
    }
    return rules;
}

// "8 inputs, 8 outputs, watchdog" for the help text.
std::string Describe(const Series& s) {
    const int inputs = std::popcount(s.lines);
    std::string what = "digital: ";
    if (s.read == Read::AlarmDio)
        what += std::to_string(s.outputs) + " alarm outputs, read back";
    else
        what += (inputs ? std::to_string(inputs) + " inputs" : "no inputs") +
                (s.outputs ? ", " + std::to_string(s.outputs) + " outputs" : "");
    what += s.watchdog ? ", watchdog" : "";
    return what;
}

} // namespace

SeriesTable TableOf(const Series& s, std::string name, std::vector<Variants> models) {
    SeriesTable table{std::move(name), Describe(s), std::move(models), RulesOf(s), {}, {}};
    if (s.watchdog)
        table.tick = [mask = OutputMask(s.outputs)](SimModule& m, double nowMs) {
            if (m.watchdog.FallsDue(nowMs))
                m.digitalOut = m.watchdog.safeValue & mask;
        };
    return table;
}

} // namespace modsim::digital

namespace modsim {

// Their 1xxx, 2xxx, 3xxx and 5xxx models answer alike.
std::vector<SeriesTable> DigitalModuleSeries() {
    std::vector<SeriesTable> tables;
    for (const digital::Series& s : digital::kSeries) {
        char name[8];
        std::snprintf(name, sizeof name, "x%03d", s.series);
        SeriesTable table = digital::TableOf(s, name, {{{1, 2, 3, 5}, s.series}});
        if (s.read == digital::Read::AlarmDio) { // the thermistor module's own commands
            table.what += "; 8 thermistor inputs";
            for (CommandRule& rule : ThermistorRules())
                table.rules.push_back(std::move(rule));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

} // namespace modsim
