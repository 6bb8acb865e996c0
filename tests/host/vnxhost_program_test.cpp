// The vnxhost program's command line: its help, and a bad command line's
// message and status 2; what create makes, and what run says of a module that
// went without delivering.
#include "tests/bus/sim_fixture.h"
#include "tests/families/host_program.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "vnxhost/actions.h"
#include "vnxhost/worksheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Each case runs the program with --host-dir on a fresh folder, with standard output and standard
// error both in out.txt. It checks the exit status and that a piece of text appears somewhere in
// what the program said.
TEST(VnxhostProgram, HelpExitsZeroAndABadCommandLineTwo) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-program");
    // A worksheet with one SHAPES_TAIL module named Partial, for the run cases to load.
    testsupport::WriteFile(folder / "sheet.vws", "module SHAPES_TAIL\n"
                                                 "  name \"Partial\"\n"
                                                 "  outputs 1\n"
                                                 "end\n");
    // unlimited gives neither --blocks nor --seconds. run adds --seconds 1 and a trailing space,
    // so each case appends its option straight after it.
    const std::string unlimited =
        "run " + std::string(SHAPES_PLUGIN) + " " + (folder / "sheet.vws").string();
    const std::string run = unlimited + " --seconds 1 ";
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    // The empty args string runs the program with nothing but --host-dir, which gives the usage
    // and status 2. Both create cases on new.vws are refused, which the check after the loop
    // relies on. The 300-nine --seconds value comes back cut to 40 nines and an ellipsis.
    const Case cases[] = {
        {"--help", 0, "[--action TIME:MODULE:ACTION[:ARGUMENT]]"},
        {"--help", 0, "in [Extend], as the host does at its start.\n"},
        {"", 2, "usage: vnxhost"},
        {run + "--csv", 2, "--csv wants a value"},
        {run + "--speed 2", 2, "unknown option --speed"},
        {run + "--bogus", 2, "unknown option --bogus"},
        {"run --help", 0, "usage: vnxhost [--host-dir DIR] run [PLUGIN...] WORKSHEET (--blocks N"},
        {run + "-h", 0, "usage: vnxhost [--host-dir DIR] run "},
        {"classes --help", 0, "usage: vnxhost [--host-dir DIR] classes [PLUGIN...]"},
        {run + "--blocks -1", 2, "--blocks -1: the count is a whole number of blocks from 1"},
        {run + "--blocks 2.5", 2, "--blocks 2.5: the count is a whole number"},
        {run + "--blocks 0", 2, "--blocks 0: the count is a whole number of blocks from 1 to"},
        {run + "--seconds x", 2, "--seconds x: the time is a number of seconds above 0"},
        {run + "--seconds 0", 2, "--seconds 0: the time is a number of seconds above 0"},
        {unlimited, 2, "give --blocks or --seconds"},
        {run + "--cycle-ms -2", 2, "--cycle-ms -2: the time is a number of ms, 0 or more"},
        {"create sheet.vws --bogus x", 2, "unknown option --bogus"},
        {"create " + std::string(SHAPES_PLUGIN) + " sheet.vws --module SHAPES_TAIL:x", 2,
         "--module SHAPES_TAIL:x: the channel count x is no whole number"},
        {"create " + std::string(SHAPES_PLUGIN) + " " + (folder / "new.vws").string(), 2,
         "give --module CLASS[:CHANNELS] for every module of the worksheet"},
        {"create " + std::string(SHAPES_PLUGIN) + " " + (folder / "new.vws").string() +
             " --module NO_SUCH_CLASS",
         2, "no plug-in registers the class NO_SUCH_CLASS"},
        {"resave sheet.vws --module x", 2, "unknown option --module"},
        {run + "--action 0.5:Partial", 2, "give TIME:MODULE:ACTION[:ARGUMENT]"},
        {run + "--action 0.5:Partial:13", 2, "Partial offers no action 13; it offers none"},
        {run + "--action 0.5:Partial:1:0x1FFFFFFFF", 2,
         "the argument 0x1FFFFFFFF is no number from 0 to 4294967295 (0xFFFFFFFF)"},
        {run + "--seconds " + std::string(300, '9') + "x", 2,
         "vnxhost: --seconds " + std::string(40, '9') + "...: the time is a number of seconds"},
        {"classes --bogus", 2, "unknown option --bogus"},
        {"command " + std::string(SHAPES_PLUGIN) + " menu", 2,
         "vnxhost command: menu is no menu command number"},
        {"command " + std::string(SHAPES_PLUGIN), 2, "give a plug-in and a menu command number"},
        {"command " + std::string(SHAPES_PLUGIN) + " 4991 click=ok", 2, "unknown step click=ok"},
        {"command " + std::string(SHAPES_PLUGIN) + " 12345", 2,
         "no plug-in has menu command 12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Standard output goes to out.txt, and 2>&1 then sends standard error to the same file, so
        // c.says may come on either stream.
        const std::string command = std::string(VNXHOST_PROGRAM) + " --host-dir " +
                                    folder.string() + " " + c.args + " >" +
                                    (folder / "out.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        // A program that ends abnormally, for example by a signal, fails the case here before its
        // status is read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string out = testsupport::ReadFile(folder / "out.txt");
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
    // None of the cases may leave new.vws behind, since both create cases that name it are
    // refused.
    EXPECT_FALSE(std::filesystem::exists(folder / "new.vws")) << "a refused create writes nothing";
    // --host-dir as the last word has no value. Only standard error goes to out.txt here, and the
    // program must exit 2 and say so.
    const std::string lonely =
        std::string(VNXHOST_PROGRAM) + " --host-dir 2>" + (folder / "out.txt").string();
    const int status = std::system(lonely.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_NE(testsupport::ReadFile(folder / "out.txt").find("--host-dir wants a value"),
              std::string::npos);
    std::filesystem::remove_all(folder);
}

// The text is split as TIME:MODULE:ACTION[:ARGUMENT]. The action stays text, whether named or
// numbered, and the argument is read in decimal or 0x hex and is 0 when left out.
TEST(VnxhostProgram, AnActionPressIsTimeModuleActionAndArgument) {
    struct Case {
        const char* text;
        bool parsed;
        double time;
        const char* module;
        const char* action;
        WPARAM argument;
    };
    // The refused texts are a negative time, a non-numeric time, an empty module, a negative
    // argument and a fifth field.
    const Case cases[] = {
        {"2.5:Alarms:13", true, 2.5, "Alarms", "13", 0},
        {"0:Lamps:KR2072_SET_DOUT:0x3", true, 0, "Lamps", "KR2072_SET_DOUT", 3},
        {"1:Lamps:15:2", true, 1, "Lamps", "15", 2},
        {"-1:Lamps:15", false, 0, "", "", 0},
        {"soon:Lamps:15", false, 0, "", "", 0},
        {"1::15", false, 0, "", "", 0},
        {"1:Lamps:15:-1", false, 0, "", "", 0},
        {"1:Lamps:15:2:3", false, 0, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vnxhost::ActionPress press;
        std::string error;
        ASSERT_EQ(vnxhost::ParseActionPress(c.text, press, &error), c.parsed);
        if (!c.parsed) {
            // rfind from position 0 is a starts-with test: every refusal's message begins with
            // "--action ", then the text given, then ": ".
            EXPECT_EQ(error.rfind(std::string("--action ") + c.text + ": ", 0), 0u) << error;
            continue;
        }
        EXPECT_EQ(press.time, c.time);
        EXPECT_EQ(press.module, c.module);
        EXPECT_EQ(press.action, c.action);
        EXPECT_EQ(press.argument, c.argument);
    }
}

// Every type a plug-in registers can be created from the command line (a port
// dialog its create opens takes its default choice), and the worksheet loads
// and saves again unchanged; neither step reports an internal error. The
// XX05 copy of the 5K plug-in offers kr2096.
TEST(VnxhostProgram, CreateMakesEveryRegisteredTypeAndResaveKeepsIt) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-create");
    // The program's exit status; what it said on standard error in `said`.
    std::string said;
    // Runs the program in the test folder with standard error in err.txt and stores that text in
    // said. It returns the exit status, or -1 when the program did not exit normally.
    auto run = [&](const std::string& args) {
        const int status =
            std::system((std::string(VNXHOST_PROGRAM) + " --host-dir " + folder.string() + " " +
                         args + " 2>" + (folder / "err.txt").string())
                            .c_str());
        said = testsupport::ReadFile(folder / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string sheet = (folder / "sheet.vws").string();
    const std::string again = (folder / "again.vws").string();
    // Each pair is the build the plug-in is copied from and the file name the copy gets; the last
    // entry is a second 5K build under another name.
    const std::pair<const char*, const char*> plugins[] = {{"5K", "QarLink_5K.so"},
                                                           {"3K", "QarLink_3K.so"},
                                                           {"24K", "QarLink_24K.so"},
                                                           {"5K", "XX05_5K.so"}};
    for (const auto& [build, name] : plugins) {
        SCOPED_TRACE(name);
        const std::string plugin = testsupport::CopyPlugin(build, folder / name);
        // classes writes the plug-in's types to classes.txt, one tab-separated line per type.
        ASSERT_EQ(run("classes " + plugin + " >" + (folder / "classes.txt").string()), 0);
        std::istringstream lines(testsupport::ReadFile(folder / "classes.txt"));
        std::string modules;
        // Each line is split at its first two tabs: the first field goes into command, the second
        // is the class name, and the rest of the line is ignored. Every class name becomes one
        // --module, so the worksheet gets one module of each type.
        for (std::string command, className, rest; std::getline(lines, command, '\t') &&
                                                   std::getline(lines, className, '\t') &&
                                                   std::getline(lines, rest);)
            modules += " --module " + className;

        EXPECT_EQ(run("create " + plugin + " " + sheet + modules), 0) << said;
        EXPECT_EQ(said.find("internal error"), std::string::npos) << said;
        // resave loads sheet and writes it to again.vws. The byte-for-byte match below shows that
        // a load and a save change nothing.
        EXPECT_EQ(run("resave " + plugin + " " + sheet + " --output " + again), 0) << said;
        EXPECT_EQ(said.find("internal error"), std::string::npos) << said;
        EXPECT_EQ(testsupport::ReadFile(again), testsupport::ReadFile(sheet));
    }
    std::filesystem::remove_all(folder);
}

// A channel count goes where the type's channels are: to the outputs of an
// input module, to the inputs of an output module, which the family then
// uses all of.
TEST(VnxhostProgram, CreatePutsTheChannelCountWhereTheModulesChannelsAre) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-create-count");
    const std::string plugin = testsupport::CopyPlugin("5K", folder / "QarLink_5K.so");
    const std::string sheet = (folder / "sheet.vws").string();
    // Three types with counts 3, 2 and 3: the input type takes its count as outputs, and the two
    // output types take theirs as inputs.
    const std::string command = std::string(VNXHOST_PROGRAM) + " --host-dir " + folder.string() +
                                " create " + plugin + " " + sheet +
                                " --module I5019-I_MODULE:3 --module I2061O_MODULE:2"
                                " --module I5094_O_MODULE:3 2>" +
                                (folder / "err.txt").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << testsupport::ReadFile(folder / "err.txt");
    vnxhost::worksheet::Worksheet written;
    std::string error;
    ASSERT_TRUE(vnxhost::worksheet::ReadFile(sheet, written, &error)) << error;
    struct Expected {
        const char* className;
        int inputs;
        int outputs;
    };
    const Expected expected[] = {
        {"I5019-I_MODULE", 0, 3}, {"I2061O_MODULE", 2, 0}, {"I5094_O_MODULE", 3, 0}};
    // The modules come back in the order of the --module options.
    ASSERT_EQ(written.modules.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const vnxhost::worksheet::Entry& e = written.modules[i];
        SCOPED_TRACE(e.className);
        EXPECT_EQ(e.className, expected[i].className);
        EXPECT_EQ(e.inputs, expected[i].inputs);
        EXPECT_EQ(e.outputs, expected[i].outputs);
    }
    const auto& fields = written.modules[2].fields;
    // Channel_Mask 7 is binary 111, bits 0 to 2, one bit for each of the three inputs of
    // I5094_O_MODULE.
    EXPECT_NE(std::find(fields.begin(), fields.end(),
                        std::pair<std::string, std::string>{"Channel_Mask", "7"}),
              fields.end())
        << "every input on a channel";
    std::filesystem::remove_all(folder);
}

// A new module names the channels its module has: kr2028 under QARL its
// three relays', no more.
TEST(VnxhostProgram, CreateNamesOnlyTheChannelsTheModuleHas) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-create-channels");
    const HostProgram host(folder);
    const std::string sheet = host.File("sheet.vws");
    ASSERT_EQ(host.Run("create", sheet + " --module 5028_MODULE"), 0)
        << testsupport::ReadFile(host.File("errors.txt"));
    vnxhost::worksheet::Worksheet written;
    std::string error;
    ASSERT_TRUE(vnxhost::worksheet::ReadFile(sheet, written, &error)) << error;
    ASSERT_EQ(written.modules.size(), 1u);
    std::vector<std::string> names;
    // Only Channel_Name[...] fields whose value is not an empty quoted text count. The module's
    // three names are expected, and none more.
    for (const auto& [field, value] : written.modules[0].fields)
        if (field.rfind("Channel_Name[", 0) == 0 && value != "\"\"")
            names.push_back(value);
    EXPECT_EQ(names, (std::vector<std::string>{"\"DO 0\"", "\"DO 1\"", "\"DO 2\""}));
    std::filesystem::remove_all(folder);
}

// A new module takes its type's default name, counted up at its end past the
// names of the worksheet's modules, as a worksheet host numbers them: the
// three worksheet modules of one kr2027 module are told apart, and the
// worksheet loads again.
TEST(VnxhostProgram, CreateNumbersTheModulesOfAType) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-create-names");
    const HostProgram host(folder);
    const std::string sheet = host.File("sheet.vws");
    // There are four modules. The three I5027_MODULE ones share the default name I5027-00 and are
    // numbered 00, 01 and 02 in worksheet order. 5028_MODULE keeps 5028-00, which does not take up
    // an I5027 number.
    ASSERT_EQ(host.Run("create", sheet + " --module I5027_MODULE --module 5028_MODULE"
                                         " --module I5027_MODULE --module I5027_MODULE"),
              0)
        << testsupport::ReadFile(host.File("errors.txt"));
    vnxhost::worksheet::Worksheet written;
    std::string error;
    ASSERT_TRUE(vnxhost::worksheet::ReadFile(sheet, written, &error)) << error;
    std::vector<std::string> names;
    for (const vnxhost::worksheet::Entry& e : written.modules)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"I5027-00", "5028-00", "I5027-01", "I5027-02"}));
    // Resave must succeed on the numbered worksheet, showing that it loads and saves again.
    EXPECT_EQ(host.Run("resave", sheet), 0) << testsupport::ReadFile(host.File("errors.txt"));
    std::filesystem::remove_all(folder);
}

