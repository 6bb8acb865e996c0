// The 24K types' answers to the host's module messages, loaded in the
// stand-in host under the Brands that register them: the layouts they take,
// the names a new module gets, and the rows of their field tables.
#include "host/records.h"
#include "tests/families/family_fixture.h"

#include <cstring>

namespace {

class Messages24K : public FamilyTest {
  protected:
    static LRESULT Check(vnxhost::ModuleInstance* m, int inputs, int outputs) {
        ModuleRecord proposed{};
        proposed.inputCount = static_cast<WORD>(inputs);
        proposed.outputCount = static_cast<WORD>(outputs);
        return vnxhost::SendModuleMessage(m, MODMSG_CHECK_CHANNELS, 0,
                                          reinterpret_cast<LPARAM>(&proposed));
    }
    static std::string Name(vnxhost::ModuleInstance* m, int channel) {
        return Text(m, 4 + 24 * static_cast<size_t>(channel));
    }
};

// Output types take their lines as inputCount and input types as outputCount. One line is always
// accepted, and a bound n accepts n and refuses n + 1. I24034_O_MODULE has no bound of its own, so
// it must accept 9.
TEST_F(Messages24K, EachTypeTakesUpToItsLinesOnItsOwnSide) {
    struct Case {
        const char* library;
        const char* className;
        bool output; // the lines are worksheet inputs
        int most;    // 0: no upper bound below the record's 16
    } cases[] = {
        {"QarLink_24K", "I24013_I_MODULE", false, 16},
        {"QarLink_24K", "I24022_I_MODULE", false, 16},
        {"QarLink_24K", "I24067I_MODULE", false, 8},
        {"QarLink_24K", "I24096I_MODULE", false, 8},
        {"QarLink_24K", "I24089I_MODULE", false, 8},
        {"QarLink_24K", "I24045I_MODULE", false, 8},
        {"QarLink_24K", "I24028I_MODULE", false, 4},
        {"QarLink_24K", "I24089_O_MODULE", true, 8},
        {"QarLink_24K", "I24045_O_MODULE", true, 8},
        {"QarLink_24K", "I24081_O_MODULE", true, 8},
        {"QarLink_24K", "I24069_O_MODULE", true, 8},
        {"QarLink_24K", "I24043_O_MODULE", true, 8},
        {"QarLink_24K", "I24074_O_MODULE", true, 8},
        {"QarLink_24K", "I24039_O_MODULE", true, 8},
        {"QarLink_24K", "I24034_O_MODULE", true, 0},
        {"QarLink_24K", "I24028O_MODULE", true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        vnxhost::Reset();
        Load(c.library, "24K");
        vnxhost::ModuleInstance* m = Create(c.className, c.output ? 0 : 1);
        auto check = [&](int lines) { return c.output ? Check(m, lines, 0) : Check(m, 0, lines); };
        EXPECT_EQ(check(1), 1);
        if (c.most) {
            EXPECT_EQ(check(c.most), 1);
            EXPECT_EQ(check(c.most + 1), 0);
        } else {
            EXPECT_EQ(check(9), 1) << "no bound of its own";
        }
        EXPECT_EQ(Check(m, 1, 1), 0) << "one side only";
    }
}

// Types from several Brands' plugins are checked for their first and last channel names. The last
// channel's text at 488 plus 64 bytes per channel must be V, which is offset 1448 for 16 channels.
// Types with fewer than 16 channels must leave the next channel's name empty.
TEST_F(Messages24K, CreateNamesTheTypesChannels) {
    struct Case {
        const char* library;
        const char* className;
        int named;
        const char* first;
        const char* last;
    } cases[] = {
        {"QarLink_24K", "I24013_I_MODULE", 16, "DI 0", "DI 15"},
        {"XX05_24K", "O2613_MODULE", 16, "Vin 0", "Vin 15"},
        {"QarLink_24K", "I24067I_MODULE", 16, "DI 0", "DI 15"},
        {"XX05_24K", "O2667_MODULE", 16, "Vin 0", "Vin 15"},
        {"XX04_24K", "ZELDI8_MODULE", 16, "Vin 0", "Vin 15"},
        {"QarLink_24K", "I24089I_MODULE", 8, "DI 0", "DI 7"},
        {"XX01_24K", "1645I_MODULE", 8, "DI 0", "DI 7"},
        {"XX03_24K", "5628I_MODULE", 4, "DI 0", "DI 3"},
        {"QarLink_24K", "I24034_O_MODULE", 16, "DO 0", "DO 15"},
        {"QarLink_24K", "I24081_O_MODULE", 8, "DO 0", "DO 7"},
        {"Plain_24K", "KR2628O_MODULE", 16, "DO 0", "DO 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        vnxhost::Reset();
        Load(c.library, "24K");
        vnxhost::ModuleInstance* m = Create(c.className, 1);
        EXPECT_EQ(Name(m, 0), c.first);
        EXPECT_EQ(Name(m, c.named - 1), c.last);
        EXPECT_EQ(Text(m, 488 + 64 * static_cast<size_t>(c.named - 1)), "V");
        if (c.named < 16) {
            EXPECT_EQ(Name(m, c.named), "") << "beyond the named channels";
        }
    }
}

// Every QarLink class's field table is read up to the row whose fieldName is null. The I24089I and
// I24045I types have 27 rows, three more than the others; the first extra row is Watchdog_On and
// the third sits at offset 472.
TEST_F(Messages24K, OnlyTheInputHalvesWithAWatchdogNameItsFieldsAgain) {
    vnxhost::Plugin* plugin = Load("QarLink_24K", "24K");
    ASSERT_TRUE(plugin);
    for (const vnxhost::RegisteredClass& r : plugin->classes) {
        SCOPED_TRACE(r.className);
        vnxhost::ModuleInstance* m = Create(r.className, 1);
        auto* row = reinterpret_cast<const FieldDesc*>(
            vnxhost::SendModuleMessage(m, MODMSG_FIELD_TABLE, 0, 0));
        int rows = 0;
        while (row[rows].fieldName)
            ++rows;
        const bool again = r.className == "I24089I_MODULE" || r.className == "I24045I_MODULE";
        EXPECT_EQ(rows, again ? 27 : 24);
        if (again) {
            EXPECT_STREQ(row[24].fieldName, "Watchdog_On");
            EXPECT_EQ(row[26].offset, 472);
        }
    }
}

} // namespace
