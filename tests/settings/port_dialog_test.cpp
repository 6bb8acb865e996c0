// The port dialog DLG_COM_PORTS with DLG_COM_PARAM, driven by the scripted user.
#include "bus/port_dialogs.h"
#include "platform/dialog.h"
#include "settings_fixture.h"
#include "tests/support/test_paths.h"

#include <vector>

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;

// DLG_COM_PORTS uses the controls 1004, 1005 and 1040 to 1043. DLG_COM_PARAM uses 1020 to 1025.
enum : int {
    kActive = 1004,
    kMonitor = 1005,
    kAdd = 1040,
    kDelete = 1041,
    kParameter = 1042,
    kList = 1043,
    kComPort = 1020,
    kBaud = 1021,
    kParity = 1022,
    kStop = 1023,
    kData = 1024,
    kBuffer = 1025,
};

// Builds the expected list text with the same FormatPortText the dialog uses, through a 128-byte
// buffer.
std::string Line(const ComPortConfig& c) {
    char text[128];
    FormatPortText(text, sizeof text, c);
    return text;
}

std::vector<std::string> Lines(std::initializer_list<ComPortConfig> records) {
    std::vector<std::string> out;
    for (const ComPortConfig& r : records)
        out.push_back(Line(r));
    return out;
}

// Only the first NumComPorts entries count, so stale records beyond the count never show up in
// comparisons.
std::vector<std::string> TableFields() {
    std::vector<std::string> out;
    for (int i = 0; i < NumComPorts; ++i)
        out.push_back(Fields(ComPortTable[static_cast<size_t>(i)]));
    return out;
}

// lines is captured by value because the step runs later, inside the dialog, after this function
// has returned.
ui::Step ExpectList(std::vector<std::string> lines) {
    return step::In("DLG_COM_PORTS",
                    step::Inspect([lines](HWND d) { EXPECT_EQ(ui::Read(d, kList).items, lines); }));
}

class PortDialog : public SettingsFixture {};

