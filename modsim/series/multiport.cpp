// The multi-port digital module: DI (4 input lines) and the ports A, B, CL
// and CH, each set as inputs or outputs by the direction command. Input word
// of "$AA6": DI 0-3, A 8-15, B 16-23, CH 24-27, CL 28-31; output word of
// "#AATDDDDDD": A 0-7, B 8-15, CL 16-19, CH 20-23.
#include "modsim/series.h"

namespace modsim {
namespace {

struct Port {
    int directionBit; // in the direction code: 1 = inputs
    int inputBit;     // first line in the input word
    int outputBit;    // first line in the output word
    int lines;
};
constexpr Port kPorts[] = {{3, 8, 0, 8}, {2, 16, 8, 8}, {1, 28, 16, 4}, {0, 24, 20, 4}};

// Until the first direction command every line reads as it stands and
// every write takes effect.
struct Directions {
    bool set = false;
    uint32_t code = 0;
};

uint32_t Lines(int count) {
    return (1u << count) - 1;
}

bool IsOutput(const Directions& d, const Port& p) {
    return d.set && !((d.code >> p.directionBit) & 1u);
}

// Output ports read back the lines they drive.
Reply ReadLines(SimModule& m, std::string_view) {
    const Directions& d = m.state.Get<Directions>();
    uint32_t word = m.digitalIn & 0xFFFFFF0Fu;
    for (const Port& p : kPorts)
        if (IsOutput(d, p)) {
            word &= ~(Lines(p.lines) << p.inputBit);
            word |= ((m.digitalOut >> p.outputBit) & Lines(p.lines)) << p.inputBit;
        }
    return "!00" + Hex(word) + Hex(word >> 8) + Hex(word >> 16) + Hex(word >> 24);
}

// "$AASDD": bit 3 A, 2 B, 1 CL, 0 CH; 1 for inputs.
Reply SetDirections(SimModule& m, std::string_view rest) {
    const auto code = rest.size() == 2 ? HexValue(rest) : std::nullopt;
    if (!code || *code > 0x0F)
        return Refuse(m);
    m.state.Get<Directions>() = {true, *code};
    return Ack(m);
}

// "#AATDDDDDD": the lines of the output ports take their bits; an input
// port's lines are not driven.
Reply Write(SimModule& m, std::string_view rest) {
    const auto value = rest.size() == 7 && rest[0] == 'T' ? HexValue(rest.substr(1)) : std::nullopt;
    if (!value)
        return Refuse(m);
    const Directions& d = m.state.Get<Directions>();
    uint32_t driven = d.set ? 0 : 0xFFFFFFu;
    for (const Port& p : kPorts)
        if (IsOutput(d, p))
            driven |= Lines(p.lines) << p.outputBit;
    const uint32_t bytes = ((*value & 0xFF) << 16) | (*value & 0xFF00) | ((*value >> 16) & 0xFF);
    m.digitalOut = (m.digitalOut & ~driven) | (bytes & driven);
    m.lastWrite = std::string(rest);
    return ">";
}

Reply RefuseAny(SimModule& m, std::string_view) {
    return Refuse(m);
}

} // namespace

std::vector<SeriesTable> MultiPortSeries() {
    return {{"x096",
             "digital: 4 inputs and 24 lines in four ports, each set as inputs or outputs",
             {{{1, 2, 3, 5}, 96}},
             {{'$', "6", ReadLines, true},
              {'$', "S", SetDirections},
              {'#', "", Write},
              {'@', "", RefuseAny}},
             {},
             {}}};
}

} // namespace modsim
