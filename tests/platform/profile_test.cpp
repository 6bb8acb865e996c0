/*
 * Tests Windows-style profile calls on ini settings files: finding keys, listing a section,
 * editing in place while keeping each line's own end, replacing the file whole or not at all, and
 * refusing anything that is not a regular single-byte text file. Each test uses one file in the
 * temp folder, named after the process id and removed by SetUp and TearDown. The tests write and
 * read that file byte for byte.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class Profile : public ::testing::Test {
  protected:
    void SetUp() override { fs::remove(path); }
    void TearDown() override { fs::remove(path); }
    // Binary mode keeps "\r\n" and "\n" exactly as written.
    void write(const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
    std::string read() {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses stop the first argument from being read as a function declaration.
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string get(const char* section, const char* key) {
        char buffer[64];
        // A result of "(none)", the default, means the key was not found.
        GetPrivateProfileString(section, key, "(none)", buffer, sizeof buffer, path.c_str());
        return buffer;
    }
    std::string path =
        (fs::temp_directory_path() / ("profile-" + std::to_string(::getpid()) + ".ini")).string();
};

TEST_F(Profile, ReadsByTheWindowsRules) {
    // Mixes \r\n and \n ends, blanks around '=', a ';' comment, a '#' key, and a second spelling
    // of ComPort#1 that loses to the first.
    write("[Com Ports]\r\n"
          "NumComPorts = 2\r\n"
          "ComPort#1=1,9600\r\n"
          ";ComPort#2=commented\r\n"
          "#Note=not a comment\r\n"
          "comport#1=second match\r\n"
          "[settings]\n"
          "BusyTimeOut=250\n"
          "Quoted=\"a b\"\n");
    EXPECT_EQ(get("COM PORTS", "comport#1"), "1,9600") << "case-free, the first match wins";
    EXPECT_EQ(get("Com Ports", "ComPort#2"), "(none)");
    EXPECT_EQ(get("Com Ports", "#Note"), "not a comment");
    EXPECT_EQ(get("Settings", "Quoted"), "a b");
    EXPECT_EQ(GetPrivateProfileInt("Settings", "BusyTimeOut", 1500, path.c_str()), 250u);
    EXPECT_EQ(GetPrivateProfileInt("Settings", "Missing", 1500, path.c_str()), 1500u);
    // Only the leading digits of "1,9600" are read.
    EXPECT_EQ(GetPrivateProfileInt("Com Ports", "ComPort#1", 7, path.c_str()), 1u);
    EXPECT_EQ(get("Nowhere", "Key"), "(none)");

    // A 4-byte buffer gets 3 characters and the terminator, and the call returns 3.
    char small[4];
    EXPECT_EQ(
        GetPrivateProfileString("Com Ports", "ComPort#1", "", small, sizeof small, path.c_str()),
        3u);
    EXPECT_STREQ(small, "1,9");
}

TEST_F(Profile, SectionListsItsKeyLinesInFileOrder) {
    write("[Extend]\nDLL8 = a.so\n; DLL9=commented\nplain line\nDLL7=\"b c.so\"\n[Other]\nX=1\n");
    char buffer[64];
    // Entries come without blanks around '=' or quotes, skipping the ';' line and the line without
    // '='. The count 22 leaves out the last of the two terminators, hence n + 1 = 23 bytes
    // compared.
    DWORD n = GetPrivateProfileSection("extend", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("DLL8=a.so\0DLL7=b c.so\0\0", 23));
    char small[8];
    // Cut to 6 characters so both terminators fit in 8 bytes; 6 is returned.
    EXPECT_EQ(GetPrivateProfileSection("Extend", small, sizeof small, path.c_str()), 6u);
    EXPECT_EQ(std::string(small, 8), std::string("DLL8=a\0\0", 8)) << "cut, still ended twice";
    // buffer still held the earlier list, so buffer[0] shows that the missing section cleared it.
    EXPECT_EQ(GetPrivateProfileSection("Nowhere", buffer, sizeof buffer, path.c_str()), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(Profile, WritesInPlaceAndKeepsEveryOtherLine) {
    write("; settings\r\n[Com "
          "Ports]\r\nNumComPorts=1\r\nComPort#1=old\r\n\r\n[Settings]\r\nBusyTimeOut=100\r\n");
    // The key matches without regard to case but keeps the file's spelling. A new key follows the
    // section's last key, before its blank line. A new section is appended after an added blank
    // line, and all of these lines end in \r\n.
    ASSERT_TRUE(WritePrivateProfileString("com ports", "COMPORT#1", "new", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Com Ports", "MonitorOn", "1", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Extra", "Key", "v", path.c_str()));
    EXPECT_EQ(read(),
              "; settings\r\n[Com Ports]\r\nNumComPorts=1\r\nComPort#1=new\r\nMonitorOn=1\r\n\r\n"
              "[Settings]\r\nBusyTimeOut=100\r\n\r\n[Extra]\r\nKey=v\r\n");
}

// A file edited on both systems keeps each line's end; a new line takes the
// first line's, and a last line without one gets it once a line follows.
TEST_F(Profile, KeepsEachLinesOwnEnd) {
    // DLL1's line keeps its \n, while DLL8 takes \r\n from the first line.
    write("[Extend]\r\nDLL1=Other.DLL\n\n[Other]\r\nKey=1");
    ASSERT_TRUE(WritePrivateProfileString("Extend", "DLL8", "QarLink_3K.so", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Other", "Key", "2", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Other", "More", "3", path.c_str()));
    EXPECT_EQ(read(), "[Extend]\r\nDLL1=Other.DLL\nDLL8=QarLink_3K.so\r\n\n[Other]\r\nKey=2\r\n"
                      "More=3\r\n");
}

TEST_F(Profile, CreatesAMissingFile) {
    // With no first line to copy, the new file ends its lines in \n.
    ASSERT_TRUE(WritePrivateProfileString("Settings", "BusyTimeOut", "1500", path.c_str()));
    EXPECT_EQ(read(), "[Settings]\nBusyTimeOut=1500\n");
    EXPECT_EQ(get("Settings", "BusyTimeOut"), "1500");
}

// A write is whole or not at all: a settings file cut short by a full
// device (here the file size limit) keeps every line it had, and nothing is
// left beside it. Through a link the file it names is written, with its
// permissions.
TEST_F(Profile, AWriteReplacesTheFileWholeOrNotAtAll) {
    const std::string old = "[Com Ports]\nNumComPorts=1\nComPort#0=1,3,8,1,0,1\n";
    write(old);
    // Counts entries in the file's folder whose names start with a dot and the file's name; rfind
    // at 0 tests for that prefix.
    const auto besides = [&] {
        int count = 0;
        const std::string name = "." + fs::path(path).filename().string();
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            count += entry.path().filename().string().rfind(name, 0) == 0;
        return count;
    };
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the 16-byte limit fails with an error instead of ending
    // the process. The old content is already longer than that.
    const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const BOOL written = WritePrivateProfileString("Com Ports", "MonitorOn", "1", path.c_str());
    // Restored before any check, so nothing else in the test runs under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, xfsz);
    EXPECT_FALSE(written);
    EXPECT_EQ(read(), old);
    EXPECT_EQ(besides(), 0);

    const std::string link = path + ".link";
    fs::remove(link);
    fs::create_symlink(path, link);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WritePrivateProfileString("Com Ports", "MonitorOn", "1", link.c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(), old + "MonitorOn=1\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(besides(), 0);
    fs::remove(link);
}

// What is no regular file of text is told, reads as a missing file and is
// never written; a FIFO is not opened (an alarm ends the test, were it).
TEST_F(Profile, OnlyARegularTextFileServes) {
    // The length 10 is given because the UTF-16 text holds NUL bytes that would otherwise end the
    // string.
    const std::string utf16 = std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 10);
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string trouble;
    };
    const Case cases[] = {
        {"a folder", [&] { fs::create_directory(path); }, "is a folder"},
        {"a FIFO", [&] { mkfifo(path.c_str(), 0600); }, "is a FIFO (a named pipe), not a file"},
        {"a link to nothing", [&] { fs::create_symlink("/nonexistent/x.ini", path); },
         "is a link to /nonexistent/x.ini, which does not exist"},
        {"a link to a device", [&] { fs::create_symlink("/dev/null", path); },
         "is a device, not a file"},
        {"UTF-16 text", [&] { write(utf16); },
         "is UTF-16 text, not the single-byte text of an ini file"},
        {"a program",
         [&] {
             // Split so the escape \x7F does not take the E as a further hex digit. The first 0x00
             // is the fifth byte, so positions count from 1.
             write(std::string("\x7F"
                               "ELF\0\0\0\0",
                               8));
         },
         "holds binary data (the byte 0x00 at position 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all also clears the folder the first case makes.
        fs::remove_all(path);
        c.make();
        alarm(60);
        EXPECT_EQ(ProfileFileTrouble(path.c_str()), c.trouble);
        EXPECT_EQ(get("S", "Key"), "(none)");
        EXPECT_FALSE(WritePrivateProfileString("S", "Key", "1", path.c_str()));
        alarm(0);
        // The write through the dangling link must not have made the file it names.
        EXPECT_FALSE(fs::exists("/nonexistent/x.ini"));
    }
    fs::remove_all(path);
    EXPECT_EQ(ProfileFileTrouble(path.c_str()), "") << "none yet: a write makes it";
    write("[S]\r\nKey=\f1\x1A\r\n");
    EXPECT_EQ(ProfileFileTrouble(path.c_str()), "") << "blanks and line ends are text";
}

} // namespace
