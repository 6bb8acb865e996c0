// Experiment start of the four families against simulated modules: the exact
// command lines, the model and no-answer matrix, and settings from a
// worksheet that are refused before they reach the bus.
#include "tests/families/analog_bus_fixture.h"

#include <cmath>
#include <functional>

namespace {

using Lines = std::vector<std::string>;

// One row of the start matrix. It holds the family and brand, the simulated module's model, its
// configuration reply, whether it answers only with checksums, an optional edit and the exact
// lines the bus must carry, in order.
struct StartCase {
    const char* what;
    BrandCode brand;
    const FamilyEntry* family;
    int model;
    const char* config; // the module's "$AA2" reply after "!AA"
    bool checksum;
    // Runs inside sim().Edit, so the host module and the simulated module change together before
    // the lines are cleared. An empty function keeps the defaults of both.
    std::function<void(HostModule&, modsim::SimModule&)> setUp;
    // Compared whole against sentTexts(), so a missing, extra or reordered command fails the case.
    Lines lines;
};

class Start : public AnalogBusTest {};

// A % configuration line is expected only where the host's range or type differs from the module's
// reply. The extra $015 line after $016 appears only where the simulated enable mask was changed.
// The set field shows in hex inside the command: 11 becomes 0B, 22 becomes 16 and 24 becomes 18.
TEST_F(Start, ConfiguresOnlyWhereTheModuleDiffers) {
    const StartCase cases[] = {
        {"kr2019 as configured",
         BRAND_QARL,
         &kKr2019,
         5019,
         "080600",
         false,
         {},
         {"$012", "$01M", "$012", "$016"}},
        {"kr2019 other range, mask 0F",
         BRAND_QARL,
         &kKr2019,
         2019,
         "0A0600",
         false,
         [](HostModule& m, modsim::SimModule& s) {
             m.Field() = 11;
             s.channelEnable = 0x0F;
         },
         {"$012", "$01M", "$012", "%01010B0600", "$016", "$015FF"}},
        {"kr2019 with checksums at 38400 baud",
         BRAND_QARL,
         &kKr2019,
         2019,
         "090840",
         true,
         [](HostModule& m, modsim::SimModule&) { m.Port().Baud_Rate = 5; },
         // the plain probe goes unanswered twice: the module wants checksums
         {"$012", "$012", "$012B7", "$01MD2", "$012B7", "%01010808401B", "$016BB"}},
        {"kr2054, Brand default: type C",
         BRAND_DEFAULT,
         &kKr2054,
         2054,
         "0E0600",
         false,
         [](HostModule& m, modsim::SimModule&) { m.Field() = 22; },
         {"$012", "$01M", "$012", "%0101160600"}},
        {"kr2054 millivolt range as configured",
         BRAND_XX03,
         &kKr2054,
         1054,
         "030600",
         false,
         [](HostModule& m, modsim::SimModule&) { m.Field() = 3; },
         {"$012", "$01M", "$012"}},
        {"kr2054p type M",
         BRAND_QARL,
         &kKr2054p,
         5054,
         "0E0600",
         false,
         [](HostModule& m, modsim::SimModule&) { m.Field() = 24; },
         {"$012", "$01M", "$012", "%0101180600"}},
        {"kr2007 channels 0 and 2",
         BRAND_QARL,
         &kKr2007,
         5007,
         "",
         false,
         [](HostModule& m, modsim::SimModule& s) {
             m.Mask() = 0x05;
             m.Field(0) = 4; // -1..1 V, which the module also reports as 0x0A
             m.Field(2) = 7; // -10..10 V, module code 0x08
             s.channelType[0] = 0x0A;
             s.channelType[2] = 0x07;
         },
         {"$012", "$01M", "$018C0", "$018C2", "$017C2R08"}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = c.brand;
        // kr2007 gets two outputs because its case's mask 0x05 names two channels. A mask whose
        // channel count differs from the outputs is refused, as the worksheet test shows with 0x03
        // and one output.
        HostModule& m = Module(*c.family, c.family == &kKr2007 ? 2 : 8);
        // Each case gets a fresh simulated module at address 1, with the case's model,
        // configuration reply and checksum mode.
        modsim::SimModule* s = Simulated(1, c.model, c.config, c.checksum);
        if (c.setUp)
            sim().Edit([&] { c.setUp(m, *s); });
        // Cleared after the edit, so only the start's own lines are compared.
        sim().ClearLines();
        EXPECT_EQ(m.Send(MODMSG_START), 1);
        // Lets the simulated bus finish, so the comparison sees every line the start caused.
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), c.lines);
        // The start registers one scan request per output of the record, not one per channel of
        // the module.
        EXPECT_EQ(ScanRequestCount(), int{m.record.outputCount}) << "one read per used channel";
        // Removes both modules, so the next case again finds address 1 empty.
        Discard(m, s);
    }
    // Checked once after the loop. No case in the matrix may warn or stop the experiment.
    EXPECT_TRUE(vnxhost::Warnings().empty());
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
}