// Rate index 0 is 1200, 3 is 9600 and 5 is 38400. Parity 1 is Odd and 2 is Even. Buffer 1, 2 and
// 12 read 4, 8 and 48 kByte. Rate index 6 and values outside the tables show "?" in the 5K build.
TEST(PortText, LinesAndValuesOutsideTheTables) {
    const struct {
        ComPortConfig config;
        const char* line;
    } cases[] = {
        {Port(2, 3, 8, 1, 1, 2), "COM2: 9600 Baud, 8 Bit, 1 Stop, Odd Parity, 8 kByte"},
        {Port(14, 5, 7, 2, 2, 12), "COM14: 38400 Baud, 7 Bit, 2 Stop, Even Parity, 48 kByte"},
        {Port(1, 0, 8, 1, 0, 1), "COM1: 1200 Baud, 8 Bit, 1 Stop, No Parity, 4 kByte"},
        // 115200 is the 24K build's; this is the 5K build.
        {Port(3, 6, 8, 1, 0, 1), "COM3: ? Baud, 8 Bit, 1 Stop, No Parity, 4 kByte"},
        {Port(3, -1, 8, 1, 3, 1), "COM3: ? Baud, 8 Bit, 1 Stop, ? Parity, 4 kByte"},
        {Port(3, 1000000, 8, 1, -7, 1), "COM3: ? Baud, 8 Bit, 1 Stop, ? Parity, 4 kByte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line(c.config), c.line);
    // An 8-byte buffer holds 7 characters and the terminator, so the line is cut to "COM2: 9".
    char small[8];
    FormatPortText(small, sizeof small, Port(2));
    EXPECT_STREQ(small, "COM2: 9");
}

TEST(PortText, FreePorts) {
    // The table is COM1, COM3, COM16 and COM3 again. count says how many records are taken, and
    // kept is a number offered even though it is taken.
    const ComPortConfig table[] = {Port(1), Port(3), Port(16), Port(3)};
    const struct {
        int count;
        int kept;
        std::vector<int> free;
    } cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {4, 0, {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {4, 3, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {3, 16, {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : cases) {
        FreePortList list;
        // Filling with -1 first shows that ListFreePorts itself writes the terminating 0 after the
        // last free number.
        list.fill(-1);
        ListFreePorts(table, c.count, c.kept, list);
        std::vector<int> got;
        for (int com : list) {
            if (com == 0)
                break;
            got.push_back(com);
        }
        EXPECT_EQ(got, c.free) << "count " << c.count << " kept " << c.kept;
        EXPECT_EQ(list[got.size()], 0);
    }
}

TEST_F(PortDialog, AddProposesDefaultsThenACopyOfTheLastPort) {
    ui::Script({
        step::Click(kAdd),
        step::In("DLG_COM_PARAM", step::Inspect([](HWND d) {
                     EXPECT_EQ(ui::Read(d, kComPort).text, "COM1");
                     EXPECT_EQ(ui::Read(d, kComPort).items.size(), 16u);
                     EXPECT_EQ(ui::Read(d, kBaud).text, "9600");
                     EXPECT_EQ(ui::Read(d, kBaud).items.size(), 6u) << "the 5K build";
                     EXPECT_EQ(ui::Read(d, kData).text, "8");
                     EXPECT_EQ(ui::Read(d, kStop).text, "1");
                     EXPECT_EQ(ui::Read(d, kParity).text, "No");
                     EXPECT_EQ(ui::Read(d, kBuffer).text, "4 KB");
                 })),
        step::OK(),
        step::Click(kAdd),
        step::Pick(kBaud, 5),
        step::Pick(kParity, 2),
        step::Pick(kBuffer, 11),
        step::OK(),
        step::Click(kAdd),
        step::In("DLG_COM_PARAM", step::Inspect([](HWND d) {
                     EXPECT_EQ(ui::Read(d, kComPort).text, "COM3");
                     EXPECT_EQ(ui::Read(d, kBaud).text, "38400");
                     EXPECT_EQ(ui::Read(d, kParity).text, "Even");
                     EXPECT_EQ(ui::Read(d, kBuffer).text, "48 KB");
                 })),
        step::Cancel(),
        ExpectList(Lines({Port(1), Port(2, 5, 8, 1, 2, 12)})),
        step::OK(),
    });
    ShowComPortsDialog();
    // The log collects scripted steps that could not be carried out, so an empty log means every
    // step acted.
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    EXPECT_EQ(TableFields(), (std::vector<std::string>{"1,3,8,1,0,1", "2,5,8,1,2,12"}));
    EXPECT_NE(readFile().find("NumComPorts=2"), std::string::npos);
    EXPECT_NE(readFile().find("ComPort#1=2,5,8,1,2,12"), std::string::npos);
}

TEST_F(PortDialog, AddInsertsInComOrder) {
    setTable({Port(1), Port(5)});
    ui::Script({
        step::Click(kAdd),
        step::PickText(kComPort, "COM3"),
        step::OK(),
        ExpectList(Lines({Port(1), Port(3), Port(5)})),
        step::OK(),
    });
    ShowComPortsDialog();
    EXPECT_EQ(TableFields(),
              (std::vector<std::string>{"1,3,8,1,0,1", "3,3,8,1,0,1", "5,3,8,1,0,1"}));
}

// A settings file whose records stand in no order, one COM number twice:
// the table holds each COM number once, in ascending order, the first record
// of a number counting, as a lookup found it. The dialog lists them so, its
// OK writes them so, and what it wrote reads back the same.
TEST_F(PortDialog, UnsortedAndRepeatedRecordsComeBackSortedAndOnce) {
    // COM1 appears twice, and only its first record, 1,5,7,2,1,2, survives the read.
    writeFile("[Com Ports]\nNumComPorts=3\nComPort#0=3,4,8,1,0,1\nComPort#1=1,5,7,2,1,2\n"
              "ComPort#2=1,3,8,1,0,1\n");
    ReadPortSettings();
    EXPECT_EQ(TableFields(), (std::vector<std::string>{"1,5,7,2,1,2", "3,4,8,1,0,1"}));
    // The added COM2 copies the last port, COM3 with rate 4, which makes it Port(2, 4).
    const ComPortConfig com1 = Port(1, 5, 7, 2, 1, 2), com2 = Port(2, 4), com3 = Port(3, 4);
    ui::Script({
        ExpectList(Lines({com1, com3})),
        step::Click(kAdd),
        step::PickText(kComPort, "COM2"),
        step::OK(),
        ExpectList(Lines({com1, com2, com3})),
        step::OK(),
    });
    ShowComPortsDialog();
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    const std::vector<std::string> written = {Fields(com1), Fields(com2), Fields(com3)};
    EXPECT_EQ(TableFields(), written);
    const std::string text = readFile();
    EXPECT_NE(text.find("NumComPorts=3"), std::string::npos) << text;
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_NE(text.find("ComPort#" + std::to_string(i) + "=" + written[i]), std::string::npos)
            << text;

    // Clearing the table in memory makes the last comparison depend only on what the dialog wrote
    // to the file.
    NumComPorts = 0;
    ComPortTable = {};
    ReadPortSettings();
    EXPECT_EQ(TableFields(), written);
}

// With all 16 numbers taken, Add only warns and opens no parameter dialog. The port dialog is then
// cancelled.
TEST_F(PortDialog, SeventeenthPortIsRefused) {
    NumComPorts = 16;
    for (int i = 0; i < 16; ++i)
        ComPortTable[static_cast<size_t>(i)] = Port(i + 1);
    ui::Script({
        step::Click(kAdd),
        step::In("DLG_COM_PORTS", step::Cancel()),
    });
    ShowComPortsDialog();
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "Sorry");
    EXPECT_EQ(vnxhost::Warnings()[0].text, "max. number ports reached");
    EXPECT_TRUE(ui::Log().empty()) << "no parameter dialog was opened: " << ui::Log().front();
    EXPECT_EQ(NumComPorts, 16);
}

TEST_F(PortDialog, DeleteKeepsTheSelectionInPlace) {
    setTable({Port(1), Port(3), Port(5)});
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_FALSE(ui::Read(d, kDelete).enabled);
            EXPECT_FALSE(ui::Read(d, kParameter).enabled);
        }),
        step::Pick(kList, 1),
        step::Click(kDelete),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, kList).selection, 1) << "COM5 moved up into the place";
            EXPECT_TRUE(ui::Read(d, kDelete).enabled);
        }),
        step::Click(kDelete),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, kList).selection, -1);
            EXPECT_FALSE(ui::Read(d, kDelete).enabled);
            EXPECT_FALSE(ui::Read(d, kParameter).enabled);
        }),
        ExpectList(Lines({Port(1)})),
        step::OK(),
    });
    ShowComPortsDialog();
    EXPECT_EQ(TableFields(), (std::vector<std::string>{"1,3,8,1,0,1"}));
}

