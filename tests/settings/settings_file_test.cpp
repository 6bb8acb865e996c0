// Reading and writing the driver's settings file.
#include "settings_fixture.h"

#include <climits>
#include <vector>

namespace {

// One row of the read table. brand picks which file is read. The last three fields default to off,
// so most rows give only the records and the time-out.
struct ReadCase {
    const char* what;
    BrandCode brand;
    const char* xx02;               // content of XX02.ini, null: no file
    const char* xx04;               // content of XX04.ini, null: no file
    std::vector<std::string> table; // expected records, "port,baud,data,stop,parity,buffer"
    int busyTimeOut;
    int flowControl = 0;
    int reopen = 0;
    bool monitor = false;
};

// Two records that XX02.ini holds in the XX04 rows, to show that XX04 never reads them.
const std::string kSpecPair = "[Com Ports]\nNumComPorts=2\nComPort#0=3,3,8,1,0,1\n"
                              "ComPort#1=14,5,8,1,2,12\n";

const ReadCase kReadCases[] = {
    {"two records",
     BRAND_DEFAULT,
     kSpecPair.c_str(),
     nullptr,
     {"3,3,8,1,0,1", "14,5,8,1,2,12"},
     1500},
    {"no file at all", BRAND_DEFAULT, nullptr, nullptr, {}, 1500},
    {"every field clamped to its nearer limit",
     BRAND_DEFAULT,
     "[Com Ports]\nNumComPorts=3\nComPort#0=-3,9,9,0,5,0\nComPort#1=17,-1,6,3,-1,13\n"
     "ComPort#2=0,0,0,0,0,0\n",
     nullptr,
     {"1,5,8,1,2,1", "16,0,7,2,0,12"},
     1500},
    {"count above 16 reads 16; missing keys take the default record, COM1",
     BRAND_DEFAULT,
     "[Com Ports]\nNumComPorts=20\nComPort#0=2,4,8,2,1,3\n",
     nullptr,
     {"1,0,7,1,0,1", "2,4,8,2,1,3"},
     1500},
    {"the records of sixteen keys, no more",
     BRAND_DEFAULT,
     "[Com Ports]\nNumComPorts=20\nComPort#0=16,0,8,1,0,1\nComPort#1=15,0,8,1,0,1\n"
     "ComPort#2=14,0,8,1,0,1\nComPort#3=13,0,8,1,0,1\nComPort#4=12,0,8,1,0,1\n"
     "ComPort#5=11,0,8,1,0,1\nComPort#6=10,0,8,1,0,1\nComPort#7=9,0,8,1,0,1\n"
     "ComPort#8=8,0,8,1,0,1\nComPort#9=7,0,8,1,0,1\nComPort#10=6,0,8,1,0,1\n"
     "ComPort#11=5,0,8,1,0,1\nComPort#12=4,0,8,1,0,1\nComPort#13=3,0,8,1,0,1\n"
     "ComPort#14=2,0,8,1,0,1\nComPort#15=2,1,8,1,0,1\nComPort#16=1,0,8,1,0,1\n",
     nullptr,
     {"2,0,8,1,0,1", "3,0,8,1,0,1", "4,0,8,1,0,1", "5,0,8,1,0,1", "6,0,8,1,0,1", "7,0,8,1,0,1",
      "8,0,8,1,0,1", "9,0,8,1,0,1", "10,0,8,1,0,1", "11,0,8,1,0,1", "12,0,8,1,0,1", "13,0,8,1,0,1",
      "14,0,8,1,0,1", "15,0,8,1,0,1", "16,0,8,1,0,1"},
     1500},
    {"numbers too large for an int saturate",
     BRAND_DEFAULT,
     "[Com Ports]\nNumComPorts=1\nComPort#0=99999999999,-99999999999,8,1,0,1\n"
     "[Settings]\nBusyTimeOut=99999999999\n",
     nullptr,
     {"16,0,8,1,0,1"},
     INT_MAX},
    {"negative count reads 0",
     BRAND_DEFAULT,
     "[Com Ports]\nNumComPorts=-2\nComPort#0=2,4,8,2,1,3\n",
     nullptr,
     {},
     1500},
    {"short record: missing fields read as 0",
     BRAND_DEFAULT,
     "[Com Ports]\nNumComPorts=1\nComPort#0=5,2\n",
     nullptr,
     {"5,2,7,1,0,1"},
     1500},
    {"sorted by COM number, the first record of a COM number kept",
     BRAND_DEFAULT,
     "[Com Ports]\nNumComPorts=3\nComPort#0=9,1,8,1,0,1\nComPort#1=2,3,8,1,0,1\n"
     "ComPort#2=9,4,7,2,1,2\n",
     nullptr,
     {"2,3,8,1,0,1", "9,1,8,1,0,1"},
     1500},
    {"a rate only the 24K build offers is kept",
     BRAND_DEFAULT,
     "[Com Ports]\nNumComPorts=1\nComPort#0=4,6,8,1,0,1\n",
     nullptr,
     {"4,6,8,1,0,1"},
     1500},
    {"switches and time-out",
     BRAND_DEFAULT,
     "[Com Ports]\nMonitorOn=1\nReOpenComOnError=2\nFlowControl=5\n[Settings]\nBusyTimeOut=250\n",
     nullptr,
     {},
     250,
     5,
     1,
     true},
    {"flow control above 5 reads 0",
     BRAND_DEFAULT,
     "[Com Ports]\nFlowControl=6\n",
     nullptr,
     {},
     1500},
    {"flow control below 0 reads 0",
     BRAND_DEFAULT,
     "[Com Ports]\nFlowControl=-1\n",
     nullptr,
     {},
     1500},
    {"a time-out that is no positive number takes the default",
     BRAND_DEFAULT,
     "[Settings]\nBusyTimeOut=-5\n[Com Ports]\nMonitorOn=0\n",
     nullptr,
     {},
     1500},
    {"XX04 reads its own file and defaults to 100 ms",
     BRAND_XX04,
     kSpecPair.c_str(),
     "[Com Ports]\nNumComPorts=1\nComPort#0=7,1,7,2,1,4\nMonitorOn=1\n",
     {"7,1,7,2,1,4"},
     100,
     0,
     0,
     true},
    {"XX04 without its file ignores XX02.ini", BRAND_XX04, kSpecPair.c_str(), nullptr, {}, 100},
};

class SettingsRead : public SettingsFixture {};

TEST_F(SettingsRead, TableOfFiles) {
    // Both files are deleted and the monitor stopped in each case, so only the file read here can
    // turn it on or fill the table.
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file("XX02.ini"));
        std::filesystem::remove(file("XX04.ini"));
        if (c.xx02)
            writeFile(c.xx02, "XX02.ini");
        if (c.xx04)
            writeFile(c.xx04, "XX04.ini");
        Brand = c.brand;
        MonitorStop();