// Model 0 means a silent module, and a negative model gets the no-reply text. Only kr2019 asks a
// question when the module is silent. Answered No, it warns without stopping. The silent kr2054
// and kr2007 warn without asking and stop once.
TEST_F(Start, RefusesWrongOrSilentModulesWithTheFamilysText) {
    const char* noReply = "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched on ?";
    const Refusal cases[] = {
        {"kr2019 wrong model", &kKr2019, 2018, 0, "Wrong module type connected.", 1},
        {"kr2019 negative model", &kKr2019, -1, 0, noReply, 1},
        {"kr2054 negative model other than -2", &kKr2054, -1, 0, noReply, 1},
        {"kr2007 negative model other than -2", &kKr2007, -1, 0, noReply, 1},
        {"kr2054 wrong model", &kKr2054, 2019, 0, "Wrong module type connected.", 1},
        {"kr2054 silent: no question", &kKr2054, 0, 0, noReply, 1},
        {"kr2007 silent: no question", &kKr2007, 0, 0, noReply, 1},
        {"kr2019 silent, No", &kKr2019, 0, IDNO, noReply, 0},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        vnxhost::ClearRecords();
        plat::ui::ClearRecords();
        HostModule& m = Module(*c.family, 1);
        modsim::SimModule* s = Simulated(1, c.model);
        // The module is kept silent, so both the plain and the checksum probe go unanswered.
        if (c.model == 0)
            sim().InjectFault(1, 1, modsim::Fault::Silent, 4);
        // An answer is queued only for the case that expects a question. The box count then proves
        // that the other families never ask.
        if (c.answer)
            plat::ui::QueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].caption, "Test");
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stops);
        EXPECT_EQ(plat::ui::MessageBoxes().size(), c.answer ? 1u : 0u);
        Discard(m, s);
    }
}

// Answering Yes starts without configuring the module. The checksum flag from the earlier run is
// kept, and the error pause is cleared.
TEST_F(Start, YesStartsUnconfiguredWithTheLastChecksumFlagAndNoPause) {
    HostModule& m = Module(kKr2019, 2);
    Simulated(1, 2019);
    // Stale runtime state is seeded so the test can tell what the start keeps (checksum) from what
    // it resets (errorWait).
    m.Runtime().checksum = 1; // left from an earlier run
    m.Runtime().errorWait = 1;
    m.Runtime().waitUntil = 1e9;
    sim().InjectFault(1, 1, modsim::Fault::Silent, 4);
    plat::ui::QueueMessageBoxAnswer(IDYES);
    sim().ClearLines();
    EXPECT_EQ(m.Send(MODMSG_START), 1);
    ASSERT_EQ(plat::ui::MessageBoxes().size(), 1u);
    EXPECT_EQ(plat::ui::MessageBoxes()[0].text, "Modul nicht ansprechbar. Trotzdem starten ?");
    EXPECT_EQ(plat::ui::MessageBoxes()[0].caption, "Test");
    // The probe goes out twice plain and twice with a checksum. No name query or configuration
    // follows an unanswered probe.
    EXPECT_EQ(sentTexts(), (Lines{"$012", "$012", "$012B7", "$012B7"})) << "the probe only";
    EXPECT_EQ(m.Runtime().checksum, 1) << "as the last run left it";
    EXPECT_EQ(m.Runtime().errorWait, 0);
    EXPECT_EQ(ScanRequestCount(), 2);
    // Scan handles are looked up per channel. The second output's request must name channel 1.
    EXPECT_EQ(ScanRequestAt(m.channels[1].scanHandle)->channel, 1);
    EXPECT_TRUE(vnxhost::Warnings().empty());
}

