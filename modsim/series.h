// The tables a series file fills: what a module of a series answers to each
// command, what it stores and what it changes over time, from the module's
// side. How to add a series: docs/modsim.md.
#pragma once

#include "modsim/module.h"

#include <functional>
#include <string>
#include <vector>

namespace modsim {

// The model numbers of one module under the Brands: each thousands prefix
// before the series digits. {{1, 2, 3, 5}, 94} is 1094, 2094, 3094 and 5094;
// {{24}, 96} is 24096.
struct Variants {
    std::vector<int> thousands;
    int digits = 0;
};

struct SeriesTable {
    std::string name;               // "x094"
    std::string what;               // a line for `modsim --help`
    std::vector<Variants> models;   // the full model numbers it plays
    std::vector<CommandRule> rules; // tried before the common ones, longest prefix first
    // Module time moved on to `nowMs` (after the module's own Tick): what the
    // module changes by itself, such as a watchdog trip. May be empty.
    std::function<void(SimModule&, double nowMs)> tick;
    // Numbers another table plays too, by default: this one plays them for a
    // module that chooses it by name (SimModule::series).
    std::vector<Variants> chosenModels;

    std::vector<int> Models() const;
    std::vector<int> ChosenModels() const;
};

// A card type of a slot controller. Cards are placed by their card number:
// "30" and the two characters the controller reports for the slot (3019).
struct CardTable {
    std::string name;       // "analog input card"
    CardKind kind;          // the kind a SimCard of the table has
    std::vector<int> cards; // the card numbers it plays
    std::vector<CardRule> rules;
};

// "%AANNTTCCFF": new address, type code, baud code and data format (bit 6:
// checksums); the module takes the type codes `accepts` allows (all when
// empty) and replies from its old address.
Reply ConfigureModule(SimModule& m, std::string_view rest,
                      const std::function<bool(uint32_t type)>& accepts = {});

} // namespace modsim