// A channel count the type does not take is refused, with the counts it
// takes, and no worksheet is written: the type says which it takes when asked
// (kr2094i has seven lines), or makes its own count (kr2057, one channel).
TEST(VnxhostProgram, CreateRefusesAChannelCountTheTypeDoesNotTake) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-create-range");
    const HostProgram host(folder);
    const std::string sheet = host.File("sheet.vws");
    struct Case {
        const char* module;
        int status;
        const char* said;
    };
    // Cases with status 0 expect an empty text, which find always locates, so for them only the
    // status and the written worksheet are checked. I5057_MODULE makes its own count of one
    // channel, so 4 is refused with that count and 1 is taken.
    const Case cases[] = {
        {"I5019-I_MODULE:99", 2,
         "--module I5019-I_MODULE:99: the channel count 99 is out of range: I5019-I_MODULE "
         "takes 1 to 8 channels"},
        {"I5019-I_MODULE:0", 2, "the channel count 0 is out of range: I5019-I_MODULE takes 1 to 8"},
        {"I5019-I_MODULE:8", 0, ""},
        {"I5094I_MODULE:8", 2, "I5094I_MODULE takes 1 to 7 channels"},
        {"I5091_I_MODULE:2", 2, "I5091_I_MODULE takes 1 channel\n"},
        {"I2061O_MODULE:4", 0, ""},
        {"I2061O_MODULE:5", 2, "I2061O_MODULE takes 1 to 4 channels"},
        {"I5057_MODULE:4", 2,
         "the channel count 4 is out of range: I5057_MODULE made 1 channel of it"},
        {"I5057_MODULE:1", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Removing the sheet first makes the existence check below depend on this case's run
        // alone: the file must exist exactly when create exited 0.
        std::filesystem::remove(sheet);
        const int status = host.Run("create", sheet + " --module " + c.module);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string said = testsupport::ReadFile(host.File("errors.txt"));
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::filesystem::exists(sheet), c.status == 0);
    }
    std::filesystem::remove_all(folder);
}