        ReadBusyTimeOut();
        ReadPortSettings();

        std::vector<std::string> table;
        for (int i = 0; i < NumComPorts; ++i)
            table.push_back(Fields(ComPortTable[static_cast<size_t>(i)]));
        EXPECT_EQ(table, c.table);
        // DefaultComPort reads 1 when the table holds any record and 0 when it is empty.
        EXPECT_EQ(DefaultComPort, c.table.empty() ? 0 : 1);
        EXPECT_EQ(BusyTimeOut, c.busyTimeOut);
        EXPECT_EQ(FlowControl, c.flowControl);
        EXPECT_EQ(ReOpenComOnError, c.reopen);
        EXPECT_EQ(MonitorIsOn(), c.monitor);
    }
}

// The buffer must hold the whole path plus its terminator. One byte less fails and leaves an empty
// string rather than a cut path.
TEST_F(SettingsRead, PathNeedsRoomForTheWholeName) {
    char path[512];
    ASSERT_TRUE(GetIniPath(path, sizeof path));
    EXPECT_EQ(std::string(path), file().string());
    size_t exact = file().string().size() + 1;
    EXPECT_TRUE(GetIniPath(path, exact));
    EXPECT_FALSE(GetIniPath(path, exact - 1)) << "a cut path would name another file";
    EXPECT_STREQ(path, "");
}

