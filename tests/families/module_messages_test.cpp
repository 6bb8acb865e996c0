// The frame's answers to the host's module messages, for the four families.
#include "bus/com_port.h"
#include "host/measure_params.h"
#include "tests/families/family_fixture.h"
#include "tests/support/test_paths.h"
#include "vnxhost/worksheet.h"

#include <cstring>
#include <fstream>
#include <map>

namespace {

// Byte offsets of each family's fields in an instance's settings, as the tests below read them
// with At and Text: the output mask WORD, the port block, the MeasureParams and the first of
// sixteen 64-byte unit fields, whose sixteenth is at unit + 15 * 64.
struct Layout {
    const char* className; // under the QARL Brand
    size_t mask, port, measure, unit, copy;
    // Expected at settings offset 392 right after a create, and in each of the sixteen int32
    // entries that follow it for I5007.
    int familyDefault; // Range / TC_Type / every TC_Type[i]
    // Expected in the sixteenth unit field after a create.
    const char* unit0;
};

// The two I5054 classes share one layout and default; I5007's fields lie further into the settings
// than those of the other three.
const Layout kFamilies[] = {
    {"I5019-I_MODULE", 396, 400, 432, 488, 1512, 8, "V"},
    {"I5054_I_MODULE", 396, 400, 432, 488, 1512, 14,
     "\xB0"
     "C"},
    {"I5054P_I_MODULE", 396, 400, 432, 488, 1512, 14,
     "\xB0"
     "C"},
    {"I5007_I_MODULE", 456, 460, 496, 552, 1576, 0, "mV"},
};

class ModuleMessages : public FamilyTest {
  protected:
    void SetUp() override {
        FamilyTest::SetUp();
        // Loaded after the fixture's own set-up, so each test in this suite can create instances
        // of the four classes at once.
        Load();
    }
};

TEST_F(ModuleMessages, CreateGivesTheFamilyDefaults) {
    for (const Layout& f : kFamilies) {
        SCOPED_TRACE(f.className);
        // Three outputs, so the mask's three low bits are set (0x7) and output channel 2 carries
        // 3.
        vnxhost::ModuleInstance* m = Create(f.className, 3);
        EXPECT_EQ(At<int32_t>(m, 0), 1) << "Version";
        EXPECT_EQ(At<WORD>(m, f.mask), 0x7) << "one bit per output";
        EXPECT_EQ(At<int32_t>(m, 388), 0) << "the QARL Brand's lowest address";
        EXPECT_EQ(At<int32_t>(m, 392), f.familyDefault);
        // Channel names are 24-byte fields from offset 4, numbered from 0: the field at index 5
        // reads "Vin 5".
        EXPECT_EQ(Text(m, 4 + 5 * 24), "Vin 5");
        EXPECT_EQ(Text(m, f.unit + 15 * 64), f.unit0);
        EXPECT_EQ(int{m->record.outputChannel[2]}, 3);
        auto& params = At<MeasureParams>(m, f.measure);
        // Only the first instance of a family takes these defaults, so the check relies on each
        // pass creating the first instance of its class.
        EXPECT_EQ(params.Time_Seconds, 1) << "the first module gets the defaults";
        EXPECT_EQ(params.Sample_Distance, 1.0);
    }
    // 392 + 15 * 4 is the sixteenth int32 entry, which also holds I5007's default 0.
    EXPECT_EQ(At<int32_t>(Create("I5007_I_MODULE"), 392 + 15 * 4), 0) << "all 16 types";
    EXPECT_EQ(int{Create("I5019-I_MODULE")->record.outputCount}, 1) << "no channels given: one";
}

TEST_F(ModuleMessages, ChannelLayoutsOfOneToEightOutputsWithoutInputs) {
    vnxhost::ModuleInstance* m = Create("I5019-I_MODULE");
    struct Case {
        int inputs, outputs;
        LRESULT accepted;
    } cases[] = {{0, 1, 1}, {0, 8, 1}, {0, 0, 0}, {0, 9, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        ModuleRecord proposed{};
        proposed.inputCount = c.inputs;
        proposed.outputCount = c.outputs;
        // The proposal travels as a pointer in lParam, and the return value is the verdict.
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_CHECK_CHANNELS, 0,
                                             reinterpret_cast<LPARAM>(&proposed)),
                  c.accepted)
            << c.inputs << " inputs, " << c.outputs << " outputs";
    }
}

