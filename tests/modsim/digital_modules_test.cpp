// The simulated digital modules seen from the wire: what each model answers
// to the line reads, output writes and watchdog set-ups, the outputs a write
// leaves, and the watchdog taking the safe value when the keep-alive stops.
#include "tests/modsim/wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

class DigitalModules : public simtest::ModuleOnWire {
  protected:
    // The module at address 01 becomes a fresh module of `model`, played by
    // the table `series` where two tables play the number.
    void Become(int model, uint32_t lines = 0, bool units53ms = false,
                const std::string& series = "") {
        BecomeFresh(model, [&](modsim::SimModule& fresh) {
            fresh.series = series;
            fresh.digitalIn = lines;
            fresh.watchdog.units53ms = units53ms;
        });
    }
    template <class T> T Read(T modsim::SimModule::*field) {
        T value{};
        sim().Edit([&] { value = module->*field; });
        return value;
    }
    modsim::ModuleWatchdog Watchdog() { return Read(&modsim::SimModule::watchdog); }
    uint32_t Outputs() { return Read(&modsim::SimModule::digitalOut); }
};

TEST_F(DigitalModules, ReadsTheLinesInTheReplyFormOfEachModel) {
    struct Case {
        int model;
        uint32_t lines;
        const char* command;
        const char* reply;
    } cases[] = {
        // "$AA6", the lines as a byte at reply position 3 (and 16 lines as a
        // word from position 1): relay and digital I/O modules.
        {5094, 0x45, "$016", "!004500"},
        {2045, 0x09, "$016", "!000900"},
        {5058, 0x0B, "$016", "!000B00"},
        {5052, 0x05, "$016", "!000500"},
        {5028, 0xA5, "$016", "!00A500"},
        {5069, 0x0A, "$016", "!000A00"},
        {2022, 0x8102, "$016", "!810200"},
        {2089, 0x7FFF, "$016", "!7FFF00"},
        {5049, 0x2ABC, "$016", "!2ABC00"},
        // Lines beyond the module's own are never reported.
        {5094, 0xFF, "$016", "!007F00"},
        {5052, 0xF5, "$016", "!000500"},
        {5049, 0xFFFF, "$016", "!3FFF00"},
        // The byte at reply position 1.
        {2067, 0xA5, "$016", "!A50000"},
        // The 32-bit form: lines 0-7, 8-15, 16-23, 24-31 from position 3.
        {2096, 0xD4C3B20A, "$016", "!000AB2C3D4"},
        // The thermistor module's alarm outputs at reply position 3.
        {5038, 0x20, "@01DI", "!0120"},
        // The analog output module's four lines as one hex digit.
        {2061, 0x0A, "$01I", "!01A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Become(c.model, c.lines);
        EXPECT_EQ(wire().Ask(c.command), c.reply);
    }
}

TEST_F(DigitalModules, WritesTakeEffectInEachFormAndMalformedOnesAreRefused) {
    struct Case {
        int model;
        const char* command;
        const char* reply;
        uint32_t outputs; // after the command; a refusal leaves 0x5A
    } cases[] = {
        {5094, "#010081", ">", 0x81},
        {2058, "#0100F0", ">", 0xF0},
        {2016, "#01007F", ">", 0x7F},
        {5052, "#010003", ">", 0x03},
        {5052, "#0100FF", ">", 0x0F}, // four relays
        {5069, "#01001F", ">", 0x1F},
        {2028, "#0100A5", ">", 0xA5},
        {5028, "@015", ">", 0x05},
        {2031, "@01FFFF", ">", 0xFFFF},
        {5076, "@011FFF", ">", 0x1FFF},
        {2071, "#01T7FFF", ">", 0x7FFF},
        {2096, "#01T010203", ">", 0x030201},
        // Wrong length, wrong form, characters that are no upper-case hex.
        {5094, "#01008", "?01", 0x5A},
        {5094, "#0100812", "?01", 0x5A},
        {5094, "#0101FF", "?01", 0x5A},
        {5094, "#0100GG", "?01", 0x5A},
        {5094, "#0100ff", "?01", 0x5A},
        {5094, "#01", "?01", 0x5A},
        {5094, "#01T0081", "?01", 0x5A},
        {5094, "@0181", "?01", 0x5A},
        {5028, "@0105", "?01", 0x5A},
        {2031, "@01FFF", "?01", 0x5A},
        {2031, "@01FFFFF", "?01", 0x5A},
        {2071, "#01T7FF", "?01", 0x5A},
        {2071, "#01007F", "?01", 0x5A},
        {2096, "#01T01020", "?01", 0x5A},
        // Input modules take no writes.
        {2067, "#010081", "?01", 0x5A},
        {2022, "@01FFFF", "?01", 0x5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + c.command);
        Become(c.model);
        sim().Edit([&] { module->digitalOut = 0x5A; });
        EXPECT_EQ(wire().Ask(c.command), c.reply);
        EXPECT_EQ(Outputs(), c.outputs);
    }
}

TEST_F(DigitalModules, WatchdogSetUpsAreAnsweredAndLeaveTimeAndSafeValue) {
    struct Case {
        int model;
        bool units53ms;
        const char* command;
        const char* reply;
        bool on;
        double timeMs;
        uint32_t safe;
    } cases[] = {
        {2094, false, "$01F", "!0100", false, 0, 0},
        {2094, true, "$01F", "!0101", false, 0, 0},
        // Time code 113 in units of 53 ms, 60 in units of 100 ms.
        {2094, true, "~012171FF", "!01", true, 113 * 53, 0xFF},
        {2094, false, "~01213CFF", "!01", true, 6000, 0xFF},
        {2094, false, "~01200000", "!01", false, 0, 0},
        {2071, false, "~01213C7FFF", "!01", true, 6000, 0x7FFF},
        {2071, false, "~0120000000", "!01", false, 0, 0},
        {5094, false, "~011", "!01", false, 0, 0},
        {5094, false, "~01313C", "!01", true, 6000, 0},
        {5094, false, "~013000", "!01", false, 0, 0},
        {5094, false, "~015A5A5", "!01", false, 0, 0xA5A5},
        {5038, false, "~0131FF", "!01", true, 25500, 0},
        // Malformed set-ups.
        {2094, false, "~0121", "?01", false, 0, 0},
        {2094, false, "~012171F", "?01", false, 0, 0},
        {2071, false, "~012171FF", "?01", false, 0, 0},
        {2094, false, "~01227100", "?01", false, 0, 0},
        {5094, false, "~0131", "?01", false, 0, 0},
        {5094, false, "~01313", "?01", false, 0, 0},
        {5094, false, "~015X", "?01", false, 0, 0},
        {5094, false, "~015A5A", "?01", false, 0, 0},
        {5094, false, "~0140", "?01", false, 0, 0},
        // Input modules without a watchdog.
        {2067, false, "~011", "?01", false, 0, 0},
        {2022, false, "$01F", "?01", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + c.command);
        Become(c.model, 0, c.units53ms);
        EXPECT_EQ(wire().Ask(c.command), c.reply);
        const modsim::ModuleWatchdog w = Watchdog();
        EXPECT_EQ(w.on, c.on);
        EXPECT_EQ(w.timeMs, c.timeMs);
        EXPECT_EQ(w.safeValue, c.safe);
    }
    // "~AA5S" keeps the outputs as they stand as the safe value.
    Become(5094);
    EXPECT_EQ(wire().Ask("#010005"), ">");
    EXPECT_EQ(wire().Ask("~015S"), "!01");
    EXPECT_EQ(Watchdog().safeValue, 0x05u);
}

TEST_F(DigitalModules, WithoutTheKeepAliveTheOutputsTakeTheSafeValue) {
    struct Case {
        const char* what;
        int model;
        bool units53ms;
        std::vector<const char*> setUp;
        double timeMs;
        uint32_t safe; // the outputs after the trip
    } cases[] = {
        {"set-up A", 2094, false, {"$01F", "~01211481"}, 2000, 0x81},
        {"set-up A, 53 ms", 2094, true, {"$01F", "~01211481"}, 20 * 53, 0x81},
        {"set-up A, 16 bits", 2071, false, {"$01F", "~0121147FFF"}, 2000, 0x7FFF},
        {"set-up B", 5094, false, {"~011", "#010081", "~015S", "~013114"}, 2000, 0x81},
        {"set-up C", 5052, false, {"~011", "~013114", "#010003", "~015S"}, 2000, 0x03},
        {"input side", 5094, false, {"~0155A5A", "~013114"}, 2000, 0x5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Become(c.model, 0, c.units53ms);
        for (const char* command : c.setUp)
            ASSERT_NE(wire().Ask(command)[0], '?') << command;
        sim().Edit([&] { module->digitalOut = 0; });
        sim().AdvanceModuleTime(c.timeMs - 1);
        wire().Send("~**");
        ASSERT_EQ(wire().Ask("$01M"), "!01" + std::to_string(c.model)) << "no reply to ~**";
        sim().AdvanceModuleTime(c.timeMs - 1);
        EXPECT_FALSE(Watchdog().tripped) << "the keep-alive restarted the count";
        EXPECT_EQ(Outputs(), 0u);
        sim().AdvanceModuleTime(1);
        EXPECT_TRUE(Watchdog().tripped);
        EXPECT_EQ(Outputs(), c.safe);
    }
}

TEST_F(DigitalModules, ATrippedModuleTakesWritesAndTripsAgainOnlyAfterTheNextKeepAlive) {
    Become(5094);
    for (const char* command : {"~011", "#010081", "~015S", "~013114"})
        ASSERT_EQ(wire().Ask(command)[0], command[0] == '#' ? '>' : '!') << command;
    sim().AdvanceModuleTime(2000);
    ASSERT_EQ(Watchdog().trips, 1);

    EXPECT_EQ(wire().Ask("#010000"), ">");
    EXPECT_EQ(Outputs(), 0u);
    sim().AdvanceModuleTime(10000);
    EXPECT_EQ(Watchdog().trips, 1) << "one trip per silence";
    EXPECT_TRUE(Watchdog().tripped);
    EXPECT_EQ(wire().Ask("~011"), "!01");
    EXPECT_FALSE(Watchdog().tripped);

    wire().Send("~**");
    ASSERT_EQ(wire().Ask("$01M"), "!015094");
    sim().AdvanceModuleTime(2000);
    EXPECT_EQ(Watchdog().trips, 2);
    EXPECT_EQ(Outputs(), 0x81u);

    EXPECT_EQ(wire().Ask("~013000"), "!01");
    sim().Edit([&] { module->digitalOut = 0; });
    sim().AdvanceModuleTime(100000);
    EXPECT_EQ(Outputs(), 0u) << "switched off";
}

// 2089 is the 15-input module's number and that of the module of 8 inputs
// and 8 outputs under other Brands: each answers as its own kind.
TEST_F(DigitalModules, ANumberOfTwoModulesAnswersAsTheModuleChosen) {
    struct Case {
        const char* series;
        const char* command;
        const char* reply;
    } cases[] = {
        // The 15 lines as a word; no outputs, no watchdog.
        {"", "$016", "!7FFF00"},
        {"", "#010081", "?01"},
        {"", "$01F", "?01"},
        // Outputs, then the eight inputs at position 3; a write, the time unit.
        {"x689", "$016", "!00FF00"},
        {"x689", "#010081", ">"},
        {"x689", "$01F", "!0100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.series) + " " + c.command);
        Become(2089, 0xFFFF, false, c.series);
        EXPECT_EQ(wire().Ask(c.command), c.reply);
    }
    // The output module's set-up A: without the keep-alive its outputs go safe.
    Become(2089, 0, false, "x689");
    EXPECT_EQ(wire().Ask("#010081"), ">");
    EXPECT_EQ(wire().Ask("$016"), "!810000");
    EXPECT_EQ(wire().Ask("~01211424"), "!01");
    sim().AdvanceModuleTime(2000);
    EXPECT_TRUE(Watchdog().tripped);
    EXPECT_EQ(Outputs(), 0x24u);
}

TEST_F(DigitalModules, InputLinesFollowTheirScheduleInModuleTime) {
    Become(2022);
    sim().Edit([&] { module->inputSchedule = {{0x0001, 0x0080, 0x8000}, 100.0}; });
    const char* replies[] = {"!000100", "!008000", "!800000", "!000100"};
    for (const char* reply : replies) {
        EXPECT_EQ(wire().Ask("$016"), reply);
        sim().AdvanceModuleTime(100);
    }
}

} // namespace
