// The RS-232 monitor's dialog and log file, reached through the port dialog.
#include "bus/monitor_log.h"
#include "bus/port_dialogs.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "settings_fixture.h"

#include <vector>

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;

// Tests the RS-232 monitor's ring of logged lines and notes, both as shown in its list and as
// saved to a file. The monitor is started with the test clock at 10000 ms, and at() sets the clock
// before each entry. inMonitor opens the monitor from the port dialog, runs the given steps and
// closes both dialogs. Times are seconds from the monitor's time base. Entries are numbered 0 for
// the newest, with older ones counting down into negative numbers.
enum : int { kMonitorButton = 1005, kList = 1030, kClear = 1031, kRefresh = 1032, kFile = 1033 };

class Monitor : public SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        plat::clock::UseTestClock(kBase);
        MonitorStart();
    }

    // Every read of the test clock moves it on by 1 ms: set it before each entry.
    static void at(DWORD ms) { plat::clock::Set(kBase + ms); }
    static constexpr DWORD kBase = 10000;

    // Opens the monitor from the port dialog, runs `steps` in it, closes both.
    void inMonitor(std::vector<ui::Step> steps) {
        std::vector<ui::Step> all{step::Click(kMonitorButton)};
        for (auto& s : steps)
            all.push_back(s);
        all.push_back(step::In("DLG_RS232MON", step::OK()));
        all.push_back(step::In("DLG_COM_PORTS", step::Cancel()));
        ui::Script(all);
        ShowComPortsDialog();
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    }
};

// Builds a step that checks the list holds exactly these lines with the last one selected. An
// empty list must show selection -1 and no focus.
ui::Step ExpectLines(std::vector<std::string> lines) {
    return step::Inspect([lines](HWND d) {
        ui::ControlState list = ui::Read(d, kList);
        EXPECT_EQ(list.items, lines);
        EXPECT_EQ(list.selection, static_cast<int>(lines.size()) - 1) << "the newest is selected";
        EXPECT_EQ(list.focused, !lines.empty());
    });
}

// A sent line is marked + and a received one -. The trailing \r is dropped, and the received line
// is cut to 23 characters. The note logged at 1524 ms shows as 1.52 sec.
TEST_F(Monitor, LinesAndNotesNumberedFromTheNewest) {
    at(1500);
    MonitorLogLine(2, TRUE, "$01M\r");
    at(1520);
    MonitorLogLine(2, FALSE, "!01ABCDEFGHIJKLMNOPQRSTUVWXYZ\r");
    at(1524);
    MonitorLogNote("Time Out");
    at(1530);
    MonitorLogPortNote(2, "Reopen COM");
    inMonitor({ExpectLines({
        "-3:\tCOM2 \t1.50 sec\t+\t$01M",
        "-2:\tCOM2 \t1.52 sec\t-\t!01ABCDEFGHIJKLMNOPQRST",
        "-1:\t-- ! --\t1.52 sec\t \tTime Out",
        "0:\tCOM2 \t1.53 sec\t \tReopen COM",
    })});
}

// 300 notes 10 ms apart leave n44 to n299 in the ring, since 300 - 256 = 44 and n44 was logged at
// 440 ms.
TEST_F(Monitor, KeepsTheLast256Of300) {
    for (int i = 0; i < 300; ++i) {
        at(static_cast<DWORD>(i) * 10);
        MonitorLogNote(("n" + std::to_string(i)).c_str());
    }
    inMonitor({step::Inspect([](HWND d) {
        std::vector<std::string> items = ui::Read(d, kList).items;
        ASSERT_EQ(items.size(), 256u);
        EXPECT_EQ(items.front(), "-255:\t-- ! --\t0.44 sec\t \tn44");
        EXPECT_EQ(items.back(), "0:\t-- ! --\t2.99 sec\t \tn299");
    })});
}

