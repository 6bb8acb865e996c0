// The simulated alarm input modules seen from the wire: range, alarm modes
// and limits, the latched alarm and its reset, the outputs the host sets
// while the alarm is off, the event counter, and the watchdog.
#include "tests/modsim/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One exchange on the wire; a value given first becomes the module's analog
// input, and time given moves the module's clock on before the command.
struct Exchange {
    // Default NAN means the analog input is left unchanged.
    const char* command;
    const char* reply;
    double value = NAN;
    // Zero means the module clock is not moved before this exchange.
    double advanceMs = 0;
};

class AlarmModules : public simtest::ModuleOnWire {
  protected:
    // Replaces the module at address 1 with a fresh one of `model`, so no state leaks from one
    // case into the next.
    void Become(int model) {
        sim().Edit([&] {
            modsim::SimModule fresh;
            fresh.address = 1;
            fresh.model = model;
            // Forty-two is the starting event count, which is why the first "@01RE" answers
            // "!0100042".
            fresh.eventCount = 42;
            // The fresh module keeps the old clock, so module time never runs backwards between
            // cases.
            fresh.clockMs = module->clockMs;
            *module = fresh;
        });
    }
};

TEST_F(AlarmModules, AnswerEachCommandAsTheModuleDoes) {
    struct Case {
        const char* what;
        int model;
        std::vector<Exchange> exchanges;
    };
    const Case cases[] = {
        {"range read and set",
         2072,
         {{"$012", "!01050600"},
          {"%0101030600", "!01"},
          {"$012", "!01030600"},
          {"%01010G0600", "?01"}}},
        {"kr2046's default range", 5046, {{"$012", "!01090600"}}},
        {"momentary alarm follows the value",
         2072,
         {{"@01EAM", "!01"},
          {"@01HI+02.000", "!01"},
          {"@01LO-01.000", "!01"},
          {"@01RH", "!01+002.0000"},
          {"@01RL", "!01-001.0000"},
          {"#01", ">+03.000", 3.0},
          {"@01DI", "!0110200"},
          {"#01", ">-02.000", -2.0},
          {"@01DI", "!0110100"},
          {"#01", ">+00.000", 0.0},
          {"@01DI", "!0110000"}}},
        {"latched alarm holds until reset",
         5072,
         {{"@01EAL", "!01"},
          {"@01HI+02.000", "!01"},
          {"#01", ">+03.000", 3.0},
          {"#01", ">+00.000", 0.0},
          {"@01DI", "!0120200"},
          {"@01CA", "!01"},
          {"@01DI", "!0120000"}}},
        {"outputs are the host's only while the alarm is off",
         2046,
         {{"@01DO03", "!01"},
          {"@01DI", "!0100300"},
          {"@01EAM", "!01"},
          {"@01DO01", "?01"},
          {"@01DA", "!01"},
          {"@01DO1", "?01"},
          {"@01DOG1", "?01"},
          {"@01DO01", "!01"},
          {"@01DI", "!0100100"}}},
        {"limits of the wrong form are refused",
         2072,
         {{"@01HI2.0", "?01"}, {"@01LO+1.2.3", "?01"}, {"@01EAX", "?01"}}},
        {"event counter and its reset",
         2072,
         {{"@01RE", "!0100042"}, {"@01CE", "!01"}, {"@01RE", "!0100000"}}},
        {"watchdog: the safe value once the keep-alive stops",
         5072,
         {{"~0150303", "!01"}, {"~013102", "!01"}, {"@01DI", "!0100300", NAN, 250}}},
        {"watchdog with the unit it tells",
         2072,
         {{"$01F", "!0100"},
          {"~01210201", "!01"},
          {"@01DI", "!0100000", NAN, 100},
          {"@01DI", "!0100100", NAN, 150}}},
    };
    // Exchanges within a case run in order on one module, so each one sees the state the earlier
    // ones left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Become(c.model);
        for (const Exchange& e : c.exchanges) {
            SCOPED_TRACE(e.command);
            // isnan is needed because NAN never compares equal, even to itself.
            if (!std::isnan(e.value))
                sim().Edit([&] { module->analog[0] = modsim::ValueSource::Constant(e.value); });
            // Time moves before the command is sent: in the watchdog case, 250 ms pass without a
            // keep-alive, so "@01DI" already shows the safe outputs.
            if (e.advanceMs > 0)
                sim().AdvanceModuleTime(e.advanceMs);
            EXPECT_EQ(wire().Ask(e.command), e.reply);
        }
    }
}

} // namespace
