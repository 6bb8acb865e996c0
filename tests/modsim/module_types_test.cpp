// Which table plays a module, found by its full model number, and the
// modsim program's command line that places modules and cards by number.
#include "modsim/cli.h"
#include "modsim/modsim.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Same last three digits from 1xxx to 5xxx share one table (all four x094 numbers), while 24xxx
// numbers map to x6xx tables or to none. 4096, 5017, 96 and 0 find nothing.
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
        {24096, "x696"},
        {24089, "x689"},
        {2089, "x089"},
        {24013, "x613"},
        {1613, "x613"},
        {24094, nullptr},
        {96, nullptr},
        {4096, nullptr},
        {5017, nullptr},
        {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const modsim::SeriesTable* table = modsim::FindSeries(c.model);
        // Names are compared as strings, with "" standing for no table, so a null result and a
        // null expectation compare equal.
        EXPECT_EQ(table ? table->name : "", c.series ? c.series : "");
    }
}

// 2089 is the 15-input module's number and, under other Brands, that of the
// module of 8 inputs and 8 outputs: a module chooses the second by its name.
TEST(ModuleTypes, ANumberOfTwoModulesFindsTheTableTheModuleChooses) {
    // An empty choice keeps the default table. A chosen table works only if it plays that number
    // by choice, so 24089 choosing x089 finds nothing although x089 is 2089's default, and an
    // unknown name such as x999 finds nothing.
    struct Case {
        int model;
        const char* chosen;
        const char* series; // nullptr: none
    } cases[] = {
        {2089, "", "x089"},      {2089, "x089", "x089"},   {2089, "x689", "x689"},
        {1089, "x689", "x689"},  {3089, "x689", "x689"},   {5089, "x689", "x689"},
        {24089, "x689", "x689"}, {24089, "x089", nullptr}, {5094, "x689", nullptr},
        {2089, "x999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + c.chosen);
        const modsim::SeriesTable* table = modsim::FindSeries(c.model, c.chosen);
        EXPECT_EQ(table ? table->name : "", c.series ? c.series : "");
        modsim::SimModule m;
        m.model = c.model;
        m.series = c.chosen;
        // SeriesOf must return the very table object FindSeries gives for the module's model and
        // series, not just one with the same name.
        EXPECT_EQ(modsim::SeriesOf(m), table);
    }
}

TEST(ModuleTypes, EachModelNumberAndCardNumberBelongsToOneTable) {
    std::map<int, std::string> owner;
    for (const modsim::SeriesTable& table : modsim::AllSeries())
        for (int model : table.Models())
            EXPECT_TRUE(owner.emplace(model, table.name).second)
                << model << " in " << owner[model] << " and " << table.name;
    // A number played by choice is another table's by default.
    for (const modsim::SeriesTable& table : modsim::AllSeries())
        for (int model : table.ChosenModels())
            EXPECT_TRUE(owner.contains(model) && owner[model] != table.name)
                << model << " in " << table.name;
    // Card numbers are checked the same way across all card tables.
    std::map<int, std::string> cardOwner;
    for (const modsim::CardTable& table : modsim::AllCards())
        for (int number : table.cards)
            EXPECT_TRUE(cardOwner.emplace(number, table.name).second) << number;
}

// The module's state travels with a copy, so copy sees Counter at 3.
TEST(ModuleTypes, ASeriesKeepsItsOwnStateWithTheModule) {
    struct Counter {
        int counts = 0;
    };
    modsim::SimModule m;
    m.state.Get<Counter>().counts = 3;
    modsim::SimModule copy = m;
    EXPECT_EQ(copy.state.Get<Counter>().counts, 3);
    // The state holds one type at a time: asking for a double starts afresh at 0.0, and asking for
    // Counter afterwards gives a fresh 0, not 3.
    EXPECT_EQ(copy.state.Get<double>(), 0.0) << "another series starts afresh";
    EXPECT_EQ(copy.state.Get<Counter>().counts, 0);
}

std::string ParseWithDir(std::vector<std::string> args, modsim::cli::Options* out) {
    // Prepends "--dir /tmp/com", so each test writes only the options under test. Parse returns ""
    // on success and the error text otherwise.
    args.insert(args.begin(), {"--dir", "/tmp/com"});
    return modsim::cli::Parse(args, out);
}

TEST(ModsimCommandLine, PlacesAControllerWithCardsInItsSlots) {
    modsim::cli::Options o;
    // A card named before its controller's --module still lands in its slot, so argument order
    // does not matter. A module is com:address:model-or-controller[:flags]; a card is
    // com:address:slot:number[:setting].
    ASSERT_EQ(ParseWithDir({"--card", "1:0A:2:3019:value=4.5", "--module",
                            "1:0A:controller:checksum", "--card", "1:0A:7:3049", "--card",
                            "1:0A:4:3025:in=0x1234ABCD", "--module", "2:01:5094"},
                           &o),
              "");
    ASSERT_EQ(o.modules.size(), 2u);
    const modsim::SimModule& controller = o.modules[0].module;
    EXPECT_TRUE(controller.controller);
    EXPECT_TRUE(controller.checksum);
    EXPECT_EQ(controller.address, 0x0A);
    EXPECT_EQ(controller.cards[2].kind, modsim::CardKind::AnalogIn);
    // The card's code is the last two digits of its number: 3019 gives "19" and 3049 gives "49".
    EXPECT_EQ(controller.cards[2].code, "19");
    EXPECT_EQ(controller.cards[2].analog[0].value, 4.5);
    EXPECT_EQ(controller.cards[7].kind, modsim::CardKind::DigitalOut32);
    EXPECT_EQ(controller.cards[7].code, "49");
    // in= is read as hex here, and slot 0, given no card, stays CardKind::None.
    EXPECT_EQ(controller.cards[4].digitalIn, 0x1234ABCDu);
    EXPECT_EQ(controller.cards[0].kind, modsim::CardKind::None);
    EXPECT_EQ(o.modules[1].com, 2);
    EXPECT_EQ(o.modules[1].module.model, 5094);
}

TEST(ModsimCommandLine, AModuleChoosesTheTypeOfANumberTwoTypesHave) {
    modsim::cli::Options o;
    // as=x689 records the choice in series; without it, series stays empty and FindSeries uses the
    // number's default table.
    ASSERT_EQ(ParseWithDir({"--module", "1:01:2089:as=x689", "--module", "1:02:2089"}, &o), "");
    ASSERT_EQ(o.modules.size(), 2u);
    EXPECT_EQ(o.modules[0].module.series, "x689");
    EXPECT_EQ(o.modules[1].module.series, "");
    EXPECT_NE(modsim::cli::Help().find("with as=x689: 1089 2089 3089 5089"), std::string::npos);
}

TEST(ModsimCommandLine, RefusesWhatNoTableKnowsAndWrongPlaces) {
    // Among these: com 17, slot 8, card 3099, a card at an address with no controller, in= empty
    // or with trailing text, two modules at one address, --digital-in for an absent module, an
    // unknown flag, and as= on a model or controller it does not fit.
    const std::vector<std::vector<std::string>> wrong = {
        {"--module", "1:01:24094"}, // not played as a 2094
        {"--module", "1:01:5017"},
        {"--module", "1:01:2094x"},
        {"--module", "17:01:5094"},
        {"--module", "1:01:5094", "--card", "1:01:0:3019"}, // no controller
        {"--module", "1:01:controller", "--card", "1:01:8:3019"},
        {"--module", "1:01:controller", "--card", "1:01:0:3099"},
        {"--module", "1:01:controller", "--card", "1:02:0:3019"},
        {"--module", "1:01:controller", "--card", "1:01:0:3067:in=5x"},
        {"--module", "1:01:controller", "--card", "1:01:0:3067:in="},
        {"--module", "1:01:5094", "--module", "1:01:5052"},
        {"--module", "1:01:5094", "--digital-in", "1:02:0x1"},
        {"--module", "1:01:5094:loud"},
        {"--module", "1:01:5094:as=x689"}, // not a number of that type
        {"--module", "1:01:2089:as=x999"},
        {"--module", "1:01:controller:as=x689"},
        {"--module", "1:01:5094", "--frobnicate", "1"},
    };
    for (const auto& args : wrong) {
        modsim::cli::Options o;
        // Only a non-empty error is required; the text is checked in the next test.
        EXPECT_NE(ParseWithDir(args, &o), "") << ::testing::PrintToString(args);
    }
}

// A bad number or an unknown option is refused with what is wrong, never
// read as 0 or taken as an option that wants a value.
TEST(ModsimCommandLine, RefusesBadNumbersAndUnknownOptionsSayingWhy) {
    struct Case {
        std::vector<std::string> args; // after --dir and one module
        // Only a substring is checked, so the message may say more. An unknown option followed by
        // a value is still reported as unknown, not as a missing value; 4294967296 is one past the
        // largest 32-bit seed, and -1e999 is reported as out of range, not as no number.
        const char* says;
    } cases[] = {
        {{"--baud", "0"}, "--baud 0: the rate is a whole number"},
        {{"--baud", "abc"}, "--baud abc: the rate is a whole number"},
        {{"--baud", "-5"}, "--baud -5: the rate"},
        {{"--baud", "9600x"}, "--baud 9600x: the rate"},
        {{"--turnaround", "x"}, "--turnaround x: the time is a number of ms"},
        {{"--turnaround", "-1"}, "--turnaround -1: the time"},
        {{"--turnaround", "nan"}, "--turnaround nan: the time"},
        {{"--seed", "x"}, "--seed x: the seed is a whole number"},
        {{"--seed", "-1"}, "--seed -1: the seed"},
        {{"--seed", "4294967296"}, "--seed 4294967296: the seed"},
        {{"--late-ms", "-3"}, "--late-ms -3: the time is a whole number of ms"},
        {{"--reopen-ms", "1.5"}, "--reopen-ms 1.5: the time"},
        {{"--faults", "late", "--fault-rate", "x"}, "--fault-rate x: the rate is a number"},
        {{"--faults", "late", "--fault-rate", "1.5"}, "--fault-rate 1.5: the rate"},
        {{"--faults", "late"}, "--faults and --fault-rate go together"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "1"}, "unknown option --bogus"},
        {{"stray"}, "unknown argument stray"},
        {{"--baud"}, "--baud needs a value"},
        {{"--module", "1:02:5019:value=abc"}, "value=abc: the value is no number"},
        {{"--module", "1:02:5019:value="}, "value=: the value is no number"},
        {{"--module", "1:03:controller", "--card", "1:03:0:3019:value=1e"},
         "value=1e: the value is no number"},
        {{"--module", "1:02:5019:value=nan"}, "value=nan: the value is no number"},
        {{"--module", "1:02:5019:value=2e9"},
         "value=2e9: the value is out of range, -1000000000 to 1000000000"},
        {{"--module", "1:03:controller", "--card", "1:03:0:3019:value=-1e999"},
         "value=-1e999: the value is out of range"},
        {{"--digital-in", "1:01:0x1:every=x"}, "every=x is no time in ms"},
        {{"--digital-in", "1:01:-1"}, "a pattern is no number"},
    };
    for (const Case& c : cases) {
        // Every case starts from a valid module at 1:01, so only the appended arguments can make
        // Parse fail.
        std::vector<std::string> args = {"--module", "1:01:5094"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        modsim::cli::Options o;
        const std::string wrong = ParseWithDir(args, &o);
        EXPECT_NE(wrong.find(c.says), std::string::npos)
            << ::testing::PrintToString(c.args) << " said: " << wrong;
    }
    // The same numbers written well are taken.
    modsim::cli::Options o;
    // The seed "0x10" reads as hex, giving 16. --late-ms 0 is taken although -3 was refused,
    // --fault-rate 0.25 although 1.5 was refused, and value=-2.5 lands in channel 0.
    ASSERT_EQ(ParseWithDir({"--module", "1:01:5019:value=-2.5", "--baud", "9600", "--turnaround",
                            "1.5", "--seed", "0x10", "--late-ms", "0", "--faults", "late",
                            "--fault-rate", "0.25"},
                           &o),
              "");
    EXPECT_EQ(o.baud, 9600);
    EXPECT_EQ(o.turnaround, 1.5);
    EXPECT_EQ(o.faults.seed, 16u);
    EXPECT_EQ(o.faults.lateMs, 0);
    EXPECT_EQ(o.faults.rate, 0.25);
    EXPECT_EQ(o.modules[0].module.analog[0].value, -2.5);
}

TEST(ModsimCommandLine, HelpListsEveryModuleTypeAndCard) {
    modsim::cli::Options o;
    // --help alone parses without --dir and sets only o.help. Help must then name every model
    // number of every series table and every card table by name.
    EXPECT_EQ(modsim::cli::Parse({"--help"}, &o), "");
    EXPECT_TRUE(o.help);
    const std::string help = modsim::cli::Help();
    for (const modsim::SeriesTable& table : modsim::AllSeries())
        for (int model : table.Models())
            EXPECT_NE(help.find(std::to_string(model)), std::string::npos) << model;
    for (const modsim::CardTable& table : modsim::AllCards())
        EXPECT_NE(help.find(table.name), std::string::npos) << table.name;
}

} // namespace