// A new module's port comes from the settings file's port table. Without one
// create still writes the worksheet, and says which modules it left without a
// port and where to enter the ports.
TEST(VnxhostProgram, CreateSaysWhenThePortTableLeavesAModuleWithoutPort) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-create-port");
    // The host's settings file here has a port table that maps the module to port 1.
    const HostProgram host(folder); // a settings file with COM1
    const std::string sheet = host.File("sheet.vws");
    struct Case {
        const char* what;
        const char* port;
        const char* said;
    };
    // The first case runs with the host's settings file and expects port 1 and no message. It then
    // deletes XX02.ini, so the second case finds no port table and expects port 0 and the message;
    // create exits 0 in both.
    const Case cases[] = {
        {"a port table", "1", ""},
        {"no port table", "0",
         "vnxhost: no COM port to fill in for I5019-I-00 (Port_Number = 0): the port table "
         "([Com Ports]) of the drivers' settings file in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(host.Run("create", sheet + " --module I5019-I_MODULE:2"), 0);
        const std::string said = testsupport::ReadFile(host.File("errors.txt"));
        // Comparing the first c.said.size() characters of said tests that standard error starts
        // with the expected text; the empty text of the first case matches any output.
        EXPECT_EQ(said.substr(0, std::string(c.said).size()), c.said) << said;
        vnxhost::worksheet::Worksheet written;
        std::string error;
        ASSERT_TRUE(vnxhost::worksheet::ReadFile(sheet, written, &error)) << error;
        ASSERT_EQ(written.modules.size(), 1u);
        const auto& fields = written.modules[0].fields;
        EXPECT_NE(std::find(fields.begin(), fields.end(),
                            std::pair<std::string, std::string>{"Port_Number", c.port}),
                  fields.end());
        // Deleting the settings file here is what takes the port table away from the case that
        // follows.
        std::filesystem::remove(folder / "XX02.ini");
    }
    // errors.txt still holds the second run's message, which must contain the absolute, normalized
    // path of the test folder.
    EXPECT_NE(testsupport::ReadFile(host.File("errors.txt"))
                  .find(std::filesystem::absolute(folder).lexically_normal().string()),
              std::string::npos)
        << "the folder of the settings file";
    std::filesystem::remove_all(folder);
}

