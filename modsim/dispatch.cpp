/*
 * Answers one command with the rule whose prefix matches longest, trying series and model-added
 * rules before controller and common ones, and refuses when none match.
 */
#include "modsim/dispatch.h"

#include "modsim/registry.h"

namespace modsim {

Reply Answer(SimModule& m, char lead, std::string_view body) {
    const SeriesTable* series = SeriesOf(m);
    const std::vector<CommandRule> added = AddedCommands(m.model);
    const CommandRule* best = series ? LongestMatch(series->rules, lead, body) : nullptr;
    best = LongestMatch(added, lead, body, best);
    if (!best) {
        if (m.controller)
            best = LongestMatch(SlotControllerRules(), lead, body);
        best = LongestMatch(CommonRules(), lead, body, best);
    }
    if (!best)
        return Refuse(m);
    // The handler gets only what follows the matched prefix.
    return best->handler(m, body.substr(best->prefix.size()));
}

} // namespace modsim