// Each is refused with the frame's text naming the field and, below it, the
// value and what the module takes.
TEST_F(Start, SettingsFromAWorksheetAreCheckedBeforeUse) {
    // Each case has a spoil that puts exactly one setting out of range, plus the field name and
    // the detail line expected in the warning.
    struct Case {
        const char* what;
        const FamilyEntry* family;
        std::function<void(HostModule&)> spoil;
        const char* field;
        const char* line; // below the frame's text
    } cases[] = {
        {"address", &kKr2019, [](HostModule& m) { m.At<int32_t>(388) = 300; }, "Module_Address",
         "Module_Address is 300, outside 0 to 255."},
        {"range", &kKr2019, [](HostModule& m) { m.Field() = 14; }, "Range",
         "Range is 14, outside 8 to 13."},
        {"type", &kKr2054, [](HostModule& m) { m.Field() = 7; }, "TC_Type",
         "TC_Type is 7, outside 0 to 6, 14 to 22."},
        {"type of kr2054p only", &kKr2054, [](HostModule& m) { m.Field() = 23; }, "TC_Type",
         "TC_Type is 23, outside 0 to 6, 14 to 22."},
        {"channel type", &kKr2007, [](HostModule& m) { m.Field(0) = 21; }, "TC_Type",
         "TC_Type[0] is 21, outside 0 to 20."},
        {"mask beyond 8 channels", &kKr2019,
         [](HostModule& m) {
             // Channel 9 lies beyond kr2019's eight channels. outputCount is set to 2, matching
             // the two channels named, so only the beyond-range rule can fire.
             m.Mask() = 0x0101;
             m.record.outputCount = 2;
         },
         "Channel_Mask", "Channel_Mask is 0x0101: it names channel 9, beyond the channels 1 to 8."},
        {"outputs not matching the mask", &kKr2007, [](HostModule& m) { m.Mask() = 0x03; },
         "Channel_Mask", "Channel_Mask is 0x0003: it names 2 channels, the module has 1 output."},
        {"no channel in use", &kKr2019,
         [](HostModule& m) {
             // outputCount is zeroed with the mask, so the count check agrees and the refusal
             // comes from the empty mask alone.
             m.Mask() = 0;
             m.record.outputCount = 0;
         },
         "Channel_Mask", "Channel_Mask is 0x0000: it names none of the module's channels 1 to 8."},
        {"baud index", &kKr2019, [](HostModule& m) { m.Port().Baud_Rate = 9; }, "Baud_Rate",
         "Baud_Rate is 9, outside 0 to 5."},
        {"baud index of the 24K build only", &kKr2019,
         [](HostModule& m) { m.Port().Baud_Rate = 6; }, "Baud_Rate",
         "Baud_Rate is 6, outside 0 to 5."},
        {"data bits", &kKr2019, [](HostModule& m) { m.Port().Data_Bits = 9; }, "Data_Bits",
         "Data_Bits is 9, outside 7 to 8."},
        {"stop bits", &kKr2019, [](HostModule& m) { m.Port().Stop_Bits = 3; }, "Stop_Bits",
         "Stop_Bits is 3, outside 1 to 2."},
        {"parity", &kKr2019, [](HostModule& m) { m.Port().Parity = 5; }, "Parity",
         "Parity is 5: 0 none, 1 odd or 2 even."},
        {"buffer", &kKr2019, [](HostModule& m) { m.Port().RS232_Buffer = 0; }, "RS232_Buffer",
         "RS232_Buffer is 0, outside 1 to 12."},
    };
    // Zero, negative, NaN, infinity, 1e300 and just over a day are all refused. The value is
    // printed as nan, inf or 1e+300, so the message must format non-finite numbers.
    const std::pair<double, const char*> distances[] = {
        {0.0, "Sample_Distance is 0: seconds above 0, at most 86400 (a day)."},
        {-1.0, "Sample_Distance is -1: seconds above 0, at most 86400 (a day)."},
        {std::nan(""), "Sample_Distance is nan: seconds above 0, at most 86400 (a day)."},
        {HUGE_VAL, "Sample_Distance is inf: seconds above 0, at most 86400 (a day)."},
        {1e300, "Sample_Distance is 1e+300: seconds above 0, at most 86400 (a day)."},
        {86400.5, "Sample_Distance is 86400.5: seconds above 0, at most 86400 (a day)."},
    };
    // The distance cases are appended to a copy. Each lambda captures d by value, so every stored
    // case keeps its own distance after the loop moves on.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const auto& [d, line] : distances)
        all.push_back({"sample distance", &kKr2019,
                       [d](HostModule& m) {
                           // The own distance is checked only when the global time base is off.
                           // With the global time base, a distance of 0 is accepted.
                           m.Measure().Use_Global_Settings = FALSE;
                           m.Measure().Sample_Distance = d;
                       },
                       "Sample_Distance", line});
    // One simulated module serves every case. None of them may send it anything.
    Simulated(1, 2019);
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        vnxhost::ClearRecords();
        sim().ClearLines();
        HostModule& m = Module(*c.family, 1);
        c.spoil(m);
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, std::string("The setting ") + c.field +
                                                   " of this module is out of range.\n" + c.line);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
        EXPECT_TRUE(sentTexts().empty()) << "nothing reaches the bus";
        // STOP and DELETE tear the module down, and clearing the list lets the next case create a
        // new one.
        m.Send(MODMSG_STOP);
        m.Send(MODMSG_DELETE);
        modules.clear();
    }
}