TEST_F(ModuleMessages, OutputsCarryTheChannelsOfTheSetBits) {
    vnxhost::ModuleInstance* m = Create("I5007_I_MODULE", 2);
    // 0x000A sets bits 1 and 3, so of the two outputs the first is named after channel 1 and the
    // second after channel 3.
    At<WORD>(m, 456) = 0x000A; // channels 1 and 3
    vnxhost::SendModuleMessage(m, MODMSG_OUTPUT_NAMES);
    EXPECT_EQ(vnxhost::ChannelName(m->record.outputConnector[0]), "Vin 1");
    EXPECT_EQ(vnxhost::ChannelName(m->record.outputConnector[1]), "Vin 3");
    // Naming does not end the message: it is passed on to the default handler as well.
    EXPECT_EQ(vnxhost::DefaultActions().back().message, MODMSG_OUTPUT_NAMES) << "then the default";
}

TEST_F(ModuleMessages, UnitsAndTimeBasesOnlyForWhatTheModuleHas) {
    vnxhost::ModuleInstance* m = Create("I5019-I_MODULE", 2);
    // The answer is a pointer into the instance's own settings at the sixteenth unit field; index
    // 16 lies past the last field and gives 0.
    auto unit = vnxhost::SendModuleMessage(m, MODMSG_UNIT, 15);
    EXPECT_EQ(reinterpret_cast<const char*>(unit),
              reinterpret_cast<char*>(m->settings.data() + 488 + 15 * 64));
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_UNIT, 16), 0);

    auto& params = At<MeasureParams>(m, 432);
    params.Sample_Distance = 2.5;
    // With local settings the connector takes Sample_Distance from the MeasureParams and a block
    // size of 1.
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_TIMEBASE, 1), 1);
    EXPECT_EQ(m->connectors[1].sampleDistance, 2.5);
    EXPECT_EQ(m->connectors[1].blockSize, 1);
    vnxhost::SetGlobalTimeBase(100, 10);
    // With Use_Global_Settings the global base is used instead: SetGlobalTimeBase(100, 10) gives a
    // distance of 0.1 and blocks of 10.
    params.Use_Global_Settings = 1;
    vnxhost::SendModuleMessage(m, MODMSG_TIMEBASE, 0);
    EXPECT_DOUBLE_EQ(m->connectors[0].sampleDistance, 0.1);
    EXPECT_EQ(m->connectors[0].blockSize, 10);

    // 77 marks the connector, so the checks below show a refused time base leaves it untouched,
    // both for output 2 of two and for index 1000.
    m->connectors[2].blockSize = 77;
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_TIMEBASE, 2), 0) << "output 2 does not exist";
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_TIMEBASE, 1000), 0);
    EXPECT_EQ(m->connectors[2].blockSize, 77);
}

TEST_F(ModuleMessages, NamesGoOutAndComeBackWithTheCreationDefaults) {
    vnxhost::ModuleInstance* a = Create("I5054_I_MODULE", 2);
    std::strcpy(reinterpret_cast<char*>(a->settings.data() + 4), "Oven");
    std::strcpy(reinterpret_cast<char*>(a->settings.data() + 488), "K");
    NamesTransfer names;
    // 0x5A fill marks every byte the export leaves unwritten.
    std::memset(&names, 0x5A, sizeof names);
    ModuleRecord carrier{};
    // The transfer block reaches the module through the carrier record's settings pointer.
    carrier.settings = &names;
    auto lParam = reinterpret_cast<LPARAM>(&carrier);
    EXPECT_EQ(vnxhost::SendModuleMessage(a, MODMSG_EXPORT_NAMES, 0, lParam), 1);
    EXPECT_EQ(names.valid, 1);
    EXPECT_EQ(names.flagsPresent, 0);
    EXPECT_EQ(names.copyFlags[0], 0x5A5A5A5A) << "an input family leaves the flags alone";

    // The last unit is filled without an end mark, so the import must cut it to the 63 characters
    // that fit with one.
    std::memset(names.units[15], 'u', sizeof names.units[15]); // no end mark
    vnxhost::ModuleInstance* b = Create("I5054_I_MODULE", 2);
    // Type and namesFlag are altered first, to show the import resets the one to the creation
    // default 14 and clears the other.
    At<int32_t>(b, 392) = 3;
    b->record.namesFlag = 7;
    EXPECT_EQ(vnxhost::SendModuleMessage(b, MODMSG_IMPORT_NAMES, 0, lParam), 1);
    EXPECT_EQ(Text(b, 4), "Oven");
    EXPECT_EQ(Text(b, 488), "K");
    EXPECT_EQ(Text(b, 488 + 15 * 64), std::string(63, 'u')) << "cut to the field";
    EXPECT_EQ(At<int32_t>(b, 392), 14) << "the import starts from the creation defaults";
    EXPECT_EQ(int{b->record.namesFlag}, 0);

    vnxhost::DeleteModule(b);
    vnxhost::DeleteModule(a);
    // Had the import entered b a second time, its stale entry would still take turns.
    vnxhost::ModuleInstance* c = Create("I5054_I_MODULE");
    // With both instances deleted none is left, so this create counts as the first and gets the
    // defaults again.
    EXPECT_EQ(At<MeasureParams>(c, 432).Time_Seconds, 1) << "an empty list gives the defaults";
}

