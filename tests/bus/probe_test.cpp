// Module probing and the module test against simulated modules.
#include "tests/bus/bus_fixture.h"

#include "framework/probe.h"

namespace {

using bustest::BusTest;

// Each test gets a port at COM1 from addPort(1), and every module the tests add with addModule
// sits on that port.
class Probe : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        addPort(1);
        // Silent tries cost 2000 ms of the test clock each; let it run fast.
        plat::clock::UseTestClock(100000, 20);
    }
};

// Going by the cases, DetectChecksum returns 2 for a module that answers plain commands, 1 for one
// that answers only with checksums, and 0 when nothing answers any try.
TEST_F(Probe, DetectChecksum) {
    struct Case {
        bool checksum;
        bool question; // a line without its checksum gets "?AA"
        modsim::Fault fault;
        int faults;
        int expected;
    } cases[] = {
        {false, false, modsim::Fault::None, 0, 2},     {true, false, modsim::Fault::None, 0, 1},
        {false, false, modsim::Fault::Silent, 1, 2},   // answers the second plain try
        {false, false, modsim::Fault::Question, 1, 2}, // one '?' is a garbled line
        {true, true, modsim::Fault::None, 0, 1},       // '?' to the plain command, twice
        {true, false, modsim::Fault::Question, -1, 1}, // any answer to the checksum tries
        {false, false, modsim::Fault::Silent, -1, 0},
    };
    // The address is raised before each case, so the first module sits at 0x11 and no case shares
    // a module or an injected fault with another.
    int address = 0x10;
    for (const auto& c : cases) {
        ++address;
        addModule(1, address, 5017, c.checksum)->questionOnBadChecksum = c.question;
        // A count of zero injects nothing. In the two -1 cases the fault covers every try: the
        // silent module is never found (0), while the checksum module still reports 1.
        if (c.faults)
            sim().InjectFault(1, address, c.fault, c.faults);
        EXPECT_EQ(DetectChecksum(1, address), c.expected) << address;
    }
}

// The name command of model 7300 answers with a name that is not a number, so ReadModuleName gives
// 0 for it, as it does for an address with no module.
TEST_F(Probe, ReadModuleNameAndSlotType) {
    modsim::AddModelCommands(7300, {{'$', "M",
                                     [](modsim::SimModule& m, std::string_view) {
                                         return std::optional<std::string>("!" + m.Addr() + "AB12");
                                     },
                                     true}});
    // The slot-type command answers one digit string when its rest is "1" and another for any
    // other rest; which slots take which string is left to ReadSlotType.
    modsim::AddModelCommands(7301, {{'$', "T", [](modsim::SimModule& m, std::string_view rest) {
                                         return std::optional<std::string>(
                                             "!" + m.Addr() +
                                             (rest == "1" ? "4142434445" : "1920212223"));
                                     }}});
    addModule(1, 0x01, 5019);
    addModule(1, 0x02, 7300);
    addModule(1, 0x03, 7301, true);
    EXPECT_EQ(ReadModuleName(1, 0x01, FALSE), 5019);
    EXPECT_EQ(ReadModuleName(1, 0x02, FALSE), 0);
    EXPECT_EQ(ReadModuleName(1, 0x04, FALSE), 0); // nobody there
    EXPECT_EQ(ReadSlotType(1, 0x03, 0, TRUE), 3019);
    EXPECT_EQ(ReadSlotType(1, 0x03, 3, TRUE), 3022);
    EXPECT_EQ(ReadSlotType(1, 0x03, 5, TRUE), 3042);
    EXPECT_EQ(ReadSlotType(1, 0x03, 7, TRUE), 3044);
    // The last line is the read for slot 7: "$03T1" and its checksum, because the module uses
    // checksums. The characters sum to 0x24+0x30+0x33+0x54+0x31 = 0x10C, whose low byte gives
    // "0C".
    auto lines = sentTexts();
    EXPECT_EQ(lines.back(), "$03T10C");
}