// A setting no module can hold, through the program against the simulator:
// the load names the line or the field with what it takes, the start the
// frame's text with the value and the range below it; a value the start
// raises, and an input wired to no module's output, are told. The exit
// status is 1 for each, 2 for a bad command line.
TEST(VnxhostProgram, ABadSettingIsNamedWithItsValueAndWhatIsAllowed) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-settings");
    const HostProgram host(folder); // COM1 at 9600 baud, 8N1
    bustest::SimFolder sims;
    // Port 1 carries three simulated modules: address 1 is a 5019, 7 a 5072 and 6 a 5061. They are
    // reached by the sheets' Oven, Alarm and Out modules.
    ASSERT_TRUE(sims.sim().AddPort(1));
    for (auto [address, model] : {std::pair{1, 5019}, std::pair{7, 5072}, std::pair{6, 5061}}) {
        modsim::SimModule module;
        module.address = address;
        module.model = model;
        sims.sim().AddModule(1, module);
    }
    // Started after all modules are added, and stopped only once every case has run.
    sims.sim().Start(); // the program is another process: the simulator keeps real time
    // voltage and alarm are unfinished module blocks, and each case appends its fields and the
    // closing end. alarm fixes address 7, while voltage leaves the address to the case.
    const std::string voltage = "module I5019-I_MODULE\n  name \"Oven\"\n  outputs 1\n";
    const std::string alarm = "module I5072_I_MODULE\n  name \"Alarm\"\n  outputs 1\n"
                              "  Module_Address = 7\n";
    const std::string notStarted = "vnxhost: the experiment did not start\n";
    const std::string notLoaded = "vnxhost: the worksheet was not loaded\n";
    const std::string refused = "[warning] Oven: The setting ";
    struct Case {
        std::string sheet;
        int status;
        std::string said; // all of standard error
        std::string options = "";
    };
    // Each case states all of standard error. A setting refused at the start ends with notStarted,
    // and a field or line fault found at load ends with notLoaded. The watchdog case expects only
    // the warning. The two duplicate-name cases differ in exit status: with the --action option
    // the second case is a bad command line and exits 2.
    const Case cases[] = {
        {voltage + "  Module_Address = 1\n  Stop_Bits = 3\nend\n", 1,
         refused + "Stop_Bits of this module is out of range.\nStop_Bits is 3, outside 1 to 2.\n" +
             notStarted},
        {voltage + "  Module_Address = 1\n  Parity = 5\nend\n", 1,
         refused +
             "Parity of this module is out of range.\nParity is 5: 0 none, 1 odd or 2 "
             "even.\n" +
             notStarted},
        {voltage + "  Module_Address = 300\nend\n", 1,
         refused +
             "Module_Address of this module is out of range.\nModule_Address is 300, "
             "outside 0 to 255.\n" +
             notStarted},
        {voltage + "  Module_Address = 1\n  Channel_Mask = 0\nend\n", 1,
         refused +
             "Channel_Mask of this module is out of range.\nChannel_Mask is 0x0000: it "
             "names none of the module's channels 1 to 8.\n" +
             notStarted},
        {voltage +
             "  Module_Address = 1\n  Use_Global_Settings = 0\n  Sample_Distance = 1e300\nend\n",
         1,
         // Said at load, and refused at the start.
         refused +
             "Sample_Distance of this module is out of range.\nSample_Distance is "
             "1e+300: seconds above 0, at most 86400 (a day).\n" +
             refused +
             "Sample_Distance of this module is out of range.\nSample_Distance is "
             "1e+300: seconds above 0, at most 86400 (a day).\n" +
             notStarted},
        {voltage + "  Module_Address = seven\nend\n", 1,
         "vnxhost: module Oven: field Module_Address: seven is not a whole number from "
         "-2147483648 to 2147483647 (int)\n" +
             notLoaded},
        {voltage + "  Channel_Name[0] = \"A channel name of 30 letters\"\nend\n", 1,
         "vnxhost: module Oven: field Channel_Name[0]: a text of 28 characters; the field takes "
         "a quoted text of at most 23 characters\n" +
             notLoaded},
        {alarm + "  Alarm_On = 5\nend\n", 1,
         "vnxhost: module Alarm: field Alarm_On: 5 is not 0 or 1 (BOOL)\n" + notLoaded},
        {std::string("module I5019-I_MODULE\n  name \"Oven\"\n  Vers\0ion = 1\nend\n", 55), 1,
         "vnxhost: " + host.File("sheet.vws") +
             ": line 3: binary content (the byte 0x00 at column 7): a worksheet is text\n" +
             notLoaded},
        {"module I5019-I_MODULE\n  name \"\"\nend\n", 1,
         "vnxhost: " + host.File("sheet.vws") +
             ": line 2: name: a quoted text of 1 to 12 characters, not 0\n" + notLoaded},
        {alarm + "  Watchdog_On = 1\n  Watchdog_Time = 1\nend\n", 1,
         "[warning] Alarm: Watchdog_Time is 1 s, below the 2 s a module holds: it is set to "
         "2 s.\n"},
        {voltage + "  Module_Address = 1\nend\nmodule I2061O_MODULE\n  name \"Out\"\n  inputs 1\n"
                   "  input 0 from \"Nobody\" 0\n  Module_Address = 6\nend\n",
         1, "vnxhost: Out: input 0 has no source Nobody output 0\n"},
        {alarm + "end\nmodule I5019-I_MODULE\n  name \"Alarm\"\n  outputs 1\n"
                 "  Module_Address = 1\nend\n",
         1,
         "vnxhost: modules 1 (I5072_I_MODULE) and 2 (I5019-I_MODULE) of the worksheet are both "
         "named \"Alarm\": their CSV columns have the same names, and --action cannot tell them "
         "apart\n"},
        {alarm + "end\nmodule I5019-I_MODULE\n  name \"Alarm\"\n  outputs 1\nend\n", 2,
         "vnxhost: modules 1 (I5072_I_MODULE) and 2 (I5019-I_MODULE) of the worksheet are both "
         "named \"Alarm\": their CSV columns have the same names, and --action cannot tell them "
         "apart\nvnxhost: --action at 0.5 s: the worksheet has 2 modules named Alarm (modules 1 "
         "and 2 of the worksheet); give each its own name\n",
         " --action 0.5:Alarm:13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        testsupport::WriteFile(host.File("sheet.vws"), c.sheet);
        // Each run asks for one block at 100 ms cycles, with the CSV sent to /dev/null; c.options
        // appends --action for the last case.
        const int status =
            host.Run("run", host.File("sheet.vws") + " --blocks 1 --cycle-ms 100 --csv /dev/null" +
                                c.options);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        // The whole of errors.txt must equal c.said, so any extra line fails the case.
        EXPECT_EQ(testsupport::ReadFile(host.File("errors.txt")), c.said);
    }
    sims.sim().Stop();
    std::filesystem::remove_all(folder);
}