TEST_F(ModuleMessages, OldFormatIsRefusedAtLoad) {
    // All zeros, so the Version int32 at offset 0 is 0, the old format the load refuses.
    std::vector<BYTE> settings(1576, 0);
    LRESULT loaded = 1;
    vnxhost::LoadModule("I5019-I_MODULE", settings, &loaded);
    EXPECT_EQ(loaded, 0);
    ASSERT_FALSE(vnxhost::Warnings().empty());
    EXPECT_EQ(vnxhost::Warnings().back().text, "Old module format (not supported)");
}

TEST_F(ModuleMessages, GlobalStringNoticeFollowsTheErrorReaction) {
    vnxhost::ModuleInstance* m = Create("I5019-I_MODULE");
    auto& params = At<MeasureParams>(m, 432);
    params.Error_Stop = 0;
    params.Error_Set_Var = 1;
    params.Error_Var_Nr = 5;
    // The lParam comes back as the notice's param; with Error_Stop 0 and Error_Set_Var set, the
    // notice names string 5 and the wait-mode text.
    vnxhost::SendModuleMessage(m, MODMSG_NOTIFY_GLOBALS, 0, 99);
    params.Error_Stop = 1;
    // With Error_Stop 1 the notice carries string number 0, word24 1 and the text "---" instead.
    vnxhost::SendModuleMessage(m, MODMSG_NOTIFY_GLOBALS, 0, 98);
    const auto& notices = vnxhost::GlobalVarNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(int{notices[0].param}, 99);
    EXPECT_EQ(int{notices[0].stringNumber}, 5);
    EXPECT_STREQ(notices[0].text, "Set global string if in wait mode");
    EXPECT_EQ(int{notices[1].stringNumber}, 0);
    EXPECT_EQ(int{notices[1].word24}, 1);
    EXPECT_STREQ(notices[1].text, "---");
}

TEST_F(ModuleMessages, UnhandledCodesGoToTheDefault) {
    vnxhost::ModuleInstance* m = Create("I5019-I_MODULE");
    // Arbitrary codes, among them the lowest and highest WORD values; each ends at the default
    // handler, recorded last.
    for (UINT code : {0u, 203u, 65535u, 152u}) {
        vnxhost::SendModuleMessage(m, code, 1, 2);
        EXPECT_EQ(vnxhost::DefaultActions().back().message, code);
    }
    // The action messages answer themselves: the query with 0, execute and 121 with 1.
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_ACTION_QUERY), 0);
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_ACTION_EXECUTE), 1);
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_ACTION_121), 1);
}

} // namespace

