// A slot controller and the cards in its slots, from the card's side: every
// command for a card carries "S" and the slot digit after the controller's
// address; the controller itself answers the probe, the name and the type
// query of its slots.
#include "modsim/modsim.h"

#include <cstdio>
#include <cstdlib>

namespace modsim {
namespace {

using Reply = std::optional<std::string>;

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return std::string(text).substr(std::string(text).size() - static_cast<size_t>(digits));
}

// `digits` hexadecimal digits at `at`, or -1.
long long HexAt(std::string_view text, size_t at, size_t digits) {
    if (text.size() < at + digits)
        return -1;
    std::string part(text.substr(at, digits));
    char* end = nullptr;
    long long value = std::strtoll(part.c_str(), &end, 16);
    return *end == '\0' && part.find_first_of("+- ") == std::string::npos ? value : -1;
}

Reply Refused(SimModule& m) {
    return "?" + m.Addr();
}

// The card a command names by its first character, or none.
SimCard* CardOf(SimModule& m, std::string_view rest) {
    const long long slot = HexAt(rest, 0, 1);
    return slot >= 0 && slot < 8 ? &m.cards[static_cast<size_t>(slot)] : nullptr;
}

// "$AAT": the codes of slots 0 to 3, two characters each; "$AAT1": slots 4 to 7.
Reply SlotTypes(SimModule& m, size_t first) {
    std::string reply = "!" + m.Addr();
    for (size_t slot = first; slot < first + 4; ++slot)
        reply += (m.cards[slot].code + "  ").substr(0, 2);
    return reply;
}

// "$AASn...": the configuration of an analog card.
Reply Configuration(SimModule& m, std::string_view rest) {
    SimCard* card = CardOf(m, rest);
    if (!card)
        return Refused(m);
    const std::string_view body = rest.substr(1);
    if (card->kind == CardKind::AnalogIn) {
        if (body == "B")
            return "!" + m.Addr() + Hex(static_cast<unsigned>(card->typeCode), 2);
        if (body.size() == 5 && body[0] == 'A' && HexAt(body, 1, 4) >= 0) {
            card->typeCode = static_cast<int>(HexAt(body, 1, 2));
            return "!" + m.Addr();
        }
        if (body == "6")
            return "!" + m.Addr() + Hex(card->channelEnable, 2);
        if (body.size() == 3 && body[0] == '5' && HexAt(body, 1, 2) >= 0) {
            card->channelEnable = static_cast<uint8_t>(HexAt(body, 1, 2));
            return "!" + m.Addr();
        }
    }
    // "$AASnCcARRSS": range and slew rate of an output channel.
    if (card->kind == CardKind::AnalogOut && body.size() == 7 && body[0] == 'C' && body[2] == 'A' &&
        HexAt(body, 1, 1) >= 0 && HexAt(body, 1, 1) < 8 && HexAt(body, 3, 4) >= 0) {
        card->outputSetup[static_cast<size_t>(HexAt(body, 1, 1))] = std::string(body.substr(3));
        return "!" + m.Addr();
    }
    return Refused(m);
}

// "@AASn": the lines of a digital card; "@AASnHHHHLLLL" sets a 32-channel
// output card, outputs 16 to 31 first.
Reply DigitalLines(SimModule& m, std::string_view rest) {
    SimCard* card = CardOf(m, rest);
    if (!card)
        return Refused(m);
    const std::string_view body = rest.substr(1);
    if (body.empty()) {
        switch (card->kind) {
        case CardKind::DigitalIn32:
            return ">" + Hex(card->digitalIn >> 16, 4) + Hex(card->digitalIn & 0xFFFF, 4);
        case CardKind::DigitalIn8:
            return ">" + Hex(card->digitalIn & 0xFF, 2);
        case CardKind::DigitalOut32:
            return ">" + Hex(card->digitalOut >> 16, 4) + Hex(card->digitalOut & 0xFFFF, 4);
        case CardKind::DigitalOut8:
            return ">" + Hex(card->digitalOut & 0xFF, 2);
        default:
            return Refused(m);
        }
    }
    const long long value = HexAt(body, 0, 8);
    if (card->kind != CardKind::DigitalOut32 || body.size() != 8 || value < 0)
        return Refused(m);
    card->digitalOut = static_cast<uint32_t>(value);
    return ">";
}

// "#AASnCc" reads an analog input channel, "#AASnCc+VV.VVV" writes an output
// channel, "#AASn00HH" sets an 8-channel output card.
Reply ChannelOrOutputs(SimModule& m, std::string_view rest) {
    SimCard* card = CardOf(m, rest);
    if (!card)
        return Refused(m);
    const std::string_view body = rest.substr(1);
    if (card->kind == CardKind::DigitalOut8 && body.size() == 4 && body.substr(0, 2) == "00" &&
        HexAt(body, 2, 2) >= 0) {
        card->digitalOut = static_cast<uint32_t>(HexAt(body, 2, 2));
        return ">";
    }
    const long long channel = body.size() >= 2 && body[0] == 'C' ? HexAt(body, 1, 1) : -1;
    if (channel < 0 || channel >= 8)
        return Refused(m);
    const size_t c = static_cast<size_t>(channel);
    if (card->kind == CardKind::AnalogIn && body.size() == 2) {
        char value[32];
        std::snprintf(value, sizeof value, "%+07.3f", card->analog[c].Next());
        return ">" + std::string(value);
    }
    if (card->kind == CardKind::AnalogOut && body.size() > 2) {
        card->analogOut[c] = std::strtod(std::string(body.substr(2)).c_str(), nullptr);
        return ">";
    }
    return Refused(m);
}

} // namespace

const std::vector<CommandRule>& SlotControllerRules() {
    static const std::vector<CommandRule> rules = {
        {'$', "T", [](SimModule& m, std::string_view) { return SlotTypes(m, 0); }, true},
        {'$', "T1", [](SimModule& m, std::string_view) { return SlotTypes(m, 4); }, true},
        {'$', "S", Configuration},
        {'@', "S", DigitalLines},
        {'#', "S", ChannelOrOutputs},
    };
    return rules;
}

} // namespace modsim
