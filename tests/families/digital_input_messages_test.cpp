// The digital input types' answers to the host's module messages, loaded
// in the stand-in host under the Brands that register them.
#include "host/records.h"
#include "tests/families/family_fixture.h"

#include <cstring>

namespace {

class DigitalInputMessages : public FamilyTest {
  protected:
    // Builds a proposed record with just the input and output counts set and passes its address;
    // the tests read 1 as accepted and 0 as refused.
    static LRESULT Check(vnxhost::ModuleInstance* m, int inputs, int outputs) {
        ModuleRecord proposed{};
        proposed.inputCount = static_cast<WORD>(inputs);
        proposed.outputCount = static_cast<WORD>(outputs);
        return vnxhost::SendModuleMessage(m, MODMSG_CHECK_CHANNELS, 0,
                                          reinterpret_cast<LPARAM>(&proposed));
    }
    // Reads the channel's name at byte offset 4 + 24 × channel of the module's settings, so
    // channel 2's name starts at 52.
    static std::string Name(vnxhost::ModuleInstance* m, int channel) {
        return Text(m, 4 + 24 * static_cast<size_t>(channel));
    }
    // Units sit at 488 + 64 × channel, so channel 1's unit starts at 552.
    static std::string Unit(vnxhost::ModuleInstance* m, int channel) {
        return Text(m, 488 + 64 * static_cast<size_t>(channel));
    }
};

TEST_F(DigitalInputMessages, EachTypeTakesUpToItsLinesAsOutputs) {
    struct Case {
        const char* library;
        const char* className;
        // A type with 0 here refuses every layout, even a single output.
        int most; // outputs accepted; 0: no layout at all
    } cases[] = {
        {"QarLink_5K", "I5094I_MODULE", 7},   {"QarLink_5K", "I5045I_MODULE", 7},
        {"QarLink_5K", "I5058I_MODULE", 4},   {"QarLink_5K", "I5038R_MODULE", 7},
        {"QarLink_5K", "5049-I-00", 14},      {"QarLink_5K", "I5067I_MODULE", 8},
        {"QarLink_5K", "I5022_I_MODULE", 16}, {"QarLink_5K", "I5052I_MODULE", 4},
        {"QarLink_5K", "I5069I_MODULE", 4},   {"QarLink_5K", "I5028I_MODULE", 8},
        {"Plain_5K", "KR2089_MODULE", 15},    {"Plain_5K", "KR2061I_MODULE", 7},
        {"XX01_5K", "1061I_MODULE", 0},       {"XX06_5K", "3061I_MODULE", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        vnxhost::Reset();
        Load(c.library);
        vnxhost::ModuleInstance* m = Create(c.className);
        // One output is accepted exactly when the type has any layout at all.
        EXPECT_EQ(Check(m, 0, 1), c.most > 0);
        if (c.most > 0) {
            EXPECT_EQ(Check(m, 0, c.most), 1);
        }
        // For a type with most 0 this asks for one output again, which must be refused as well;
        // for KR2089 with 15, 16 outputs are refused.
        EXPECT_EQ(Check(m, 0, c.most + 1), 0);
        // Any worksheet input is refused, since these types only produce outputs.
        EXPECT_EQ(Check(m, 1, 1), 0) << "no inputs";
        EXPECT_EQ(Check(m, 0, 0), 0);
    }
}

TEST_F(DigitalInputMessages, CreateNamesTheTypesChannelsAndLeavesTheOthers) {
    struct Case {
        const char* library;
        const char* className;
        int named;
        const char* first;
        const char* last;
    } cases[] = {
        {"QarLink_5K", "I5094I_MODULE", 8, "DI 0", "DI 7"},
        {"QarLink_5K", "I5058I_MODULE", 4, "DI 0", "DI 3"},
        {"QarLink_5K", "5049-I-00", 14, "DI 0", "DI 13"},
        {"QarLink_5K", "I5038R_MODULE", 8, "DO Read 0", "DO Read 7"},
        {"QarLink_5K", "I5067I_MODULE", 16, "DI 0", "DI 15"},
        {"Plain_5K", "KR2067_MODULE", 16, "Vin 0", "Vin 15"},
        {"XX03_5K", "5022_I_MODULE", 16, "Vin 0", "Vin 15"},
        {"QarLink_5K", "I5022_I_MODULE", 16, "DI 0", "DI 15"},
        {"Plain_5K", "KR2089_MODULE", 16, "Vin 0", "Vin 15"},
        {"Plain_5K", "KR2061I_MODULE", 8, "DI 0", "DI 7"},
        {"QarLink_5K", "I5052I_MODULE", 4, "DI 0", "DI 3"},
        {"QarLink_5K", "I5028I_MODULE", 8, "DI 0", "DI 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        vnxhost::Reset();
        Load(c.library);
        // Created with two outputs; the names and units checked come from create and do not depend
        // on that count.
        vnxhost::ModuleInstance* m = Create(c.className, 2);
        EXPECT_EQ(Name(m, 0), c.first);
        EXPECT_EQ(Name(m, c.named - 1), c.last);
        EXPECT_EQ(Unit(m, c.named - 1), "V");
        // With 16 named channels there is no channel beyond them to check, so the empty-name check
        // is skipped.
        if (c.named < 16) {
            EXPECT_EQ(Name(m, c.named), "") << "beyond the named channels";
        }
        // The word at offset 392 is expected to read 0x03 for every type, whatever its count of
        // named channels.
        EXPECT_EQ(At<WORD>(m, 392), 0x03);
    }
}

TEST_F(DigitalInputMessages, LoadChecksTheVersionWhereTheTypeDoes) {
    struct Case {
        const char* className;
        LRESULT loaded;
    } cases[] = {{"I5094I_MODULE", 0},
                 {"I5038R_MODULE", 0},
                 {"I5067I_MODULE", 0},
                 {"I5058I_MODULE", 1},
                 {"5049-I-00", 1}};
    // Loads the fixture's default library once; all of the classes below are registered by it.
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        vnxhost::ClearRecords();
        // An all-zero 1576-byte record makes the version 0 and the sample distance 0; only byte
        // 392 is set, to 0x01.
        std::vector<BYTE> settings(1576, 0); // Version 0
        settings[392] = 0x01;
        LRESULT loaded = -1;
        vnxhost::LoadModule(c.className, settings, &loaded);
        // 0 is a refused load, 1 a load that stands.
        EXPECT_EQ(loaded, c.loaded);
        // A refused version is said; a load that stands says that the
        // record's sample distance, 0 as all of it, is none a run can use.
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        // rfind with position 0 only matches at the start, so this checks that the warning text
        // begins with the expected prefix.
        EXPECT_EQ(vnxhost::Warnings()[0].text.rfind(
                      c.loaded ? "The setting Sample_Distance" : "Old module format", 0),
                  0u)
            << vnxhost::Warnings()[0].text;
    }
}

TEST_F(DigitalInputMessages, AnImportTakesUnitsOrCopyFlagsAsTheTypeDoes) {
    struct Case {
        const char* className;
        const char* unit0;
        BOOL flag0;
    } cases[] = {
        {"I5022_I_MODULE", "V", 1}, // names and flags, the units stay the create default
        {"I5067I_MODULE", "V", 1},
        {"5049-I-00", "mA", 0}, // names and units
    };
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        NamesTransfer names{};
        names.valid = 1;
        // Names, units and copy flags are all offered, so the case shows which of them each type
        // actually takes.
        names.namesPresent = names.unitsPresent = names.flagsPresent = 1;
        std::strcpy(names.names[0], "Door");
        std::strcpy(names.units[0], "mA");
        names.copyFlags[0] = 1;
        ModuleRecord carrier{};
        // The transfer travels through the carrier record's settings pointer, and the carrier's
        // address is passed as the message parameter.
        carrier.settings = &names;
        vnxhost::ModuleInstance* m = Create(c.className, 1);
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_IMPORT_NAMES, 0,
                                             reinterpret_cast<LPARAM>(&carrier)),
                  1);
        EXPECT_EQ(Name(m, 0), "Door");
        EXPECT_EQ(Unit(m, 0), c.unit0);
        // The BOOL at offset 1512 is channel 0's copy flag; 5049-I-00 takes the unit but leaves
        // that flag at 0.
        EXPECT_EQ(At<BOOL>(m, 1512), c.flag0);
    }
}

TEST_F(DigitalInputMessages, TheWatchdogFieldsStandTwiceWhereTheModuleHasOne) {
    struct Case {
        const char* className;
        int rows;
    } cases[] = {{"I5094I_MODULE", 27}, {"I5038R_MODULE", 27}, {"I5058I_MODULE", 27},
                 {"I5067I_MODULE", 24}, {"I5052I_MODULE", 24}, {"5049-I-00", 24}};
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        vnxhost::ModuleInstance* m = Create(c.className);
        // The field table's address comes back as the message's result and is cast back to an
        // array of field descriptions.
        const auto* table =
            reinterpret_cast<const FieldDesc*>(vnxhost::SendModuleMessage(m, MODMSG_FIELD_TABLE));
        ASSERT_TRUE(table);
        int rows = 0;
        // The count relies on the table ending with a row whose field name is null.
        while (table[rows].fieldName)
            ++rows;
        EXPECT_EQ(rows, c.rows);
        // A 27-row table ends on the watchdog fields, and a 24-row table ends on the
        // copy-channel-name row instead.
        EXPECT_STREQ(table[rows - 1].fieldName,
                     rows == 27 ? "Watchdog_Value" : "Copy_Channel_Name[0..15]");
    }
}

} // namespace