// The experiment start at 500 ms makes the earlier note read -0.50 sec and the line at 750 ms read
// 0.25 sec. Clear at 3766 ms empties the list and restarts the base, so the stop at 5000 ms reads
// 1.23 sec once Refresh shows it.
TEST_F(Monitor, TimeBaseRestartsWithTheExperimentAndWithClear) {
    at(0);
    MonitorLogNote("before");
    at(500);
    MonitorExperimentStarted();
    MonitorExperimentStarted(); // a second module: noted once
    at(750);
    MonitorLogLine(1, TRUE, "#010");
    inMonitor({
        ExpectLines({
            "-2:\t-- ! --\t-0.50 sec\t \tbefore",
            "-1:\t-- ! --\t0.00 sec\t \tExperiment started",
            "0:\tCOM1 \t0.25 sec\t+\t#010",
        }),
        step::Inspect([](HWND) { at(5000 - 1234); }),
        step::Click(kClear),
        step::Inspect([](HWND d) { EXPECT_TRUE(ui::Read(d, kList).items.empty()); }),
        step::Inspect([](HWND) {
            at(5000); // Clear restarted the time base at 5000 - 1234
            MonitorExperimentStopped();
        }),
        step::Click(kRefresh),
        ExpectLines({"0:\t-- ! --\t1.23 sec\t \tExperiment stopped"}),
    });
    // A second stop while already stopped must add no entry.
    MonitorExperimentStopped();
    EXPECT_EQ(MonitorCount(), 1) << "stopped once";
}

// The file differs from the list: a space follows the + or - mark, notes show as --!--, and each
// line ends in CR LF.
TEST_F(Monitor, LogFileLinesEndInCrLf) {
    at(0);
    MonitorLogLine(3, TRUE, "$03M");
    at(40);
    MonitorLogLine(3, FALSE, "!037017");
    at(2040);
    MonitorLogNote("Repeat");
    at(3000);
    MonitorLogPortNote(3, "Skipped 12 samples");
    inMonitor({
        step::Click(kFile),
        step::Inspect([this](HWND d) {
            EXPECT_EQ(ui::DialogName(d), plat::kSaveFileDialogName);
            EXPECT_EQ(ui::Read(d, plat::kFileNameField).text, "Logfile0.txt");
            EXPECT_EQ(ui::Read(d, plat::kFolderLabel).text, folder.string() + "/");
        }),
        step::OK(),
    });
    EXPECT_EQ(readFile("Logfile0.txt"), "-3:\tCOM3 \t0.00 sec\t+ $03M\r\n"
                                        "-2:\tCOM3 \t0.04 sec\t- !037017\r\n"
                                        "-1:\t--!--\t2.04 sec\t  Repeat\r\n"
                                        "0:\tCOM3 \t3.00 sec\t  Skipped 12 samples\r\n");
    EXPECT_TRUE(vnxhost::Warnings().empty());
}

// Cancel writes nothing. A path inside a missing folder must give the open-failure warning.
TEST_F(Monitor, SaveCancelledOrUnwritable) {
    MonitorLogNote("x");
    inMonitor({
        step::Click(kFile),
        step::Cancel(),
        step::Click(kFile),
        step::Type(plat::kFileNameField, (folder / "missing" / "log.txt").string()),
        step::OK(),
    });
    EXPECT_FALSE(std::filesystem::exists(file("Logfile0.txt")));
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "Error");
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Could not open file");
    EXPECT_EQ(MonitorCount(), 1) << "the ring is unchanged";

    // A device that takes no byte (a full disk): the log is not saved.
    plat::ui::QueueMessageBoxAnswer(IDYES); // replace what is there
    inMonitor({
        step::Click(kFile),
        step::Type(plat::kFileNameField, "/dev/full"),
        step::OK(),
    });
    ASSERT_EQ(vnxhost::Warnings().size(), 2u);
    EXPECT_EQ(vnxhost::Warnings()[1].caption, "Error");
    EXPECT_EQ(vnxhost::Warnings()[1].text, "Could not write file");
}

// With the monitor stopped, its button is disabled and a forced click opens no monitor dialog. The
// next step, Cancel in the port dialog, is therefore still met, and the log stays empty.
TEST_F(Monitor, DialogEndsAtOnceWhenTheMonitorIsOff) {
    MonitorStop();
    ui::Script({step::Inspect([](HWND d) {
                    EXPECT_FALSE(ui::Read(d, kMonitorButton).enabled);
                    // As if the button were pressed anyway.
                    SendMessage(d, WM_COMMAND, kMonitorButton, 0);
                }),
                step::In("DLG_COM_PORTS", step::Cancel())});
    ShowComPortsDialog();
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
}

} // namespace
