// The cards of a slot controller, from the card's side: what each card type
// answers to the commands that carry "S" and its slot digit after the
// controller's address (the rules see the text after the slot digit).
#include "modsim/series/slot_cards.h"

#include <cstdlib>
#include <optional>

namespace modsim {
namespace {

// An analog channel digit below 8, or -1.
int ChannelAt(std::string_view text, size_t at) {
    const auto channel = HexAt(text, at, 1);
    return channel && *channel < 8 ? static_cast<int>(*channel) : -1;
}

// A sign, then digits with at most one point, and nothing else.
std::optional<double> SignedValue(std::string_view text) {
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-'))
        return std::nullopt;
    int points = 0;
    for (char ch : text.substr(1)) {
        if (ch == '.')
            ++points;
        else if (ch < '0' || ch > '9')
            return std::nullopt;
    }
    if (points > 1)
        return std::nullopt;
    return std::strtod(std::string(text).c_str(), nullptr);
}

CardTable AnalogInputCard() {
    return {"analog input card",
            CardKind::AnalogIn,
            {3019, 3054, 3064},
            {
                {'$', "B",
                 [](SimModule& m, SimCard& card, std::string_view) {
                     return Reply("!" + m.Addr() + Hex(static_cast<uint32_t>(card.typeCode)));
                 },
                 true},
                // "$AASnATTFF": the type code and the data format.
                {'$', "A",
                 [](SimModule& m, SimCard& card, std::string_view rest) {
                     if (rest.size() != 4 || !HexAt(rest, 0, 4))
                         return Refuse(m);
                     card.typeCode = static_cast<int>(*HexAt(rest, 0, 2));
                     return Ack(m);
                 }},
                {'$', "6",
                 [](SimModule& m, SimCard& card, std::string_view) {
                     return Reply("!" + m.Addr() + Hex(card.channelEnable));
                 },
                 true},
                {'$', "5",
                 [](SimModule& m, SimCard& card, std::string_view rest) {
                     const auto mask = HexAt(rest, 0, 2);
                     if (rest.size() != 2 || !mask)
                         return Refuse(m);
                     card.channelEnable = static_cast<uint8_t>(*mask);
                     return Ack(m);
                 }},
                {'#', "C",
                 [](SimModule& m, SimCard& card, std::string_view rest) {
                     const int c = rest.size() == 1 ? ChannelAt(rest, 0) : -1;
                     if (c < 0)
                         return Refuse(m);
                     return Reply(">" + Value7(card.analog[static_cast<size_t>(c)].Next()));
                 }},
            }};
}

CardTable AnalogOutputCard() {
    return {"analog output card",
            CardKind::AnalogOut,
            {3036},
            {
                // "$AASnCcARRSS": range and slew rate of an output channel.
                {'$', "C",
                 [](SimModule& m, SimCard& card, std::string_view rest) {
                     const int c = rest.size() == 6 && rest[1] == 'A' ? ChannelAt(rest, 0) : -1;
                     if (c < 0 || !HexAt(rest, 2, 4))
                         return Refuse(m);
                     card.outputSetup[static_cast<size_t>(c)] = std::string(rest.substr(2));
                     return Ack(m);
                 }},
                // "#AASnCc+VV.VVV" or "-VV.VVV": one sign, then the number.
                {'#', "C",
                 [](SimModule& m, SimCard& card, std::string_view rest) {
                     const int c = rest.size() > 1 ? ChannelAt(rest, 0) : -1;
                     const auto value = c < 0 ? std::nullopt : SignedValue(rest.substr(1));
                     if (!value)
                         return Refuse(m);
                     card.analogOut[static_cast<size_t>(c)] = *value;
                     return Reply(">");
                 }},
            }};
}

// "@AASn" reads a digital card's lines: 32-channel cards as eight hex
// digits, lines 31..16 first.
CardRule LinesRead(uint32_t SimCard::*lines, bool wide) {
    return {'@', "",
            [lines, wide](SimModule&, SimCard& card, std::string_view) {
                const uint32_t v = card.*lines;
                return Reply(">" + (wide ? Hex(v >> 16, 4) + Hex(v & 0xFFFF, 4) : Hex(v)));
            },
            true};
}

// A digital output card's write: `digits` hex digits after the prefix
// ("@AASnHHHHLLLL" outputs 16 to 31 first, "#AASn00HH").
CardRule OutputsWrite(char lead, const char* prefix, size_t digits) {
    return {lead, prefix, [digits](SimModule& m, SimCard& card, std::string_view rest) {
                const auto value = rest.size() == digits ? HexValue(rest) : std::nullopt;
                if (!value)
                    return Refuse(m);
                card.digitalOut = *value;
                return Reply(">");
            }};
}

std::vector<CardTable> Tables() {
    return {
        AnalogInputCard(),
        AnalogOutputCard(),
        {"32-channel input card",
         CardKind::DigitalIn32,
         {3025},
         {LinesRead(&SimCard::digitalIn, true)}},
        {"8-channel input card",
         CardKind::DigitalIn8,
         {3067},
         {LinesRead(&SimCard::digitalIn, false)}},
        {"32-channel output card",
         CardKind::DigitalOut32,
         {3049},
         {LinesRead(&SimCard::digitalOut, true), OutputsWrite('@', "", 8)}},
        {"8-channel output card",
         CardKind::DigitalOut8,
         {3081, 3043, 3039},
         {LinesRead(&SimCard::digitalOut, false), OutputsWrite('#', "00", 2)}},
    };
}

} // namespace

const std::vector<CardTable>& SlotCardTables() {
    static const std::vector<CardTable> tables = Tables();
    return tables;
}

const CardTable* CardTableOf(const SimCard& card) {
    const int number = 3000 + std::atoi(card.code.c_str());
    const CardTable* first = nullptr;
    for (const CardTable& table : SlotCardTables()) {
        if (table.kind != card.kind)
            continue;
        for (int n : table.cards)
            if (n == number)
                return &table;
        if (!first)
            first = &table;
    }
    return first;
}

} // namespace modsim
