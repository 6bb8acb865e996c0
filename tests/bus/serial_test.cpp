#include "platform/serial.h"
#include "platform/serial_open_failure.h"
#include "tests/bus/sim_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

class SerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim().AddPort(3));
        modsim::SimModule m;
        m.address = 1;
        m.model = 5019;
        sim().AddModule(3, m);
        folder.StartLockstep();
    }
    modsim::Simulator& sim() { return folder.sim(); }

    // Collects bytes until a CR or until the budget of waits is spent.
    std::string readLine(SerialHandle h) {
        std::string got;
        for (int i = 0; i < 3000 && got.find('\r') == std::string::npos; ++i) {
            COMSTAT st{};
            SerialGetStatus(h, &st);
            if (st.cbInQue == 0) {
                SerialWaitInput(h, 1);
                continue;
            }
            char buf[64];
            DWORD n = SerialRead(h, buf, sizeof buf);
            got.append(buf, n);
        }
        return got;
    }

    bustest::SimFolder folder;
};

TEST_F(SerialTest, ExchangesRawLinesWithTheSimulatedModule) {
    // The trailing colon names the same device.
    SerialHandle h = SerialOpen("COM3:", 4096, 512);
    ASSERT_GE(h, 0);
    SerialState s;
    ASSERT_TRUE(SerialGetState(h, &s));
    // A pseudo-terminal keeps 8 bits without parity; rate and stop bits hold.
    s.baudRate = 38400;
    s.stopBits = 2;
    ASSERT_TRUE(SerialSetState(h, s));
    SerialState back;
    ASSERT_TRUE(SerialGetState(h, &back));
    EXPECT_EQ(back.baudRate, 38400u);
    EXPECT_EQ(back.stopBits, 2);
    s.baudRate = 12345;
    EXPECT_FALSE(SerialSetState(h, s));
    // Raw: the CR reaches the module as CR, and no echo comes back.
    ASSERT_EQ(SerialWrite(h, "$01M\r", 5), 5u);
    EXPECT_EQ(readLine(h), "!015019\r");
    ASSERT_TRUE(sim().WaitForLines(1));
    EXPECT_EQ(sim().Lines()[0].text, "$01M");
    SerialClose(h);
}

TEST_F(SerialTest, OpensExclusivelyAndAgainAfterClose) {
    SerialHandle h = SerialOpen("COM3", 4096, 512);
    ASSERT_GE(h, 0);
    EXPECT_EQ(SerialOpen("COM3", 4096, 512), -1);
    SerialClose(h);
    h = SerialOpen("COM3", 4096, 512);
    EXPECT_GE(h, 0);
    SerialClose(h);
    EXPECT_EQ(SerialOpen("COM4", 4096, 512), -1);
}

// The drivers' message names only the port; standard error tells which
// path was tried and why it failed, also for a device that opens but is no
// serial line.
TEST_F(SerialTest, AnOpenThatFailsSaysWhichPathAndWhy) {
    const std::string dir = folder.folder();
    ASSERT_EQ(symlink("/nonexistent/ttyUSB9", (dir + "/COM9").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/COM5").c_str()), 0);
    const std::string device = std::filesystem::read_symlink(dir + "/COM3").string();
    ASSERT_EQ(symlink(device.c_str(), (dir + "/COM7").c_str()), 0);
    SerialHandle held = SerialOpen("COM3", 4096, 512);
    ASSERT_GE(held, 0);
    struct Case {
        const char* name;
        std::string says;
    } cases[] = {
        {"COM4", "serial: COM4 is " + dir + "/COM4, which cannot be opened: No such file"},
        {"COM9", "serial: COM9 is " + dir +
                     "/COM9 (a link to /nonexistent/ttyUSB9), which cannot be opened: No such"},
        {"COM3", "COM3 is " + dir + "/COM3 (a link to /dev/"},
        // Held by this program (another plug-in of the host, say), by its own
        // name or by another that names the same device.
        {"COM3", "which cannot be opened: this program holds it already, as COM3 (another "
                 "plug-in of this host, say); a COM port serves one plug-in\n"},
        {"COM7", "serial: COM7 is " + dir + "/COM7 (a link to /dev/"},
        {"COM7", "which cannot be opened: this program holds it already, as COM3 ("},
        {"COM5",
         "serial: COM5 is " + dir + "/COM5 (a link to /dev/null), which is not a serial device\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SerialOpen(c.name, 4096, 512), -1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << " said: " << said;
    }
    SerialClose(held);
    // A lock this program's ports do not know of is another program's.
    const int other = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SerialOpen("COM7", 4096, 512), -1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("which cannot be opened: another program holds it\n"), std::string::npos)
        << said;
    close(other);
    // No permission: the system's reason and the group that may open it.
    const std::string denied = plat::SerialOpenFailure("COM9", "/nonexistent/COM9", EACCES);
    EXPECT_NE(denied.find("Permission denied; serial devices usually belong to the group dialout"),
              std::string::npos)
        << denied;
    // A port whose hardware is missing opens, and fails at its line settings.
    const std::string noHardware = plat::SerialSetUpFailure("COM1", "/nonexistent/ttyS0", EIO);
    EXPECT_EQ(noHardware, "serial: COM1 is /nonexistent/ttyS0, which cannot be set up as a serial "
                          "line: Input/output error")
        << noHardware;
}

TEST_F(SerialTest, ReadsAndWritesFailWhenThePortGoesAway) {
    SerialHandle h = SerialOpen("COM3", 4096, 512);
    ASSERT_GE(h, 0);
    sim().ClosePort(3);
    // A read finds it gone: a terminal hung up reads as at its end.
    char buf[8];
    EXPECT_EQ(SerialRead(h, buf, sizeof buf), 0u);
    EXPECT_TRUE(plat::SerialFailed(h));
    COMSTAT st{};
    EXPECT_NE(SerialGetStatus(h, &st) & CE_IOE, 0u);
    EXPECT_LT(SerialWrite(h, "$01M\r", 5), 5u);
    SerialClose(h);
}

TEST_F(SerialTest, AWriteThatCannotLeaveFailsInsteadOfBlocking) {
    folder.Stop(); // nobody reads the other side any more
    SerialHandle h = SerialOpen("COM3", 4096, 512);
    ASSERT_GE(h, 0);
    char block[4096] = {};
    for (int i = 0; i < 50; ++i) { // the terminal moves data on in the background
        while (write(h, block, sizeof block) > 0) {
        }
        usleep(2000);
    }
    EXPECT_EQ(SerialWrite(h, "$01M\r", 5), 0u);
    SerialClose(h); // does not wait for the held output
}

TEST_F(SerialTest, PurgeDropsQueuedInput) {
    SerialHandle h = SerialOpen("COM3", 4096, 512);
    ASSERT_GE(h, 0);
    ASSERT_EQ(SerialWrite(h, "$01M\r", 5), 5u);
    ASSERT_TRUE(sim().WaitForLines(1));
    ASSERT_TRUE(sim().WaitIdle());
    COMSTAT st{};
    for (int i = 0; i < 2000 && st.cbInQue < 8; ++i) {
        SerialWaitInput(h, 1);
        SerialGetStatus(h, &st);
    }
    EXPECT_EQ(st.cbInQue, 8u);
    SerialPurge(h, TRUE);
    SerialGetStatus(h, &st);
    EXPECT_EQ(st.cbInQue, 0u);
    SerialClose(h);
}

} // namespace
