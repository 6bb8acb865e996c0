// The digital input, output and relay modules: their line reads, output
// writes and their own watchdog. A model series is the last three digits of
// the model number; its 1xxx, 2xxx, 3xxx and 5xxx models answer alike.
#include "modsim/modsim.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace modsim {
namespace {

using Reply = std::optional<std::string>;

enum class Read {
    None,
    Word16,   // "$AA6": "!" lines 15..8, lines 7..0, "00" (so 7..0 at 3)
    At1,      // "$AA6": "!" lines 7..0, "0000"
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
    int series;
    uint32_t lines; // input lines the module has
    Read read;
    int outputs;
    unsigned writes;
    bool watchdog;
    int safeDigits; // hex digits of the safe value in "~AA21TT..."
    bool direction; // "$AASDD" sets the direction of its ports
};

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
    // Five ports: DI at 0-3, A 8-15, B 16-23, CH 24-27, CL 28-31; 24 outputs.
    {96, 0xFFFFFF0F, Read::Dword32, 24, T24, false, 0, true},
};

const Series* FindSeries(int model) {
    for (const Series& s : kSeries)
        if (s.series == model % 1000)
            return &s;
    return nullptr;
}

uint32_t OutputMask(int outputs) {
    return outputs >= 32 ? 0xFFFFFFFFu : (1u << outputs) - 1;
}

std::string Hex2(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

// The value of a run of upper-case hexadecimal digits, as the command forms
// write them; nothing for an empty run or any other character.
std::optional<uint32_t> Hex(std::string_view digits) {
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return value;
}

Reply Ack(SimModule& m) {
    return "!" + m.Addr();
}
Reply Refuse(SimModule& m) {
    return "?" + m.Addr();
}

Reply ReadLines(const Series& s, SimModule& m) {
    const uint32_t v = m.digitalIn & s.lines;
    switch (s.read) {
    case Read::Word16:
        return "!" + Hex2(v >> 8) + Hex2(v) + "00";
    case Read::At1:
        return "!" + Hex2(v) + "0000";
    case Read::Dword32:
        return "!00" + Hex2(v) + Hex2(v >> 8) + Hex2(v >> 16) + Hex2(v >> 24);
    case Read::AlarmDio:
        return "!" + m.Addr() + Hex2(v);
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
        return SetOutputs(s, m, rest, Hex(rest.substr(2)));
    if ((s.writes & TWord) && rest.size() == 5 && rest[0] == 'T')
        return SetOutputs(s, m, rest, Hex(rest.substr(1)));
    if ((s.writes & T24) && rest.size() == 7 && rest[0] == 'T') {
        auto b0 = Hex(rest.substr(1, 2)), b1 = Hex(rest.substr(3, 2)), b2 = Hex(rest.substr(5, 2));
        if (!b0 || !b1 || !b2)
            return Refuse(m);
        return SetOutputs(s, m, rest, *b0 | *b1 << 8 | *b2 << 16);
    }
    return Refuse(m);
}

// "@AAD" and "@AADDDD".
Reply AtWrite(const Series& s, SimModule& m, std::string_view rest) {
    if (((s.writes & Nibble) && rest.size() == 1) || ((s.writes & Word) && rest.size() == 4))
        return SetOutputs(s, m, rest, Hex(rest));
    return Refuse(m);
}

void SwitchWatchdog(SimModule& m, bool on, double timeMs) {
    ModuleWatchdog& w = m.watchdog;
    w.on = on;
    w.timeMs = timeMs;
    w.lastSignMs = m.clockMs;
    w.counting = on;
    w.tripped = false;
}

// "~AA2ETTVV" (or "~AA2ETTVVVV"): on (E 1) or off, the time in the unit that
// "$AAF" reports, and the safe value.
Reply WatchdogWithUnit(const Series& s, SimModule& m, std::string_view rest) {
    if (rest.size() != 3 + static_cast<size_t>(s.safeDigits) || (rest[0] != '0' && rest[0] != '1'))
        return Refuse(m);
    auto time = Hex(rest.substr(1, 2));
    auto safe = Hex(rest.substr(3));
    if (!time || !safe)
        return Refuse(m);
    m.watchdog.safeValue = *safe;
    SwitchWatchdog(m, rest[0] == '1', *time * (m.watchdog.units53ms ? 53.0 : 100.0));
    return Ack(m);
}

// "~AA3ETT": on (E 1) or off, the time in units of 100 ms.
Reply WatchdogIn100ms(const Series&, SimModule& m, std::string_view rest) {
    auto time = rest.size() == 3 ? Hex(rest.substr(1)) : std::nullopt;
    if (!time || (rest[0] != '0' && rest[0] != '1'))
        return Refuse(m);
    SwitchWatchdog(m, rest[0] == '1', *time * 100.0);
    return Ack(m);
}

// "~AA5S" keeps the present outputs as the safe value; "~AA5VVVV" sets it.
Reply SafeValue(const Series&, SimModule& m, std::string_view rest) {
    if (rest == "S") {
        m.watchdog.safeValue = m.digitalOut;
        return Ack(m);
    }
    auto value = rest.size() == 4 ? Hex(rest) : std::nullopt;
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
    return rest.size() == 2 && Hex(rest) ? Ack(m) : Refuse(m);
}

std::vector<CommandRule> RulesOf(const Series& series) {
    using SeriesHandler = Reply (*)(const Series&, SimModule&, std::string_view);
    std::vector<CommandRule> rules;
    auto add = [&](char lead, std::string prefix, SeriesHandler handler, bool exact = false) {
        const Series* s = &series;
        rules.push_back(
            {lead, std::move(prefix),
             [s, handler](SimModule& m, std::string_view rest) { return handler(*s, m, rest); },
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

} // namespace

void SimModule::Tick(double nowMs) {
    clockMs = nowMs;
    const auto& patterns = inputSchedule.patterns;
    if (!patterns.empty()) {
        const double step = std::max(inputSchedule.stepMs, 1.0);
        digitalIn = patterns[static_cast<size_t>(std::max(nowMs, 0.0) / step) % patterns.size()];
    }
    ModuleWatchdog& w = watchdog;
    if (w.on && w.counting && nowMs - w.lastSignMs >= w.timeMs) {
        w.counting = false;
        w.tripped = true;
        ++w.trips;
        const Series* s = FindSeries(model);
        digitalOut = w.safeValue & (s ? OutputMask(s->outputs) : 0xFFFFFFFFu);
    }
}

void SimModule::KeepAlive(double nowMs) {
    clockMs = nowMs;
    if (watchdog.on) {
        watchdog.lastSignMs = nowMs;
        watchdog.counting = true;
    }
}

void AddDigitalModuleCommands() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Series& s : kSeries)
            for (int thousands : {1000, 2000, 3000, 5000})
                AddModelCommands(thousands + s.series, RulesOf(s));
    });
}

} // namespace modsim