TEST_F(SettingsRead, BaudLimitsFollowTheBuild) {
    const struct {
        const char* text;
        int baudRateCount;
        int baud;
    } cases[] = {
        {"1,9,8,1,0,1", 6, 5}, {"1,6,8,1,0,1", 6, 6},  {"1,9,8,1,0,1", 7, 6},
        {"1,6,8,1,0,1", 7, 6}, {"1,-4,8,1,0,1", 7, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePortRecord(c.text, c.baudRateCount).Baud_Rate, c.baud)
            << c.text << " with " << c.baudRateCount << " rates";
}

class SettingsWrite : public SettingsFixture {};

TEST_F(SettingsWrite, RewritesOnlyItsOwnKeys) {
    writeFile("; kept comment\r\n"
              "[Other]\r\n"
              "Key=Value\r\n"
              "[Com Ports]\r\n"
              "NumComPorts=3\r\n"
              "ComPort#0=1,1,8,1,0,1\r\n"
              "Custom=keep me\r\n"
              "ComPort#1=2,1,8,1,0,1\r\n"
              "ComPort#2=3,1,8,1,0,1\r\n"
              "FlowControl=2\r\n"
              "[Settings]\r\n"
              "BusyTimeOut=700\r\n"
              "Other=1\r\n");
    ReadBusyTimeOut();
    ReadPortSettings();
    setTable({Port(5, 4, 7, 2, 1, 12), Port(6)});
    MonitorStart();
    ReOpenComOnError = 1;
    BusyTimeOut = 900;

    WritePortSettings();
    WriteBusyTimeOut();

    // The comment, the other section and the Custom key stay in place, and existing keys are
    // overwritten where they stand. MonitorOn and ReOpenComOnError, which were absent, are
    // appended at the end of [Com Ports]. FlowControl keeps the 2 that was read.
    EXPECT_EQ(readFile(), "; kept comment\r\n"
                          "[Other]\r\n"
                          "Key=Value\r\n"
                          "[Com Ports]\r\n"
                          "NumComPorts=2\r\n"
                          "ComPort#0=5,4,7,2,1,12\r\n"
                          "Custom=keep me\r\n"
                          "ComPort#1=6,3,8,1,0,1\r\n"
                          "ComPort#2=3,1,8,1,0,1\r\n"
                          "FlowControl=2\r\n"
                          "MonitorOn=1\r\n"
                          "ReOpenComOnError=1\r\n"
                          "[Settings]\r\n"
                          "BusyTimeOut=900\r\n"
                          "Other=1\r\n");

    // What was written reads back; the stale third record lies beyond the count.
    NumComPorts = 0;
    // Stopping the monitor first proves that MonitorOn=1 in the file turns it back on.
    MonitorStop();
    ReadPortSettings();
    ASSERT_EQ(NumComPorts, 2);
    EXPECT_EQ(Fields(ComPortTable[0]), "5,4,7,2,1,12");
    EXPECT_TRUE(MonitorIsOn());
    EXPECT_EQ(FlowControl, 2);
}

TEST_F(SettingsWrite, NewFileUnderTheBrandsName) {
    Brand = BRAND_XX04;
    setTable({Port(2)});
    WritePortSettings();
    EXPECT_FALSE(std::filesystem::exists(file("XX02.ini")));
    // A new file starts with the [Com Ports] section and records the monitor as off.
    EXPECT_EQ(readFile("XX04.ini").find("[Com Ports]"), 0u);
    EXPECT_NE(readFile("XX04.ini").find("ComPort#0=2,3,8,1,0,1"), std::string::npos);
    EXPECT_NE(readFile("XX04.ini").find("MonitorOn=0"), std::string::npos);
}

} // namespace