// A port number that is no COM port is refused with the system's text and,
// below it, the number and the COM ports there are.
TEST_F(Start, APortNumberThatIsNoComPortIsNamedWithTheRange) {
    // 99 and 17 lie above the range, and 0 and -1 lie below it. Each is reported with the range 1
    // to 16.
    for (int32_t port : {99, 17, 0, -1}) {
        SCOPED_TRACE(port);
        vnxhost::ClearRecords();
        sim().ClearLines();
        HostModule& m = Module(kKr2019, 1);
        m.Port().Port_Number = port;
        EXPECT_EQ(m.Send(MODMSG_START), 0);
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, "No COM Port configurated in this module.\n"
                                               "Port_Number is " +
                                                   std::to_string(port) + ", outside 1 to 16.");
        EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
        EXPECT_TRUE(sentTexts().empty());
        m.Send(MODMSG_STOP);
        m.Send(MODMSG_DELETE);
        modules.clear();
    }
}

// A module without port fields, loaded while the table had no record of its
// port, takes the record a later module entered when it starts: its
// configuration carries that baud rate (index 4, code 07), not index 0.
TEST_F(Start, AModuleWithoutPortFieldsConfiguresWithItsPortsBaudRate) {
    NumComPorts = 0; // no settings file
    HostModule& bare = Module(kKr2019, 1);
    // Every port field of the first module is zero except the port number, so loading it enters no
    // usable record for port 1.
    bare.Port() = ComPortConfig{1, 0, 0, 0, 0, 0, {}};
    bare.Field() = 11;
    ASSERT_EQ(bare.Send(MODMSG_LOADED), 1);
    HostModule& full = Module(kKr2019, 1, 2);
    // The second module enters a full record for the same port: baud index 4, 8 data bits, 1 stop
    // bit.
    full.Port() = ComPortConfig{1, 4, 8, 1, 0, 1, {}};
    ASSERT_EQ(full.Send(MODMSG_LOADED), 1);
    Simulated(1, 2019, "080600");
    sim().ClearLines();
    EXPECT_EQ(bare.Send(MODMSG_START), 1);
    sim().WaitIdle();
    // The first module starts with the second module's record. Its own port fields are overwritten
    // too, as Data_Bits shows.
    EXPECT_EQ(sentTexts(), (Lines{"$012", "$01M", "$012", "%01010B0700", "$016"}));
    EXPECT_EQ(bare.Port().Data_Bits, 8);
    EXPECT_TRUE(vnxhost::Warnings().empty());
}

