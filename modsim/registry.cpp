/*
 * Gathers the series tables from every series file once, into a static vector whose elements stay
 * in place, and indexes them by each full model number they play. FindSeries uses that index
 * unless a table is chosen by name. In that case, the named table plays the number only where it
 * lists it among its own or its chosen models. Card types are searched one by one by card number.
 * Rules added per model number sit in a map guarded by a mutex and are copied out on each read.
 */
#include "modsim/registry.h"

#include "modsim/series/slot_cards.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace modsim {

// The series files: each gives its tables. A new file adds its line to both
// lists; a model number belongs to one table only, and to others only by
// choice (SeriesTable::chosenModels).
std::vector<SeriesTable> AnalogInputSeries();
std::vector<SeriesTable> DigitalModuleSeries();
std::vector<SeriesTable> AlarmInputSeries();
std::vector<SeriesTable> RtdThermistorSeries();
std::vector<SeriesTable> AnalogOutputSeries();
std::vector<SeriesTable> Series24kModules();
std::vector<SeriesTable> MultiPortSeries();
std::vector<SeriesTable> CounterSeries();
std::vector<SeriesTable> MasterSlaveSeries();

namespace {

std::vector<SeriesTable> Registered() {
    std::vector<SeriesTable> all;
    for (auto file :
         {AnalogInputSeries, DigitalModuleSeries, AlarmInputSeries, RtdThermistorSeries,
          AnalogOutputSeries, Series24kModules, MultiPortSeries, CounterSeries, MasterSlaveSeries})
        for (SeriesTable& table : file())
            all.push_back(std::move(table));
    return all;
}

const std::map<int, const SeriesTable*>& ByModel() {
    // Built from AllSeries rather than Registered, so the stored pointers point into the static
    // vector and stay valid. Since emplace keeps the first table registered for a number, a later
    // table listing the same model does not take it over.
    static const std::map<int, const SeriesTable*> byModel = [] {
        std::map<int, const SeriesTable*> map;
        for (const SeriesTable& table : AllSeries())
            for (int model : table.Models())
                map.emplace(model, &table);
        return map;
    }();
    return byModel;
}

std::vector<int> NumbersOf(const std::vector<Variants>& variants) {
    std::vector<int> all;
    for (const Variants& v : variants)
        for (int thousands : v.thousands)
            all.push_back(thousands * 1000 + v.digits);
    return all;
}

std::mutex& addedMutex() {
    static std::mutex m;
    return m;
}
std::map<int, std::vector<CommandRule>>& added() {
    static std::map<int, std::vector<CommandRule>> rules;
    return rules;
}

} // namespace

std::vector<int> SeriesTable::Models() const {
    return NumbersOf(models);
}

std::vector<int> SeriesTable::ChosenModels() const {
    return NumbersOf(chosenModels);
}

const std::vector<SeriesTable>& AllSeries() {
    static const std::vector<SeriesTable> tables = Registered();
    return tables;
}

const SeriesTable* FindSeries(int model, std::string_view chosen) {
    if (chosen.empty()) {
        auto it = ByModel().find(model);
        return it == ByModel().end() ? nullptr : it->second;
    }
    // Only the first table with the chosen name is checked; a name that no table has finds none.
    for (const SeriesTable& table : AllSeries()) {
        if (table.name != chosen)
            continue;
        const std::vector<int> own = table.Models(), byChoice = table.ChosenModels();
        const bool plays = std::ranges::find(own, model) != own.end() ||
                           std::ranges::find(byChoice, model) != byChoice.end();
        return plays ? &table : nullptr;
    }
    return nullptr;
}

const SeriesTable* SeriesOf(const SimModule& m) {
    return FindSeries(m.model, m.series);
}

const std::vector<CardTable>& AllCards() {
    return SlotCardTables();
}

const CardTable* FindCard(int number) {
    for (const CardTable& table : AllCards())
        if (std::find(table.cards.begin(), table.cards.end(), number) != table.cards.end())
            return &table;
    return nullptr;
}

void AddModelCommands(int model, std::vector<CommandRule> rules) {
    std::lock_guard lock(addedMutex());
    // operator[] makes the model's list on first use, and new rules go after those already there
    // rather than replacing them.
    auto& list = added()[model];
    for (auto& r : rules)
        list.push_back(std::move(r));
}

std::vector<CommandRule> AddedCommands(int model) {
    std::lock_guard lock(addedMutex());
    auto it = added().find(model);
    // A copy is returned, so later AddModelCommands calls leave the caller's list as it is; a
    // model with nothing added gives an empty list.
    return it == added().end() ? std::vector<CommandRule>{} : it->second;
}

} // namespace modsim
