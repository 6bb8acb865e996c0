// Which table plays a module, found by its full model number.
#include "modsim/modsim.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(ModuleTypes, AFullModelNumberFindsTheTableOfItsSeries) {
    struct Case {
        int model;
        const char* series; // nullptr: no table, the common commands alone
    } cases[] = {
        {1094, "x094"},
        {2094, "x094"},
        {3094, "x094"},
        {5094, "x094"},
        {2096, "x096"},
        {5019, "x019"},
        {3007, "x007"},
        {1054, "x054"},
        // Never by the last digits alone: a 24K module is not its 2xxx kin.
        {24096, nullptr},
        {24094, nullptr},
        {96, nullptr},
        {4096, nullptr},
        {5017, nullptr},
        {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const modsim::SeriesTable* table = modsim::FindSeries(c.model);
        EXPECT_EQ(table ? table->name : "", c.series ? c.series : "");
    }
}

TEST(ModuleTypes, EachModelNumberAndCardNumberBelongsToOneTable) {
    std::map<int, std::string> owner;
    for (const modsim::SeriesTable& table : modsim::AllSeries())
        for (int model : table.Models())
            EXPECT_TRUE(owner.emplace(model, table.name).second)
                << model << " in " << owner[model] << " and " << table.name;
    std::map<int, std::string> cardOwner;
    for (const modsim::CardTable& table : modsim::AllCards())
        for (int number : table.cards)
            EXPECT_TRUE(cardOwner.emplace(number, table.name).second) << number;
}

TEST(ModuleTypes, ASeriesKeepsItsOwnStateWithTheModule) {
    struct Counter {
        int counts = 0;
    };
    modsim::SimModule m;
    m.state.Get<Counter>().counts = 3;
    modsim::SimModule copy = m;
    EXPECT_EQ(copy.state.Get<Counter>().counts, 3);
    EXPECT_EQ(copy.state.Get<double>(), 0.0) << "another series starts afresh";
    EXPECT_EQ(copy.state.Get<Counter>().counts, 0);
}

} // namespace
