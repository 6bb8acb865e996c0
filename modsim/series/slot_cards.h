// The card types that sit in the slots of a slot controller.
#pragma once

#include "modsim/series.h"

namespace modsim {

const std::vector<CardTable>& SlotCardTables();

// The table that plays `card`: the one of its kind that lists its card
// number, else the first of its kind; none for an empty slot.
const CardTable* CardTableOf(const SimCard& card);

} // namespace modsim