namespace {

// No set-up of its own, so a test can write the port settings file before it loads the family.
class PortMessages : public FamilyTest {};

TEST_F(PortMessages, LoadEntersThePortAndRefreshTakesItBack) {
    {
        std::ofstream ini(folder / "XX02.ini");
        // One table entry: COM3, whose last value, 2, is the RS232_Buffer the COM3 refresh below
        // expects.
        ini << "[Com Ports]\nNumComPorts=1\nComPort#0=3,4,8,1,0,2\n";
    }
    Load();
    vnxhost::ModuleInstance* a = Create("I5019-I_MODULE");
    std::vector<BYTE> settings = a->settings;
    ComPortConfig nine{9, 5, 7, 2, 2, 12, {}};
    // A COM9 block is written at the port offset, and loading b from these settings enters COM9
    // into the table.
    std::memcpy(settings.data() + 400, &nine, sizeof nine);
    LRESULT loaded = 0;
    vnxhost::ModuleInstance* b = vnxhost::LoadModule("I5019-I_MODULE", settings, &loaded);
    ASSERT_EQ(loaded, 1);

    // Pointing a at COM9 with other values: the refresh replaces them with the table's record,
    // Baud_Rate 5.
    At<ComPortConfig>(a, 400) = ComPortConfig{9, 0, 8, 1, 0, 1, {}};
    EXPECT_EQ(vnxhost::SendModuleMessage(a, MODMSG_REFRESH), 1);
    EXPECT_EQ(At<ComPortConfig>(a, 400).Baud_Rate, 5)
        << "the loaded worksheet's COM9 joined the table";
    At<ComPortConfig>(b, 400) = ComPortConfig{3, 0, 8, 1, 0, 1, {}};
    vnxhost::SendModuleMessage(b, MODMSG_REFRESH);
    EXPECT_EQ(At<ComPortConfig>(b, 400).RS232_Buffer, 2) << "COM3 from the settings file";
    // COM4 has no record, so the block keeps the values written here, Baud_Rate 0 included.
    At<ComPortConfig>(b, 400) = ComPortConfig{4, 0, 8, 1, 0, 1, {}};
    vnxhost::SendModuleMessage(b, MODMSG_REFRESH);
    EXPECT_EQ(At<ComPortConfig>(b, 400).Port_Number, 4) << "no record: the block stays";
    EXPECT_EQ(At<ComPortConfig>(b, 400).Baud_Rate, 0);
}

// The shipped demo in a host folder without a port table: "Follower" (COM1)
// and "Doors" and "Lamps" (COM2) name only their Port_Number, after a module
// with the port's fields. Theirs take the port's settings; none puts zeros
// into the table, where the port would be opened with Data_Bits 0.
TEST_F(PortMessages, AModuleWithoutPortFieldsTakesThoseOfItsPort) {
    Load();
    vnxhost::worksheet::Worksheet sheet;
    std::vector<vnxhost::ModuleInstance*> loaded;
    std::string error;
    ASSERT_TRUE(
        vnxhost::worksheet::ReadFile(std::string(VNX_SOURCE_DIR) + "/demo/demo.vws", sheet, &error))
        << error;
    ASSERT_TRUE(vnxhost::worksheet::Instantiate(sheet, loaded, &error)) << error;
    ASSERT_EQ(loaded.size(), 6u);
    for (vnxhost::ModuleInstance* m : loaded) {
        const vnxhost::worksheet::Entry entry = vnxhost::worksheet::EntryOf(*m);
        SCOPED_TRACE(entry.name);
        // Collected in a map, so a field absent from the entry reads as an empty string and fails
        // the comparisons below.
        std::map<std::string, std::string> port;
        for (const auto& [field, value] : entry.fields)
            port.emplace(field, value);
        EXPECT_EQ(port["Baud_Rate"], "3");
        EXPECT_EQ(port["Data_Bits"], "8");
        EXPECT_EQ(port["Stop_Bits"], "1");
        EXPECT_EQ(port["RS232_Buffer"], "1");
        // What the table holds for its port comes back with a refresh.
        vnxhost::SendModuleMessage(m, MODMSG_REFRESH);
        // The refresh leaves every field as loaded, so what load entered and what the table
        // returns agree.
        EXPECT_EQ(vnxhost::worksheet::EntryOf(*m).fields, entry.fields);
    }
}

// A module without port fields loaded before the module that brings its
// port's record (COM3, which the settings file lacks) has no record at load;
// resave gives it the one the port holds once the worksheet is loaded.
TEST_F(PortMessages, AModuleLoadedBeforeItsPortsRecordTakesItForResave) {
    Load();
    vnxhost::worksheet::Worksheet sheet;
    std::string error;
    // "Before" names only its Port_Number and comes first; "Giver", second, brings COM3's record.
    ASSERT_TRUE(vnxhost::worksheet::Parse(
        "module I5019-I_MODULE\n name \"Before\"\n outputs 1\n Port_Number = 3\nend\n"
        "module I5019-I_MODULE\n name \"Giver\"\n outputs 1\n Port_Number = 3\n"
        " Baud_Rate = 1\n Data_Bits = 7\n Stop_Bits = 2\n Parity = 2\n RS232_Buffer = 3\nend\n",
        sheet, &error))
        << error;
    std::vector<vnxhost::ModuleInstance*> loaded;
    ASSERT_TRUE(vnxhost::worksheet::Instantiate(sheet, loaded, &error)) << error;
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(At<ComPortConfig>(loaded[0], 400).Data_Bits, 0) << "no record yet at its load";
    // Run after the whole worksheet is instantiated, so the earlier module can take the record the
    // later one entered.
    vnxhost::worksheet::TakePortRecords(sheet, loaded);
    const ComPortConfig taken = At<ComPortConfig>(loaded[0], 400);
    EXPECT_EQ(taken.Baud_Rate, 1);
    EXPECT_EQ(taken.Data_Bits, 7);
    EXPECT_EQ(taken.Stop_Bits, 2);
    EXPECT_EQ(taken.Parity, 2);
    EXPECT_EQ(taken.RS232_Buffer, 3);
}

} // namespace
