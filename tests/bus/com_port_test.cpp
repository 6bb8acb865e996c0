// The port table and opening ports on simulated devices.
#include "tests/bus/bus_fixture.h"

namespace {

using bustest::BusTest;

// Builds a config with 8 data bits, 1 stop bit, parity 0 and a last field of 1. Only the port and
// the baud index vary.
ComPortConfig port(int com, int baud = 3) {
    return ComPortConfig{com, baud, 8, 1, 0, 1, {}};
}

// Reads the first NumComPorts entries in place, so the result shows the table's actual order and
// not just its contents.
std::vector<int> tableOrder() {
    std::vector<int> out;
    for (int i = 0; i < NumComPorts; ++i)
        out.push_back(ComPortTable[i].Port_Number);
    return out;
}

// Ports are put in as 1, 5, 3 and must come back as 1, 3, 5. Putting port 5 again replaces its
// record: the count stays 3 and the new baud index 5 reads back.
TEST_F(BusTest, PutPortConfigKeepsTheTableSorted) {
    ComPortConfig c1 = port(1), c5 = port(5), c3 = port(3);
    ASSERT_EQ(PutPortConfig(&c1), 1);
    ASSERT_EQ(PutPortConfig(&c5), 1);
    ASSERT_EQ(PutPortConfig(&c3), 1);
    EXPECT_EQ(tableOrder(), (std::vector<int>{1, 3, 5}));
    ComPortConfig c5fast = port(5, 5);
    EXPECT_EQ(PutPortConfig(&c5fast), 1);
    EXPECT_EQ(NumComPorts, 3);
    ComPortConfig got = port(9);
    GetPortConfig(&got, 5);
    EXPECT_EQ(got.Baud_Rate, 5);
    GetPortConfig(&got, 7); // no record: left as it is
    EXPECT_EQ(got.Port_Number, 5);
    // Port numbers outside 1 to 16 are refused and return 0.
    for (int com : {0, 17}) {
        ComPortConfig bad = port(com);
        EXPECT_EQ(PutPortConfig(&bad), 0);
    }
    // Ports 1, 3 and 5 already have records and are replaced, so sixteen puts leave 16 records,
    // not 19.
    for (int com = 1; com <= 16; ++com) {
        ComPortConfig c = port(com);
        EXPECT_EQ(PutPortConfig(&c), 1);
    }
    EXPECT_EQ(NumComPorts, 16);
}

TEST_F(BusTest, OpenComSharesOneDevicePerPortAndReportsFailures) {
    addPort(2);
    SerialHandle first = ComHandle(2);
    // A second open of a port that is already open returns 1 and reuses the same handle.
    EXPECT_EQ(OpenCom(2, "KR2019-00"), 1);
    EXPECT_EQ(ComHandle(2), first);
    // One close releases the device even though it was opened twice. The repeated close and the
    // closes of ports 0 and 17 only have to return without harm.
    CloseCom(2);
    EXPECT_EQ(ComHandle(2), -1);
    CloseCom(2);
    CloseCom(0);
    CloseCom(17);

    // The message names the port; standard error the file the table came from.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OpenCom(5, "KR2019-00"), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        said.find("serial: COM5 is not in the port table ([Com Ports]) of the settings file /"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("/XX02.ini\n"), std::string::npos) << said;
    ComPortConfig c7 = port(7);
    PutPortConfig(&c7);
    EXPECT_EQ(OpenCom(7, "KR2019-00"), 0); // configured, but no device
    // Data bits no line takes (from a worksheet): standard error names the setting.
    addPort(3);
    CloseCom(3);
    ComPortConfig nineBits{3, 3, 9, 1, 0, 1, {}};
    PutPortConfig(&nineBits);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OpenCom(3, "KR2019-00"), 0);
    const std::string bits = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bits, "serial: COM3 is set to Data_Bits = 9 (by the port fields of a worksheet's "
                    "module), which no serial line of the drivers takes: Data_Bits is 7 or 8\n");
    // One warning per failed open, in order: COM5, COM7, COM3. The caption is the name passed to
    // OpenCom.
    ASSERT_EQ(vnxhost::Warnings().size(), 3u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "KR2019-00");
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Port COM5 is not configured.");
    EXPECT_EQ(vnxhost::Warnings()[1].text, "Error while configuration the serial port 'COM7'");
    EXPECT_EQ(vnxhost::Warnings()[2].text, "Error while configuration the serial port 'COM3'");
}

TEST_F(BusTest, OpenComAppliesTheLineSettingsAndFlowControl) {
    using L = SerialLine;
    struct Case {
        int flow;
        bool cts, dsr, xon;
        SerialLine rts, dtr;
        DWORD xonLimit, xoffLimit;
    } cases[] = {
        {0, false, false, false, L::Off, L::Off, 10, 10},
        {1, true, true, false, L::Handshake, L::Handshake, 10, 10},
        {2, false, false, true, L::Off, L::Off, 12 * 4096 - 500, 200},
        {3, false, false, false, L::Off, L::On, 10, 10},
        {4, false, false, false, L::On, L::Off, 10, 10},
        {5, false, false, false, L::On, L::On, 10, 10},
    };
    // The simulator gets the device but the table gets no record here; each pass puts port 4's
    // record again before opening.
    ASSERT_TRUE(sim().AddPort(4));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flow);
        FlowControl = c.flow;
        // Baud index 5 must give 38400, with 2 stop bits. Flow mode 2's expected xonLimit,
        // 12*4096-500 = 48652, matches the 12 in this config's last field.
        ComPortConfig c4{4, 5, 8, 2, 0, 12, {}};
        PutPortConfig(&c4);
        ASSERT_EQ(OpenCom(4, "t"), 1);
        SerialState s;
        ASSERT_TRUE(SerialGetState(ComHandle(4), &s));
        EXPECT_EQ(s.baudRate, 38400u);
        EXPECT_EQ(s.stopBits, 2);
        EXPECT_EQ(s.flow.ctsOutput, c.cts);
        EXPECT_EQ(s.flow.dsrOutput, c.dsr);
        EXPECT_EQ(s.flow.xonXoff, c.xon);
        EXPECT_EQ(s.flow.rts, c.rts);
        EXPECT_EQ(s.flow.dtr, c.dtr);
        EXPECT_EQ(s.flow.xonLimit, c.xonLimit);
        EXPECT_EQ(s.flow.xoffLimit, c.xoffLimit);
        if (c.xon) {
            // 0x11 and 0x13 are the standard XON (DC1) and XOFF (DC3) characters.
            EXPECT_EQ(s.flow.xonChar, 0x11);
            EXPECT_EQ(s.flow.xoffChar, 0x13);
        }
        // Closing each time makes the next pass open afresh instead of sharing the device that is
        // already open.
        CloseCom(4);
    }
    // A bad field is reported, and the port opens with the device's own value.
    ComPortConfig bad{4, 9, 8, 3, 7, 1, {}};
    // Baud index 9, stop bits 3 and parity 7 are each reported, yet OpenCom still returns 1.
    PutPortConfig(&bad);
    EXPECT_EQ(OpenCom(4, "t"), 1);
    std::vector<std::string> errors;
    for (const auto& e : vnxhost::InternalErrors())
        errors.push_back(e.text);
    // The errors come one per bad field, in the order baud, stop bits, parity.
    EXPECT_EQ(errors, (std::vector<std::string>{"Unexpected Baud Rate", "Unexpected Stop Bit Param",
                                                "Unexpected Parity Param"}));
}

} // namespace
