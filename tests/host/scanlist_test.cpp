/*
 * Exercises the module scan list through its free functions, with a fixture that names 66 modules
 * M0, M1, … and routes warnings into g_warnings. The list is shared state, so tear-down removes
 * every module and resets the list before the next test. The tests cover the 64-entry limit and
 * how removal shifts later entries down with their parameters, names and model numbers. They also
 * cover how each port keeps a turn of its own that Next moves round the list among that port's
 * modules, and that removal keeps that turn on the same module where it can.
 */
#include "framework/scanlist.h"
#include "host/hostapi.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Each warning is kept as "caption: text", in order, so a test can compare the whole sequence at
// once.
std::vector<std::string> g_warnings;
void RecordWarning(const char* caption, const char* text) {
    g_warnings.push_back(std::string(caption) + ": " + text);
}

class ScanListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Host.ShowWarning = RecordWarning;
        g_warnings.clear();
        for (size_t i = 0; i < modules.size(); ++i)
            std::snprintf(modules[i].name, sizeof modules[i].name, "M%zu", i);
    }
    void TearDown() override {
        for (auto& m : modules)
            ScanListRemove(&m);
        ScanListReset();
    }
    // Adds modules 0..n-1, started on COM1.
    void addFirst(int n) {
        for (int i = 0; i < n; ++i) {
            // Model number 2000 + i lets a test follow an entry after a shift; M2 keeps 2002 when
            // it moves to index 1.
            ASSERT_EQ(ScanListAdd(&modules[static_cast<size_t>(i)], params(i), 2000 + i), 1);
            ScanListSetPort(&modules[static_cast<size_t>(i)], 1);
        }
    }
    // Each module gets its own int cell taken as its parameter pointer; the tests only compare
    // these addresses.
    MeasureParams* params(int i) {
        return reinterpret_cast<MeasureParams*>(&paramBlocks[static_cast<size_t>(i)]);
    }
    // There are two more modules than the list's 64, so the refused 65th add has a module of its
    // own.
    std::array<ModuleRecord, 66> modules{};
    std::array<int, 66> paramBlocks{};
};

TEST_F(ScanListTest, HoldsSixtyFourAndRefusesTheNextWithAWarning) {
    addFirst(64);
    // The 65th add returns 0, leaves the count at 64 and raises exactly one warning.
    EXPECT_EQ(ScanListAdd(&modules[64], params(64), 1), 0);
    EXPECT_EQ(ScanListCount(), 64);
    EXPECT_EQ(g_warnings,
              std::vector<std::string>{"Error: Max. number of modules already reached!"});
}

TEST_F(ScanListTest, RemovingClosesTheGapWithAllFields) {
    addFirst(3);
    EXPECT_EQ(ScanListRemove(&modules[1]), 1);
    EXPECT_EQ(ScanListCount(), 2);
    EXPECT_EQ(ScanListParams(1), params(2));
    EXPECT_STREQ(ScanListModuleName(1), "M2");
    EXPECT_EQ(ScanListModelNumber(1), 2002);
    EXPECT_EQ(ScanListRemove(&modules[1]), 0) << "no longer listed";
    // An index past the count gives nullptr, and a negative index gives an empty name.
    EXPECT_EQ(ScanListParams(2), nullptr);
    EXPECT_STREQ(ScanListModuleName(-1), "");
}

TEST_F(ScanListTest, TurnGoesRoundAndWraps) {
    EXPECT_EQ(ScanListCurrent(1), nullptr) << "an empty list has no current module";
    addFirst(1);
    ScanListNext(1);
    EXPECT_EQ(ScanListCurrent(1), &modules[0]) << "one entry keeps the turn";
    ASSERT_EQ(ScanListAdd(&modules[1], params(1), 0), 1);
    ScanListSetPort(&modules[1], 1);
    ScanListNext(1);
    EXPECT_EQ(ScanListCurrent(1), &modules[1]);
    ScanListNext(1);
    EXPECT_EQ(ScanListCurrent(1), &modules[0]);
}

TEST_F(ScanListTest, RemovalKeepsTheTurnOnTheSameModule) {
    addFirst(4);
    // After two Next calls M2, at index 2, has the turn; removing M0 moves M2 to index 1, and the
    // turn must follow it.
    ScanListNext(1);
    ScanListNext(1); // M2's turn
    ASSERT_EQ(ScanListRemove(&modules[0]), 1);
    EXPECT_EQ(ScanListCurrent(1), &modules[2]) << "an earlier entry went";
    ASSERT_EQ(ScanListRemove(&modules[3]), 1);
    EXPECT_EQ(ScanListCurrent(1), &modules[2]) << "a later entry went";
    // With M1, M2 left, removing M2, which is both current and last, wraps the turn to M1.
    ASSERT_EQ(ScanListRemove(&modules[2]), 1);
    EXPECT_EQ(ScanListCurrent(1), &modules[1]) << "the turn wraps to the first entry";
}

// Each port has its turn: a module waiting on one port holds up none on another.
TEST_F(ScanListTest, EachPortHasATurnOfItsOwn) {
    addFirst(4);
    ScanListSetPort(&modules[1], 2);
    ScanListSetPort(&modules[3], 2);
    // Reset puts each port's turn on its first module: M0 on port 1, M1 on port 2.
    ScanListReset();
    EXPECT_EQ(ScanListCurrent(1), &modules[0]);
    EXPECT_EQ(ScanListCurrent(2), &modules[1]);
    EXPECT_EQ(ScanListCurrent(3), nullptr) << "no module on the port";
    ScanListNext(2);
    EXPECT_EQ(ScanListCurrent(2), &modules[3]);
    EXPECT_EQ(ScanListCurrent(1), &modules[0]) << "the other port's turn stays";
    ScanListNext(1);
    EXPECT_EQ(ScanListCurrent(1), &modules[2]);
    // From M3, Next on port 2 passes over M0 and M2, which are on port 1, and wraps to M1.
    ScanListNext(2);
    EXPECT_EQ(ScanListCurrent(2), &modules[1]) << "round the list, on the port's modules only";
    // Removing port 2's current module passes its turn to M3, and port 1 keeps M2.
    ScanListRemove(&modules[1]);
    EXPECT_EQ(ScanListCurrent(2), &modules[3]);
    EXPECT_EQ(ScanListCurrent(1), &modules[2]);
}

TEST_F(ScanListTest, AddingAListedModuleChangesNothing) {
    addFirst(2);
    // Adding a listed module again returns 1 but keeps its first parameters and the count, and one
    // removal unlists it.
    EXPECT_EQ(ScanListAdd(&modules[0], params(5), 9), 1);
    EXPECT_EQ(ScanListCount(), 2);
    EXPECT_EQ(ScanListParams(0), params(0));
    ASSERT_EQ(ScanListRemove(&modules[0]), 1);
    EXPECT_FALSE(ScanListContains(&modules[0]));
}

} // namespace
