// Every order and timing the wire model allows, at the small scope
// (tests/explore/scenarios.h): each scenario's schedules all run, and none
// may break a check of tests/explore/oracle.h (a value on another request,
// a request past its bound in sends or time, a port held past the model's
// bound, an on-time module left unread, a rest against its rule). A
// violation prints the trace of the first schedule that showed it, with
// the arguments that replay it (scripts/explore.sh small --only NAME --path P).
#include "tests/explore/scenarios.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>

namespace explore {
// A scenario by its name in a test's report.
inline void PrintTo(const Scenario& sc, std::ostream* out) {
    *out << sc.name;
}
} // namespace explore

namespace {

class WireModel : public ::testing::TestWithParam<explore::Scenario> {};

TEST_P(WireModel, EveryScheduleKeepsEachLineToItsRequestAndThePortFree) {
    const explore::Scenario& sc = GetParam();
    explore::Explorer explorer;
    const explore::Stepping stepping;
    const explore::Findings found = explore::Explore(explorer, sc, stepping, 200000);
    EXPECT_TRUE(found.complete);
    EXPECT_FALSE(found.diverged) << "a replay went another way: a schedule is not reproducible";
    EXPECT_TRUE(found.kinds.empty()) << explore::Report(explorer, sc, stepping, found, 1);
    if (found.kinds.empty())
        std::printf("%s", explore::Report(explorer, sc, stepping, found, 0).c_str());
}

std::string nameOf(const ::testing::TestParamInfo<explore::Scenario>& info) {
    std::string name;
    bool up = true;
    for (char c : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        up = !std::isalnum(static_cast<unsigned char>(c));
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(SmallScope, WireModel, ::testing::ValuesIn(explore::Scenarios("small")),
                         nameOf);

} // namespace