TEST_F(PortDialog, ParameterEditsAndResorts) {
    const struct {
        int line;
        const char* newPort;
        std::vector<int> order;
    } cases[] = {
        {0, "COM7", {3, 5, 7}},
        {2, "COM2", {1, 2, 3}},
        {1, "COM3", {1, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newPort);
        setTable({Port(1), Port(3), Port(5)});
        std::vector<std::string> lines, fields;
        for (int com : c.order) {
            // Only the edited port gets rate index 4 from the Pick. The others keep the default 3.
            bool edited = "COM" + std::to_string(com) == c.newPort;
            lines.push_back(Line(Port(com, edited ? 4 : 3)));
            fields.push_back(Fields(Port(com, edited ? 4 : 3)));
        }
        ui::Script({
            step::DoubleClickEntry(kList, c.line),
            step::In("DLG_COM_PARAM", step::Inspect([](HWND d) {
                         // 16 numbers minus the three taken leaves 13, plus the port's own number.
                         EXPECT_EQ(ui::Read(d, kComPort).items.size(), 14u)
                             << "13 free numbers and its own";
                     })),
            step::PickText(kComPort, c.newPort),
            step::Pick(kBaud, 4),
            step::OK(),
            ExpectList(lines),
            step::OK(),
        });
        ShowComPortsDialog();
        EXPECT_EQ(TableFields(), fields);
    }
}

TEST_F(PortDialog, CancelKeepsTheTableButNotTheMonitorSwitch) {
    setTable({Port(2)});
    MonitorStart();
    ui::Script({
        step::Inspect([](HWND d) {
            // MonitorStart shows as Active checked with the monitor control enabled. Unchecking
            // Active disables it.
            EXPECT_EQ(ui::Read(d, kActive).check, BST_CHECKED);
            EXPECT_TRUE(ui::Read(d, kMonitor).enabled);
        }),
        step::Pick(kList, 0),
        step::Click(kDelete),
        step::Click(kActive),
        step::Inspect([](HWND d) { EXPECT_FALSE(ui::Read(d, kMonitor).enabled); }),
        step::Help(),
        step::Cancel(),
    });
    ShowComPortsDialog();
    ASSERT_EQ(ui::HelpCalls().size(), 1u);
    EXPECT_EQ(ui::HelpCalls()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(ui::HelpCalls()[0].data, 1020u);
    // Cancel restores the deleted COM2 and writes no file, but the monitor stays off.
    EXPECT_FALSE(MonitorIsOn()) << "the monitor switch acts at once";
    EXPECT_EQ(TableFields(), (std::vector<std::string>{"2,3,8,1,0,1"}));
    EXPECT_FALSE(std::filesystem::exists(file())) << "Cancel writes nothing";
}

TEST_F(PortDialog, OnlyViewedWhileAnExperimentRuns) {
    setTable({Port(2), Port(4)});
    // While an experiment runs, the list and the three buttons are disabled, but both ports are
    // still listed.
    bExperimentIsRunning = 1;
    ui::Script({
        step::Inspect([](HWND d) {
            for (int id : {kList, kAdd, kDelete, kParameter})
                EXPECT_FALSE(ui::Read(d, id).enabled) << id;
            EXPECT_EQ(ui::Read(d, kList).items.size(), 2u);
        }),
        step::Click(kAdd),
        step::DoubleClickEntry(kList, 0),
        step::Cancel(),
    });
    ShowComPortsDialog();
    // The click and the double-click both fail, and each failure leaves one log entry. The script
    // is then cleared before TearDown finishes the scripted user.
    EXPECT_EQ(ui::Log().size(), 2u) << "the person could neither add nor open a port";
    ui::ClearScript();
    EXPECT_EQ(NumComPorts, 2);
}

TEST_F(PortDialog, RateOfAnotherBuildIsShownAsUnknownAndKept) {
    setTable({Port(3, 6)});
    ui::Script({
        ExpectList({"COM3: ? Baud, 8 Bit, 1 Stop, No Parity, 4 kByte"}),
        step::DoubleClickEntry(kList, 0),
        step::In("DLG_COM_PARAM", step::Inspect([](HWND d) {
                     // Rate index 6 has no entry among the 5K build's six rates, so the rate list
                     // shows no selection. After OK, index 6 is written back and only the parity
                     // changes.
                     EXPECT_EQ(ui::Read(d, kBaud).selection, -1) << "no entry for it";
                 })),
        step::Pick(kParity, 1),
        step::OK(),
        step::OK(),
    });
    ShowComPortsDialog();
    EXPECT_EQ(TableFields(), (std::vector<std::string>{"3,6,8,1,1,1"}));
    EXPECT_NE(readFile().find("ComPort#0=3,6,8,1,1,1"), std::string::npos);
}

TEST_F(PortDialog, MenuCommandOpensIt) {
    vnxhost::Reset();
    std::string plugin = std::string(VNX_PLUGIN_DIR) + "/QarLink_5K.so";
    // Read back, the record is COM6 at rate index 2 (4800) with Odd parity and buffer 2 (8 kByte).
    writeFile("[Com Ports]\nNumComPorts=1\nComPort#0=6,2,7,2,1,2\n");
    ASSERT_NE(vnxhost::LoadPlugin(plugin), nullptr);
    ui::Script(
        {ExpectList({"COM6: 4800 Baud, 7 Bit, 2 Stop, Odd Parity, 8 kByte"}), step::Cancel()});
    EXPECT_TRUE(vnxhost::RunMenuCommand(4991));
    vnxhost::Reset();
    // After Reset the lookup is done again against the new main window and must succeed, as SetUp
    // requires.
    ASSERT_EQ(HostLookup(vnxhost::MainWindow()), 1);
}

} // namespace