// The sample distance counts only where the module keeps its own time base;
// data bits are the port's, and a port refuses sizes it cannot use.
TEST_F(Start, SampleDistanceAndDataBitsAreTakenOnlyWhereUsable) {
    // The distance counts only with the global time base off. Data bits are checked for every
    // case.
    Simulated(1, 2019, "080600");
    struct Case {
        const char* what;
        BOOL global;
        double distance;
        int dataBits;
        bool starts;
        const char* refused = nullptr; // the line below the frame's text
    } cases[] = {
        {"global time base, own distance 0", TRUE, 0.0, 8, true},
        {"own distance half a second", FALSE, 0.5, 8, true},
        {"no data bits", FALSE, 1.0, 0, false, "Data_Bits is 0, outside 7 to 8."},
        {"9 data bits", FALSE, 1.0, 9, false, "Data_Bits is 9, outside 7 to 8."},
        {"negative data bits", FALSE, 1.0, -8, false, "Data_Bits is -8, outside 7 to 8."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vnxhost::ClearRecords();
        sim().ClearLines();
        HostModule& m = Module(kKr2019, 1);
        m.Measure().Use_Global_Settings = c.global;
        m.Measure().Sample_Distance = c.distance;
        m.Port().Data_Bits = c.dataBits;
        // Loading first enters these port settings into the table, so the start checks the
        // worksheet's data bits rather than earlier ones.
        ASSERT_EQ(m.Send(MODMSG_LOADED), 1); // the worksheet's port settings
        EXPECT_EQ(m.Send(MODMSG_START), c.starts ? 1 : 0);
        if (c.starts) {
            EXPECT_TRUE(vnxhost::Warnings().empty());
        } else {
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].text,
                      std::string("The setting Data_Bits of this module is out of range.\n") +
                          c.refused);
            EXPECT_TRUE(sentTexts().empty()) << "nothing reaches the bus";
        }
        m.Send(MODMSG_STOP);
        m.Send(MODMSG_DELETE);
        modules.clear();
    }
}

// A line left in the input from before the start (a module's late reply, a
// line nobody asked for) is no answer to the start's questions.
TEST_F(Start, AStaleLineInTheInputDoesNotStopTheStart) {
    HostModule& m = Module(kKr2019, 1);
    Simulated(1, 5019, "080600");
    // The port is opened before the start, so the unasked bytes can wait in its input queue.
    ASSERT_EQ(OpenCom(1, "test"), 1);
    // The second string holds a full reply followed by a partial line without a carriage return.
    for (const std::string& stale : {std::string("!01AA\r"), std::string("!015017\r!01")}) {
        SCOPED_TRACE(stale);
        vnxhost::ClearRecords();
        sim().ClearLines();
        sim().SendUnasked(1, stale);
        sim().WaitIdle();
        COMSTAT st{};
        SerialGetStatus(ComHandle(1), &st);
        // Confirms that the stale bytes are really queued before the start runs.
        ASSERT_EQ(st.cbInQue, stale.size());
        EXPECT_EQ(m.Send(MODMSG_START), 1);
        EXPECT_TRUE(vnxhost::Warnings().empty());
        // The start sends exactly its normal lines. The stale text is not taken as the reply to
        // any of them.
        EXPECT_EQ(sentTexts(), (Lines{"$012", "$01M", "$012", "$016"}));
        m.Send(MODMSG_STOP);
        // The port is opened again after the stop, in the same state as before the first round.
        ASSERT_EQ(OpenCom(1, "test"), 1);
    }
}

// Model 0 is accepted, so the probe and name query succeed. The failure comes only at the
// enable-mask read.
TEST_F(Start, AFailedConfigurationCommandStopsWithTheCommunicationText) {
    HostModule& m = Module(kKr2019, 1);
    // A module without a number in its name reply (model 0, accepted) that
    // does not know the enable-mask read.
    modsim::AddModelCommands(0, {{'$', "6", [](modsim::SimModule& s, std::string_view) {
                                      // The read gets a reply that starts with "?" and the
                                      // address. The start then stops with the communication text.
                                      return std::optional<std::string>("?" + s.Addr());
                                  }}});
    // Created after the command is added, so the simulated module answers with that command.
    Simulated(1, 0);
    EXPECT_EQ(m.Send(MODMSG_START), 0);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Communication problem with this module occured.");
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
}

} // namespace

namespace {

// The reply starts with "!" and the right address but carries 50 more characters. The start still
// refuses it as a communication problem.
TEST_F(Start, AnOverlongReplyIsNoGoodReplyEvenWhenItBeginsRight) {
    HostModule& m = Module(kKr2019, 1);
    modsim::AddModelCommands(0, {{'$', "6", [](modsim::SimModule& s, std::string_view) {
                                      return std::optional<std::string>("!" + s.Addr() +
                                                                        std::string(50, 'F'));
                                  }}});
    Simulated(1, 0);
    EXPECT_EQ(m.Send(MODMSG_START), 0);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Communication problem with this module occured.");
}

} // namespace
