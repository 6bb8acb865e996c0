// The stretches of a run without a block of a module that `vnxhost run` names.
#include "vnxhost/silences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using vnxhost::BlockSpan;

// Blocks of `period` s one after the other, the first at `from`, the last
// starting before `to`.
std::vector<BlockSpan> Blocks(double period, double from, double to) {
    std::vector<BlockSpan> blocks;
    // A start within 1e-9 of `to` is not taken, so rounding cannot add a block at `to`; Blocks(1,
    // 0, 8) gives starts 0 to 7, the last ending at 8.
    for (int i = 0; from + i * period < to - 1e-9; ++i)
        blocks.push_back({from + i * period, period});
    return blocks;
}

// Concatenation keeps a's blocks first, so the result can be out of time order or can overlap, as
// some cases need.
std::vector<BlockSpan> operator+(std::vector<BlockSpan> a, const std::vector<BlockSpan>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each silence becomes "from to;" with one decimal, so "" means none were told and two silences
// read "1.0 to 7.0;8.0 to 14.0;".
std::string Told(const std::vector<vnxhost::Silence>& silences) {
    std::string text;
    char line[64];
    for (const vnxhost::Silence& s : silences) {
        std::snprintf(line, sizeof line, "%.1f to %.1f;", s.from, s.to);
        text += line;
    }
    return text;
}

TEST(Silences, AreToldWhenLongerThanFiveSecondsAndTenPeriods) {
    struct Case {
        const char* what;
        std::vector<BlockSpan> blocks;
        double period;
        double runEnd;
        const char* told;
    };
    // A gap is told when it exceeds both five seconds and ten periods. With 1 s blocks ending at
    // 8, the next at 18 is a gap of exactly 10 periods and is not told, while 19 gives 11 and is.
    // With no blocks at all, the cases expect a told silence once the run reaches the smaller of
    // the period and five seconds: 1.0 for a 1 s period, 5.0 for a 60 s one.
    const Case cases[] = {
        {"delivered all through", Blocks(1, 0, 40), 1, 39.9, ""},
        {"stopped midway", Blocks(1, 0, 8), 1, 39.9, "8.0 to 39.9;"},
        {"ten periods of 1 s", Blocks(1, 0, 8) + Blocks(1, 18, 40), 1, 39.9, ""},
        {"eleven periods of 1 s", Blocks(1, 0, 8) + Blocks(1, 19, 40), 1, 39.9, "8.0 to 19.0;"},
        {"under five seconds of short periods", Blocks(0.1, 0, 2) + Blocks(0.1, 6.8, 10), 0.1, 9.95,
         ""},
        {"more than five seconds of short periods", Blocks(0.1, 0, 2) + Blocks(0.1, 7.2, 10), 0.1,
         9.95, "2.0 to 7.2;"},
        {"silent from the start", Blocks(0.5, 6, 10), 0.5, 9.9, "0.0 to 6.0;"},
        {"twice", Blocks(0.5, 0, 1) + Blocks(0.5, 7, 8), 0.5, 14, "1.0 to 7.0;8.0 to 14.0;"},
        // Blocks stamped with their due times, the late ones among the last.
        {"caught up late", Blocks(1, 20, 30) + Blocks(1, 0, 20), 1, 29.9, ""},
        {"one output of two went on", Blocks(1, 0, 3) + Blocks(1, 0, 30), 1, 29.9, ""},
        {"nothing in a run of a period", {}, 1, 1.0, "0.0 to 1.0;"},
        {"nothing in a run shorter than a period", {}, 1, 0.9, ""},
        {"nothing in five seconds of a longer period", {}, 60, 5.0, "0.0 to 5.0;"},
        {"nothing in a run shorter than five seconds and the period", {}, 60, 4.9, ""},
    };
    // SCOPED_TRACE names the failing case, since every case runs in this one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Told(vnxhost::Silences(c.blocks, c.period, c.runEnd)), c.told);
    }
}

} // namespace
