// Which table plays a module: the series tables found by the full model
// number, the rules every module answers and those of a slot controller,
// and the card types of a controller's slots.
#pragma once

#include "modsim/series.h"

#include <string_view>
#include <vector>

namespace modsim {

// The table that plays the module of model number `model`, or none (such a
// module answers the common rules alone). Where two tables play a number,
// `chosen` names the other one; a name of a table that does not play the
// number finds none.
const SeriesTable* FindSeries(int model, std::string_view chosen = {});
// The table that plays `m`, by its number and the table it chose.
const SeriesTable* SeriesOf(const SimModule& m);
// Every series table, in the order of the registration list.
const std::vector<SeriesTable>& AllSeries();

// The rules every module answers after its series' own.
const std::vector<CommandRule>& CommonRules();
// What a slot controller answers besides the common commands.
const std::vector<CommandRule>& SlotControllerRules();

// The card type of card number `number` (3019), or none.
const CardTable* FindCard(int number);
const std::vector<CardTable>& AllCards();

// Adds command rules for a model number, tried with its series' own (which
// hold where a prefix is as long). Tests give a model commands of its own.
void AddModelCommands(int model, std::vector<CommandRule> rules);
// The rules added for `model`.
std::vector<CommandRule> AddedCommands(int model);

} // namespace modsim
