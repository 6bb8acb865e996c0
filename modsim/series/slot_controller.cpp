// A slot controller: it answers the type query of its slots itself and hands
// every command with "S" and a slot digit after its address to the card in
// that slot. Anything a card does not take, or a command for an empty slot,
// answers "?AA".
#include "modsim/series/slot_cards.h"

namespace modsim {
namespace {

// "$AAT": the codes of slots 0 to 3, two characters each; "$AAT1": slots 4 to 7.
Reply SlotTypes(SimModule& m, size_t first) {
    std::string reply = "!" + m.Addr();
    for (size_t slot = first; slot < first + 4; ++slot)
        reply += (m.cards[slot].code + "  ").substr(0, 2);
    return reply;
}

// `rest` is the slot digit and what follows it.
CommandRule ToCard(char lead) {
    return {lead, "S", [lead](SimModule& m, std::string_view rest) {
                const auto slot = HexAt(rest, 0, 1);
                if (!slot || *slot >= m.cards.size())
                    return Refuse(m);
                SimCard& card = m.cards[*slot];
                const CardTable* table = CardTableOf(card);
                const std::string_view body = rest.substr(1);
                const CardRule* rule = table ? LongestMatch(table->rules, lead, body) : nullptr;
                if (!rule)
                    return Refuse(m);
                return rule->handler(m, card, body.substr(rule->prefix.size()));
            }};
}

} // namespace

const std::vector<CommandRule>& SlotControllerRules() {
    static const std::vector<CommandRule> rules = {
        {'$', "T", [](SimModule& m, std::string_view) { return SlotTypes(m, 0); }, true},
        {'$', "T1", [](SimModule& m, std::string_view) { return SlotTypes(m, 4); }, true},
        ToCard('$'),
        ToCard('@'),
        ToCard('#'),
    };
    return rules;
}

} // namespace modsim