// A module with outputs that delivered no block for too long is named, with
// from when to when, and the exit status is 1. M01 answers its start, then
// `reads` requests for its blocks and no more; a failed request pauses it for a
// minute, so that the run goes on in cycles instead of in time-outs. How many
// commands its start takes, the first run, in which it answers all, tells.
TEST(VnxhostProgram, RunNamesAModuleThatWentWithoutDeliveringFromWhenToWhen) {
    const std::filesystem::path folder = testsupport::MakeTestFolder("vnx-silences");
    const HostProgram host(folder);
    // A time-out well beyond a reply on a loaded machine, but no longer.
    testsupport::WriteFile(folder / "XX02.ini",
                           "[Com Ports]\nNumComPorts=1\nComPort#0=1,3,8,1,0,1\n"
                           "[Settings]\nBusyTimeOut=500\n");
    const std::string sheet = host.File("sheet.vws");
    // Two I5019 modules on the bus. M01 sits at address 1, and Error_Stop 0 with Error_Wait_Min 1
    // gives the pause after a failed request described above instead of an end to the run.
    testsupport::WriteFile(sheet, "module I5019-I_MODULE\n  name \"M00\"\n  outputs 1\nend\n"
                                  "module I5019-I_MODULE\n  name \"M01\"\n  outputs 1\n"
                                  "  Module_Address = 1\n  Error_Stop = 0\n"
                                  "  Error_Wait_Min = 1\nend\n");
    struct Case {
        const char* what;
        // Only the first case's -1 skips the fault injection; the other values are added to
        // startCommands.
        int reads; // M01 answers so many block requests, then none (-1: all)
        const char* seconds;
        int status;
        const char* said;
    };
    // The first case must let M01 answer everything, because that run measures startCommands,
    // which the later cases need.
    const Case cases[] = {
        {"delivered all through", -1, "12", 0, ""},
        {"stopped answering midway", 8, "40", 1,
         "vnxhost: M01 delivered no samples from 8.0 s to 39.9 s\n"},
        {"never answered in a short run", 0, "2", 1,
         "vnxhost: M01 delivered no samples in 1.9 s\n"},
    };
    int startCommands = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh simulator for each case, so every later run starts with the same command
        // sequence that the first run counted.
        bustest::SimFolder sims; // fresh modules: each run's start is the same
        ASSERT_TRUE(sims.sim().AddPort(1));
        for (int address : {0, 1}) {
            modsim::SimModule module;
            module.address = address;
            module.model = 5019;
            sims.sim().AddModule(1, module);
        }
        // M01 answers its first startCommands + reads commands without a fault and then falls
        // silent. With 8 reads it goes quiet after its start and eight block requests.
        if (c.reads >= 0) {
            ASSERT_GE(startCommands, 0) << "a run in which M01 answers all comes first";
            sims.sim().InjectFault(1, 1, modsim::Fault::None, startCommands + c.reads);
            sims.sim().InjectFault(1, 1, modsim::Fault::Silent, -1);
        }
        sims.sim().Start(); // the program is another process: the simulator keeps real time
        const int status =
            host.Run("run", sheet + " --seconds " + c.seconds + " --cycle-ms 100 --csv /dev/null");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(testsupport::ReadFile(host.File("errors.txt")), c.said);
        // Only the first run counts; startCommands stays fixed after it.
        if (startCommands >= 0)
            continue;
        startCommands = 0;
        // Counts lines that carry 01 at characters 1 and 2, before the first line beginning with
        // #01. That line is taken as M01's first block request and ends the count without being
        // counted.
        for (const modsim::ReceivedLine& line : sims.sim().Lines()) {
            if (line.text.rfind("#01", 0) == 0)
                break;
            startCommands += line.text.compare(1, 2, "01") == 0;
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
