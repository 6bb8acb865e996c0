// The simulated counting modules seen from the wire: the event counters of
// the analog and bridge modules counting their input's rising edges in 16
// bits, the counter module's counters counting while started in 32 bits and
// its frequency mode, and the bridge module answering the inputs it measures.
#include "tests/modsim/wire.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One exchange on the wire, after the module's clock moved on by `advanceMs`.
struct Exchange {
    const char* command;
    const char* reply;
    double advanceMs = 0;
};

class CounterModules : public simtest::ModuleOnWire {
  protected:
    // The module at address 01 becomes a fresh module of `model`, its input
    // lines following `schedule`.
    void Become(int model, const modsim::LineSchedule& schedule, int eventCount) {
        BecomeFresh(model, [&](modsim::SimModule& fresh) {
            fresh.inputSchedule = schedule;
            fresh.eventCount = eventCount;
            fresh.analog[0] = modsim::ValueSource::Constant(1.25);
            fresh.analog[1] = modsim::ValueSource::Constant(-1.5);
        });
    }
};

TEST_F(CounterModules, CountAndReadAsTheModulesDo) {
    // Line 0 rises every 200 ms (at 100, 300, 500 ... of each second).
    const modsim::LineSchedule slow{{0, 1}, 100.0};
    // Every 20 ms line 0 rises twice and line 1 once: 100 and 50 pulses a second.
    const modsim::LineSchedule fast{{0, 1, 0, 3}, 5.0};
    struct Case {
        const char* what;
        int model;
        modsim::LineSchedule schedule;
        int eventCount;
        std::vector<Exchange> exchanges;
    };
    const Case cases[] = {
        {"the analog module's event counter counts its input's edges and wraps at 16 bits",
         5027,
         slow,
         65534,
         {{"@01RE", "!0165534"},
          {"@01RE", "!0100000", 400},
          {"@01RE", "!0100001", 200},
          {"@01CE", "!01"},
          {"@01RE", "!0100000"},
          {"@01RE", "!0100005", 1000}}},
        {"the bridge module's event counter alike",
         2085,
         slow,
         7,
         {{"@01RE", "!0100007"}, {"@01RE", "!0100012", 1000}}},
        {"the bridge module answers the inputs it measures",
         5085,
         {},
         0,
         {{"#010", ">+01.250"},
          {"#01", ">+01.250-01.500"},
          {"$0131", "!01"},
          {"#010", "?01"},
          {"#011", ">-01.500"},
          {"#01", ">-01.500"},
          {"$0130", "!01"},
          {"#011", "?01"},
          {"#01", ">+01.250"},
          {"$01332", "!01"},
          {"#011", ">-01.500"},
          {"#012", "?01"}}},
        {"a counter counts while started, from its preset, and wraps at 32 bits",
         5057,
         fast,
         0,
         {{"@01P0FFFFFFF0", "!01"},
          {"$0160", "!01"},
          {"#010", ">FFFFFFF0", 100},
          {"$01501", "!01"},
          {"#010", ">FFFFFFFA", 100},
          {"#010", ">00000004", 100},
          {"#010D", ">+4"},
          {"#011", ">00000000"},
          {"$01500", "!01"},
          {"#010", ">00000004", 100},
          {"$01511", "!01"},
          {"#011", ">00000005", 100}}},
        {"in frequency mode the pulses a second over the gate time",
         2057,
         fast,
         0,
         {{"%0101510604", "!01"}, // 1.0 s gate
          {"#010", ">00000064", 1000},
          {"#011D", ">+50"},
          {"%0101510600", "!01"}, // 0.1 s gate
          {"#011", ">00000032", 100},
          {"%0101500600", "!01"}, // counter mode again: the counter as it stood
          {"#010", ">00000000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Become(c.model, c.schedule, c.eventCount);
        for (const Exchange& e : c.exchanges) {
            SCOPED_TRACE(e.command);
            if (e.advanceMs > 0)
                sim().AdvanceModuleTime(e.advanceMs);
            EXPECT_EQ(wire().Ask(e.command), e.reply);
        }
    }
}

} // namespace
