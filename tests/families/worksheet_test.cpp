// Worksheet files of the stand-in host: the text format, the settings through
// the field tables, and the round trip create -> resave -> run of the program.
#include "tests/bus/sim_fixture.h"
#include "tests/families/family_fixture.h"
#include "tests/families/host_program.h"
#include "tests/support/test_paths.h"
#include "vnxhost/worksheet.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace ws = vnxhost::worksheet;

namespace {

// Each case parses its text into a fresh worksheet and must fail. The error only has to begin with
// the listed words: rfind(c.error, 0) is 0 just when error starts with c.error, and npos
// otherwise. So "expected \"input I" also matches the longer form message that the out-of-range
// input 16 brings.
TEST(WorksheetText, RefusesWhatItCannotRead) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"module A\n name \"x\"\n", "line 2: module A lacks its \"end\""},
        {"name \"x\"\n", "line 1: expected \"module CLASS\""},
        {"module A\n outputs 17\nend\n", "line 2: outputs: a count of 0 to 16"},
        {"module A\n name \"ThirteenChars\"\nend\n",
         "line 2: name: a quoted text of 1 to 12 characters, not 13"},
        {"module A\n name \"\"\nend\n", "line 2: name: a quoted text of 1 to 12 characters, not 0"},
        {"module A\n comment unquoted\nend\n", "line 2: comment: a quoted text"},
        {"module A\n input 0 from B\nend\n", "line 2: expected \"input I from MODULE OUTPUT\""},
        {"module A\n input 16 from B 0\nend\n", "line 2: expected \"input I"},
        {"module A\n what\nend\n", "line 2: unknown line"},
        {"module A\n input channels 2 x\nend\n", "line 2: input channels: whole numbers"},
        {"module A\n inputs 1\n input channels 2 3\nend\n",
         "line 4: input channels: 2 numbers for 1 inputs"},
    };
    for (const auto& c : cases) {
        ws::Worksheet sheet;
        std::string error;
        EXPECT_FALSE(ws::Parse(c.text, sheet, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // A line with control bytes is named with its number, before its fields
    // are read wrong.
    const struct {
        std::string text;
        const char* error;
    } binary[] = {
        {std::string("module A\n name \"Oven\"\n Vers\0ion = 1\nend\n", 40),
         "line 3: binary content (the byte 0x00 at column 6): a worksheet is text"},
        {"module A\n\x1b[0m\nend\n",
         "line 2: binary content (the byte 0x1B at column 1): a worksheet is text"},
        {"\x7f"
         "ELF\x01\x01\n",
         "line 1: binary content (the byte 0x7F at column 1)"},
    };
    // Control bytes must be named by line and column before any field of that line is read.
    for (const auto& c : binary) {
        ws::Worksheet sheet;
        std::string error;
        EXPECT_FALSE(ws::Parse(c.text, sheet, &error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Format and then Parse must give back what went in, even when the texts hold quotes, a tab and a
// byte above 0x7F, which Format has to write in a form Parse undoes.
TEST(WorksheetText, WritesWhatItReads) {
    ws::Worksheet sheet;
    ws::Entry e;
    e.className = "KR2019_MODULE";
    e.name = "Oven \"1\"";
    e.comment = "tab\there\xB0";
    e.inputs = 1;
    e.outputs = 2;
    e.inputChannels = {17}; // a family may number an input beyond its channels
    e.connections = {{0, "Source A", 3}};
    // Field values are kept as raw text, with their own quotes and backslash escapes, and must
    // come back with no change.
    e.fields = {{"Version", "1"}, {"Channel_Name[0]", "\"Vin\\n0\""}};
    // Two equal entries check that the first module's "end" closes it and the second starts
    // cleanly; only the second is compared.
    sheet.modules = {e, e};
    ws::Worksheet again;
    std::string error;
    // ASSERT rather than EXPECT, so that modules[1] is never read after a failed parse.
    ASSERT_TRUE(ws::Parse(ws::Format(sheet), again, &error)) << error;
    ASSERT_EQ(again.modules.size(), 2u);
    const ws::Entry& r = again.modules[1];
    EXPECT_EQ(r.name, e.name);
    EXPECT_EQ(r.comment, e.comment);
    EXPECT_EQ(r.outputs, 2);
    EXPECT_EQ(r.inputChannels, e.inputChannels);
    ASSERT_EQ(r.connections.size(), 1u);
    EXPECT_EQ(r.connections[0].source, "Source A");
    EXPECT_EQ(r.connections[0].output, 3);
    EXPECT_EQ(r.fields, e.fields);
}

TEST(WorksheetFields, ValuesMustFitTheirFields) {
    // Each row gives a name, a type and a byte offset, and a null row ends the table. The offsets
    // are packed: Name[0..15] is 16 texts of 24 bytes from 8, which ends at 392 where D starts; D
    // ends at 400 where Spare starts; Spare, 4 WORDs, ends at 408 where Flag starts.
    const FieldDesc table[] = {{"A", "int", 0, 0},
                               {"Mask", "WORD", 4, 0},
                               {"Name[0..15]", "string[24]", 8, 0},
                               {"D", "double", 392, 0},
                               {"Spare", "WORD[0..3]", 400, 0},
                               {"Flag", "BOOL", 408, 0},
                               {nullptr, nullptr, 0, 0}};
    // said stays null where only fit or no fit matters; otherwise the whole error text must match.
    struct Case {
        const char* field;
        const char* value;
        bool fits;
        // Among the cases: only decimal digits are read for WORD, so "0x10" and "-1" are refused.
        // A string[24] takes at most 23 characters, and "but 24 characters are not" is in fact 25.
        // The range [0..15] refuses Name[16] and the bare Name. "2.5e-3" is read, and "nan" is
        // refused as not finite.
        const char* said = nullptr; // the whole message, where it matters
    } cases[] = {
        {"A", "-2147483648", true},
        {"A", "2147483648", false,
         "field A: 2147483648 is not a whole number from -2147483648 to 2147483647 (int)"},
        {"A", "seven", false,
         "field A: seven is not a whole number from -2147483648 to 2147483647 (int)"},
        {"Flag", "1", true},
        {"Flag", "5", false, "field Flag: 5 is not 0 or 1 (BOOL)"},
        {"Flag", "-1", false},
        {"Mask", "65535", true},
        {"Mask", "65536", false, "field Mask: 65536 is not a whole number from 0 to 65535 (WORD)"},
        {"Mask", "-1", false},
        {"Mask", "0x10", false},
        {"Name[15]", "\"23 characters are fine\"", true},
        {"Name[15]", "\"but 24 characters are not\"", false,
         "field Name[15]: a text of 25 characters; the field takes a quoted text of at most 23 "
         "characters"},
        {"Name[15]", "unquoted", false,
         "field Name[15]: unquoted is not a quoted text of at most 23 characters"},
        {"Name[16]", "\"x\"", false},
        {"Name", "\"x\"", false},
        {"D", "2.5e-3", true},
        {"D", "nan", false, "field D: nan is not a finite number (double)"},
        {"Spare[3]", "7", true},
        {"Spare[4]", "7", false},
        {"B", "1", false},
    };
    for (const auto& c : cases) {
        // A fresh zeroed record for each case, 412 bytes: 4 bytes past Flag's offset of 408.
        std::vector<BYTE> settings(412, 0);
        std::string error;
        // SettingsFrom writes each named value into settings at its row's offset and reports
        // whether all of them fit.
        EXPECT_EQ(ws::SettingsFrom(table, {{c.field, c.value}}, settings, &error), c.fits)
            << c.field << " = " << c.value << ": " << error;
        if (c.said) {
            EXPECT_EQ(error, c.said);
        }
    }
    // A double at 404 needs bytes 404 to 411, but the record holds only 408. The table itself is
    // refused even with no values given, and a null error pointer is allowed.
    const FieldDesc outside[] = {{"Far", "double", 404, 0}, {nullptr, nullptr, 0, 0}};
    std::vector<BYTE> settings(408, 0);
    EXPECT_FALSE(ws::SettingsFrom(outside, {}, settings, nullptr)) << "a row past the record";
}

// The family fixture supplies Load, Create, At and the test folder.
class WorksheetPlugin : public FamilyTest {};

// Non-default values are written into raw settings bytes, and the modules go through EntryOf,
// Format, Parse and Instantiate. The new instances must match byte for byte, so every field, not
// just the named ones, has to pass through the family's field table.
TEST_F(WorksheetPlugin, EveryFieldComesBackThroughTheFieldTable) {
    Load();
    std::vector<vnxhost::ModuleInstance*> created = {Create("I5019-I_MODULE", 3),
                                                     Create("I5007_I_MODULE", 2)};
    At<double>(created[0], 440) = 0.125;
    // An int32 at 392 + 4 * 15 = 452, the sixteenth of a run of 4-byte values from 392.
    At<int32_t>(created[1], 392 + 4 * 15) = 20;
    // The literal is split after "\xB0" because a hex escape takes every hex digit that follows,
    // and "C" is one.
    std::strcpy(reinterpret_cast<char*>(created[1]->settings.data() + 552), "\xB0"
                                                                            "C \"hot\"");
    ws::Worksheet sheet;
    for (auto* m : created)
        sheet.modules.push_back(ws::EntryOf(*m));
    // 76 fields for the first family. The runs of 16, 10, 6 and 4 suggest that EntryOf writes
    // arrays one element per field, as the Name[15] style of the table test does.
    EXPECT_EQ(sheet.modules[0].fields.size(), 1u + 16 + 1 + 1 + 1 + 6 + 4 + 10 + 4 + 16 + 16);

    ws::Worksheet parsed;
    std::string error;
    ASSERT_TRUE(ws::Parse(ws::Format(sheet), parsed, &error)) << error;
    std::vector<vnxhost::ModuleInstance*> loaded;
    ASSERT_TRUE(ws::Instantiate(parsed, loaded, &error)) << error;
    ASSERT_EQ(loaded.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded[i]->settings, created[i]->settings);
        EXPECT_EQ(int{loaded[i]->record.outputCount}, int{created[i]->record.outputCount});
        EXPECT_STREQ(loaded[i]->record.name, created[i]->record.name);
    }
    EXPECT_EQ(int{loaded[1]->record.outputChannel[1]}, 2) << "MODMSG_LOADED numbered the outputs";

    // An int field refuses a fraction, so setting Range to "8.5" in the parsed entry must make the
    // whole Instantiate fail and name that field.
    for (auto& [name, value] : parsed.modules[0].fields)
        if (name == "Range")
            value = "8.5";
    // Instantiate starts again from an empty list, so the result does not rest on the two earlier
    // instances.
    loaded.clear();
    EXPECT_FALSE(ws::Instantiate(parsed, loaded, &error));
    EXPECT_NE(
        error.find("field Range: 8.5 is not a whole number from -2147483648 to 2147483647 (int)"),
        std::string::npos)
        << error;
}

// A file that names only the output count and the address must give the same settings as a module
// newly created with the same count, once its address is set. So every field the file leaves out
// keeps the family's default.
TEST_F(WorksheetPlugin, AFieldTheFileDoesNotNameTakesTheFamilysDefault) {
    Load();
    ws::Worksheet sheet;
    std::string error;
    ASSERT_TRUE(
        ws::Parse("module I5019-I_MODULE\n outputs 2\n Module_Address = 3\nend\n", sheet, &error));
    std::vector<vnxhost::ModuleInstance*> loaded;
    ASSERT_TRUE(ws::Instantiate(sheet, loaded, &error)) << error;
    vnxhost::ModuleInstance* created = Create("I5019-I_MODULE", 2);
    // Module_Address is the int32 at offset 388.
    At<int32_t>(created, 388) = 3;
    EXPECT_EQ(loaded[0]->settings, created->settings);
    // The offset 440 that the first round-trip test set to 0.125 holds Sample_Distance, whose
    // default is 1.0.
    EXPECT_EQ(At<double>(loaded[0], 440), 1.0) << "Sample_Distance";
}

// The program: create, resave and run against simulated modules.
TEST_F(WorksheetPlugin, TheProgramCreatesResavesAndRunsAWorksheet) {
    // The simulated module answers at address 0 with constant inputs, so the CSV rows below can be
    // compared as exact text.
    bustest::SimFolder sims;
    ASSERT_TRUE(sims.sim().AddPort(1));
    modsim::SimModule voltage;
    voltage.address = 0;
    voltage.model = 5019;
    voltage.analog[0] = modsim::ValueSource::Constant(2.5);
    voltage.analog[1] = modsim::ValueSource::Constant(-1.25);
    sims.sim().AddModule(1, voltage);
    sims.sim().Start(); // the program is another process: the simulator keeps real time
    {
        // One port, COM1. The record's fields after the port number are the baud code, data bits,
        // stop bits and parity, as the port tests below read back.
        std::ofstream ini(folder / "XX02.ini");
        ini << "[Com Ports]\nNumComPorts=1\nComPort#0=1,3,8,1,0,1\nMonitorOn=1\n";
    }
    std::filesystem::copy_file(std::string(VNX_PLUGIN_DIR) + "/QarLink_5K.so",
                               folder / "QarLink_5K.so");
    // The trailing space lets each subcommand be appended directly.
    const std::string host = std::string(VNXHOST_PROGRAM) + " --host-dir " + folder.string() + " ";
    const std::string plugin = (folder / "QarLink_5K.so").string();
    const std::string sheet = (folder / "sheet.vws").string();
    const std::string csv = (folder / "samples.csv").string();
    const std::string log = (folder / "monitor.txt").string();
    // create writes a worksheet with one I5019-I_MODULE of 2 outputs; resave reads it and writes
    // it back over itself; run then reads it. std::system gives 0 only for a zero exit.
    ASSERT_EQ(std::system(
                  (host + "create " + plugin + " " + sheet + " --module I5019-I_MODULE:2").c_str()),
              0);
    ASSERT_EQ(std::system((host + "resave " + plugin + " " + sheet).c_str()), 0);
    ASSERT_EQ(std::system((host + "run " + plugin + " " + sheet +
                           " --blocks 3 --cycle-ms 50 --csv " + csv + " --monitor " + log)
                              .c_str()),
              0);
    std::ifstream in(csv);
    std::stringstream text;
    text << in.rdbuf();
    // The cut ends at the first newline at or after index 60. The header takes 39 bytes and each
    // row 19 bytes, so row 2 ends at index 57 and the newline found is row 3's, at 76. The
    // compared text is exactly the header and two rows, whatever follows.
    EXPECT_EQ(text.str().substr(0, text.str().find('\n', 60) + 1),
              "time,I5019-I-00.Vin 0,I5019-I-00.Vin 1\n"
              "0.000000,2.5,-1.25\n"
              "1.000000,2.5,-1.25\n");
    // The RS-232 monitor's log, as its File button saves it.
    std::ifstream monitor(log);
    std::stringstream lines;
    lines << monitor.rdbuf();
    // The monitor's lines end in CR LF, and the search needs both bytes.
    EXPECT_NE(lines.str().find("\t  Experiment started\r\n"), std::string::npos) << lines.str();
    EXPECT_NE(lines.str().find("\t+ #000\r\n"), std::string::npos) << lines.str();
    sims.sim().Stop();
}

// A module that names no port fields takes its own port's record of the
// settings file, not the one of the port a new module is created on (COM1):
// resave writes that record, and the run opens its port with it.
TEST_F(WorksheetPlugin, AModuleWithoutPortFieldsTakesItsOwnPortsRecord) {
    bustest::SimFolder sims;
    ASSERT_TRUE(sims.sim().AddPort(1));
    ASSERT_TRUE(sims.sim().AddPort(2));
    // One module on each port, at different addresses: address 1 on COM1 and address 3 on COM2.
    for (auto [com, address] : {std::pair{1, 1}, std::pair{2, 3}}) {
        modsim::SimModule voltage;
        voltage.address = address;
        voltage.model = 5019;
        voltage.analog[0] = modsim::ValueSource::Constant(1.5);
        sims.sim().AddModule(com, voltage);
    }
    sims.sim().Start();
    const HostProgram host(folder);
    // The two port records differ in every field. COM2's record (2,2,7,2,1) is told apart from
    // COM1's (1,3,8,1,0) in what resave writes and in how the run opens the line.
    testsupport::WriteFile(
        folder / "XX02.ini",
        "[Com Ports]\nNumComPorts=2\nComPort#0=1,3,8,1,0,1\nComPort#1=2,2,7,2,1,1\n");
    const std::string sheet = host.File("sheet.vws");
    const std::string resaved = host.File("resaved.vws");
    // Oven sits on port 2 and comes first, Bath on port 1, and neither names baud, data bits, stop
    // bits or parity.
    testsupport::WriteFile(sheet, "module I5019-I_MODULE\n name \"Oven\"\n outputs 1\n"
                                  " Module_Address = 3\n Port_Number = 2\nend\n"
                                  "module I5019-I_MODULE\n name \"Bath\"\n outputs 1\n"
                                  " Module_Address = 1\n Port_Number = 1\nend\n");
    ASSERT_EQ(host.Run("resave", sheet + " --output " + resaved), 0);
    ws::Worksheet written;
    std::string error;
    ASSERT_TRUE(ws::ReadFile(resaved, written, &error)) << error;
    ASSERT_EQ(written.modules.size(), 2u);
    // portOf collects the four port fields in the entry's own order, so the expected strings check
    // that order too.
    const auto portOf = [](const ws::Entry& e) {
        std::string port;
        for (const auto& [name, value] : e.fields)
            if (name == "Baud_Rate" || name == "Data_Bits" || name == "Stop_Bits" ||
                name == "Parity")
                port += name + "=" + value + " ";
        return port;
    };
    // Oven takes COM2's record: 2,7,2,1 become Baud_Rate, Data_Bits, Stop_Bits and Parity.
    EXPECT_EQ(portOf(written.modules[0]), "Baud_Rate=2 Data_Bits=7 Stop_Bits=2 Parity=1 ");
    EXPECT_EQ(portOf(written.modules[1]), "Baud_Rate=3 Data_Bits=8 Stop_Bits=1 Parity=0 ");
    // A pseudo-terminal here keeps 8 data bits and no parity whatever it is
    // set to: the rate and the stop bits show the record the port took.
    EXPECT_EQ(host.Run("run", sheet + " --blocks 2 --cycle-ms 50 --csv /dev/null"), 0);
    // The line settings the simulator saw on each port. Baud code 2 opened COM2 at 4800 and code 3
    // opened COM1 at 9600.
    const std::optional<modsim::LineSettings> com2 = sims.sim().LineOf(2);
    const std::optional<modsim::LineSettings> com1 = sims.sim().LineOf(1);
    ASSERT_TRUE(com1 && com2);
    EXPECT_EQ(com2->baud, 4800u);
    EXPECT_EQ(com2->stopBits, 2);
    EXPECT_EQ(com1->baud, 9600u);
    EXPECT_EQ(com1->stopBits, 1);
    sims.sim().Stop();
}

// A module that names some of its port fields takes the others from its own
// port's record, whichever row of the table holds it (here the only one);
// where no row does, it takes none, and the start names its port missing.
TEST_F(WorksheetPlugin, AModuleNamingSomePortFieldsTakesTheOthersFromItsOwnPort) {
    const HostProgram host(folder);
    // Only COM2 has a record, so a module on port 3 finds none.
    testsupport::WriteFile(folder / "XX02.ini",
                           "[Com Ports]\nNumComPorts=1\nComPort#0=2,2,7,2,1,1\n");
    // The sheet for a port names Baud_Rate = 1 and leaves the other three port fields out.
    const auto sheetOn = [&](int port) {
        const std::string sheet = host.File("sheet" + std::to_string(port) + ".vws");
        testsupport::WriteFile(sheet, "module I5019-I_MODULE\n name \"Oven\"\n outputs 1\n"
                                      " Module_Address = 3\n Port_Number = " +
                                          std::to_string(port) + "\n Baud_Rate = 1\nend\n");
        return sheet;
    };
    const std::string resaved = host.File("resaved.vws");
    ASSERT_EQ(host.Run("resave", sheetOn(2) + " --output " + resaved), 0);
    ws::Worksheet written;
    std::string error;
    ASSERT_TRUE(ws::ReadFile(resaved, written, &error)) << error;
    ASSERT_EQ(written.modules.size(), 1u);
    // A map, so the fields can be looked up by name. operator[] gives an empty text for a field
    // that is missing, which would shorten the "721" compared below.
    std::map<std::string, std::string> fields(written.modules[0].fields.begin(),
                                              written.modules[0].fields.end());
    EXPECT_EQ(fields["Baud_Rate"], "1") << "its own";
    // Data bits 7, stop bits 2 and parity 1 come from COM2's record (2,2,7,2,1), while the named
    // Baud_Rate stays 1.
    EXPECT_EQ(fields["Data_Bits"] + fields["Stop_Bits"] + fields["Parity"], "721") << "COM2's";

    // std::system gives the raw wait status, and an exit code of 1 sits in bits 8 to 15, so 1 << 8
    // = 256.
    EXPECT_EQ(host.Run("run", sheetOn(3) + " --blocks 1 --csv /dev/null"), 256);
    const std::string said = testsupport::ReadFile(host.File("errors.txt"));
    EXPECT_NE(said.find("Port COM3 is not configured."), std::string::npos) << said;
    // Without a record the module takes no port fields at all, so the start must fail on the
    // missing port, not on a zero data-bit count.
    EXPECT_EQ(said.find("Data_Bits is 0"), std::string::npos) << said;
}

// The library's texts are Windows-1252 (start_test sees the library's own
// bytes); the program shows them in UTF-8, the "\xB7" before "Connected ?"
// as U+00B7.
TEST_F(WorksheetPlugin, TheProgramShowsTheLibrarysTextsInUtf8) {
    bustest::SimFolder sims;
    ASSERT_TRUE(sims.sim().AddPort(1)); // no module answers on it
    sims.sim().Start();
    {
        // No MonitorOn line here, and no module on the port, so the run's start fails.
        std::ofstream ini(folder / "XX02.ini");
        ini << "[Com Ports]\nNumComPorts=1\nComPort#0=1,3,8,1,0,1\n";
    }
    std::filesystem::copy_file(std::string(VNX_PLUGIN_DIR) + "/QarLink_5K.so",
                               folder / "QarLink_5K.so");
    const std::string host = std::string(VNXHOST_PROGRAM) + " --host-dir " + folder.string() + " ";
    const std::string plugin = (folder / "QarLink_5K.so").string();
    const std::string sheet = (folder / "sheet.vws").string();
    const std::string said = (folder / "said.txt").string();
    ASSERT_EQ(std::system(
                  (host + "create " + plugin + " " + sheet + " --module I5094I_MODULE:1").c_str()),
              0);
    // The program's standard error goes to said.txt, where the library's message is looked for.
    const int status = std::system(
        (host + "run " + plugin + " " + sheet + " --blocks 1 --csv /dev/null 2>" + said).c_str());
    // WIFEXITED and WEXITSTATUS take std::system's wait status apart: the program has to end
    // normally with code 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::ifstream in(said);
    std::stringstream text;
    text << in.rdbuf();
    // "\xC2\xB7" is the UTF-8 encoding of U+00B7. Each of the two items must start with it.
    EXPECT_NE(
        text.str().find("Module does not reply!\n\xC2\xB7 Connected ?\n\xC2\xB7 Switched on ?"),
        std::string::npos)
        << text.str();
    // No line may start with the lone byte 0xB7, which is how the text appears before it is shown
    // in UTF-8.
    EXPECT_EQ(text.str().find("\n\xB7"), std::string::npos) << "a raw byte of the library";
    sims.sim().Stop();
}

} // namespace