// TestModule is asked for type 2019. Types 5019 and 1019 pass with result 1. Type 2018 fails with
// an error box. The 7300 module, with a name that is not a number, still gets an OKAY information
// box, yet the result is 0.
TEST_F(Probe, TestModuleTellsWhatItFound) {
    CloseCom(1); // the test opens and closes the port itself
    struct Case {
        int model;
        bool checksum;
        int expected;
        int result;
        std::string text;
        UINT icon;
    } cases[] = {
        {5019, false, 2019, 1,
         "Status: OKAY\n\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\n1. Module type 5019.\n2. "
         "Module uses no checksums",
         MB_ICONINFORMATION},
        {1019, true, 2019, 1,
         "Status: OKAY\n\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\n1. Module type 1019.\n2. "
         "Module uses checksums",
         MB_ICONINFORMATION},
        {2018, false, 2019, 0, "Wrong Module Type: KR-2018.", MB_ICONERROR},
        {7300, false, 2019, 0,
         "Status: OKAY\n\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\n1. Module type: Unknown.\n2. "
         "Module uses no checksums",
         MB_ICONINFORMATION},
    };
    modsim::AddModelCommands(7300, {{'$', "M",
                                     [](modsim::SimModule& m, std::string_view) {
                                         return std::optional<std::string>("!" + m.Addr() + "AB12");
                                     },
                                     true}});
    int address = 0x20;
    for (const auto& c : cases) {
        ++address;
        addModule(1, address, c.model, c.checksum);
        plat::ui::ClearRecords();
        EXPECT_EQ(TestModule(1, address, c.expected), c.result);
        ASSERT_EQ(plat::ui::MessageBoxes().size(), 1u);
        const auto& box = plat::ui::MessageBoxes()[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "Test module: COM1, address " + std::to_string(address));
        // Masking with 0xF0 keeps only the icon bits of the message box type.
        EXPECT_EQ(box.type & 0xF0, c.icon);
        // After each test the port is closed again and the cursor is back to the arrow.
        EXPECT_EQ(ComHandle(1), -1);
        EXPECT_EQ(plat::ui::CurrentCursor(), IDC_ARROW);
    }
    plat::ui::ClearRecords();
    // No module sits at 0x55, so the test ends with the no-reply box.
    EXPECT_EQ(TestModule(1, 0x55, 2019), 0);
    ASSERT_EQ(plat::ui::MessageBoxes().size(), 1u);
    EXPECT_EQ(plat::ui::MessageBoxes()[0].text,
              "Module does not reply!\n\xB7 Connected ?\n\xB7 Switched On ?");
}

// Refusals come as a warning through the host, not as a message box. Ports 0 and 17 are both
// refused, and address 0 is refused while LowestModuleAddress is 1, whatever the brand.
TEST_F(Probe, TestModuleRefusesWhatItCannotTest) {
    addModule(1, 0x00, 5019);
    CloseCom(1);
    struct Case {
        BrandCode brand;
        int lowest;
        int com, address;
        const char* warning;
    } cases[] = {
        {BRAND_DEFAULT, 1, 0, 1, "COM Port ?"},
        {BRAND_DEFAULT, 1, 17, 1, "COM Port ?"},
        {BRAND_DEFAULT, 1, 1, 0, "Module address ?"},
        {BRAND_XX01, 1, 1, 0, "Module address ?"},
        {BRAND_QARL, 0, 1, 0, nullptr},
    };
    for (const auto& c : cases) {
        Brand = c.brand;
        LowestModuleAddress = c.lowest;
        vnxhost::ClearRecords();
        plat::ui::ClearRecords();
        int fits = TestModule(c.com, c.address, 5019);
        if (c.warning) {
            EXPECT_EQ(fits, 0);
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].caption, " ?");
            EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
        } else {
            EXPECT_EQ(fits, 1);
        }
    }
    // While an experiment runs, TestModule returns 0 and shows neither a box nor a warning.
    bExperimentIsRunning = 1;
    plat::ui::ClearRecords();
    vnxhost::ClearRecords();
    EXPECT_EQ(TestModule(1, 0x00, 5019), 0);
    EXPECT_TRUE(plat::ui::MessageBoxes().empty());
    EXPECT_TRUE(vnxhost::Warnings().empty());
}

} // namespace
