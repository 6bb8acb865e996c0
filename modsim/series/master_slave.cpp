// The modules placed as several worksheet modules: the analog input of
// selectable range with two digital outputs, a digital input and an event
// counter; the bridge input of two selectable inputs with its excitation
// voltage, four digital outputs, a digital input and an event counter.
#include "modsim/series.h"

#include <cstdlib>
#include <optional>

namespace modsim {
namespace {

// The event counter counts the rising edges at input line 0; it holds 16
// bits, so 65535 is followed by 0.
struct EventCounter {
    std::optional<double> seenMs; // module time up to which the edges are counted

    void Tick(SimModule& m, double nowMs) {
        if (seenMs)
            m.eventCount = static_cast<int>((static_cast<uint64_t>(m.eventCount) +
                                             m.inputSchedule.RisingEdges(0, *seenMs, nowMs)) &
                                            0xFFFFu);
        seenMs = nowMs;
    }
};

// "%AANNTTCCFF": new address, input range (type codes `low` to `high`),
// baud code and data format; the reply comes from the old address.
CommandRule Configure(uint32_t low, uint32_t high) {
    return {'%', "", [low, high](SimModule& m, std::string_view rest) {
                return ConfigureModule(m, rest,
                                       [&](uint32_t type) { return type >= low && type <= high; });
            }};
}

// "@AACE" clears the event counter.
CommandRule ClearCounter() {
    return {'@', "CE",
            [](SimModule& m, std::string_view) {
                m.eventCount = 0;
                return Ack(m);
            },
            true};
}

// "@AADOpN": the pair p of outputs (outputs 2p and 2p + 1) to N.
CommandRule OutputPair(int pair) {
    const std::string prefix = "DO" + std::to_string(pair);
    return {'@', prefix, [pair, prefix](SimModule& m, std::string_view rest) -> Reply {
                const auto value = rest.size() == 1 ? HexValue(rest) : std::nullopt;
                if (!value || *value > 3)
                    return Refuse(m);
                const int shift = 2 * pair;
                m.digitalOut = (m.digitalOut & ~(3u << shift)) | (*value << shift);
                m.lastWrite = prefix + std::string(rest);
                return Ack(m);
            }};
}

std::vector<CommandRule> AnalogIoRules() {
    return {Configure(0x08, 0x0D), ClearCounter(), OutputPair(0)};
}

// What the analog module keeps besides the common fields.
struct AnalogIo {
    EventCounter events;
};

// What the bridge module keeps besides the common fields.
struct Bridge {
    unsigned inputs = 3;     // the inputs measured: bit 0 input 1, bit 1 input 2
    double excitation = 0.0; // V, as last set
    EventCounter events;
};

// "$AA7" and the voltage as "+VV.VVV", 0 to 10 V.
Reply SetExcitation(SimModule& m, std::string_view rest) {
    if (rest.size() != 7 || (rest[0] != '+' && rest[0] != '-') || rest[3] != '.')
        return Refuse(m);
    for (size_t i : {1u, 2u, 4u, 5u, 6u})
        if (rest[i] < '0' || rest[i] > '9')
            return Refuse(m);
    const double volts = std::strtod(std::string(rest).c_str(), nullptr);
    if (volts < 0.0 || volts > 10.0)
        return Refuse(m);
    m.state.Get<Bridge>().excitation = volts;
    m.lastWrite = "7" + std::string(rest);
    return Ack(m);
}

CommandRule SelectInputs(const char* command, unsigned inputs) {
    return {'$', command,
            [inputs](SimModule& m, std::string_view) {
                m.state.Get<Bridge>().inputs = inputs;
                return Ack(m);
            },
            true};
}

std::vector<CommandRule> BridgeRules() {
    return {
        Configure(0x00, 0x06),
        ClearCounter(),
        OutputPair(0),
        OutputPair(1),
        {'$', "7", SetExcitation},
        // "$AA30" input 1 alone, "$AA31" input 2 alone, "$AA332" both.
        SelectInputs("30", 1),
        SelectInputs("31", 2),
        SelectInputs("332", 3),
        // "#AA" without channel: the input measured alone, or both in turn;
        // "#AAc" input c, which the module answers only while it measures it.
        {'#', "",
         [](SimModule& m, std::string_view rest) -> Reply {
             const unsigned inputs = m.state.Get<Bridge>().inputs;
             if (rest.empty()) {
                 std::string reply = ">";
                 for (int input = 0; input < 2; ++input)
                     if (inputs & (1u << input))
                         reply += Value7(m.ReadChannel(input));
                 return reply;
             }
             const int input = rest.size() == 1 ? HexDigit(rest[0]) : -1;
             if (input < 0 || input > 1 || !(inputs & (1u << input)))
                 return Refuse(m);
             return ">" + Value7(m.ReadChannel(input));
         }},
    };
}

} // namespace

std::vector<SeriesTable> MasterSlaveSeries() {
    return {{"x027",
             "analog: 1 input of selectable range, 2 outputs, 1 input, event counter",
             {{{1, 2, 3, 5}, 27}},
             AnalogIoRules(),
             [](SimModule& m, double nowMs) { m.state.Get<AnalogIo>().events.Tick(m, nowMs); },
             {}},
            {"x085",
             "bridge: 2 selectable inputs, excitation voltage, 4 outputs, 1 input, event counter",
             {{{1, 2, 3, 5}, 85}},
             BridgeRules(),
             [](SimModule& m, double nowMs) { m.state.Get<Bridge>().events.Tick(m, nowMs); },
             {}}};
}

} // namespace modsim
