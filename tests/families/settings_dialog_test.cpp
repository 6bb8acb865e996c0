// The family settings dialog driven by the scripted user, in the plug-in as
// the host loads it.
#include "host/measure_params.h"
#include "platform/window.h"
#include "tests/bus/sim_fixture.h"
#include "tests/families/family_fixture.h"
#include "tests/support/channel_buttons.h"

#include <fstream>

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

class SettingsDialog : public FamilyTest {
  protected:
    // Ports COM3 and COM12 in the driver's settings file, then the plug-in.
    void LoadWithPorts(const std::string& library = "QarLink_5K") {
        // Written before Load, so the plug-in reads the two ports; the list keeps the file's
        // order, COM3 then COM12.
        std::ofstream ini(folder / "XX02.ini");
        ini << "[Com Ports]\nNumComPorts=2\nComPort#0=3,3,8,1,0,1\nComPort#1=12,3,8,1,0,1\n";
        ini.close();
        Load(library);
    }
    // MODMSG_SETTINGS returns 1 even when the script ends with Cancel.
    static void Open(vnxhost::ModuleInstance* m) {
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
    }
};

TEST_F(SettingsDialog, ChannelBarRangeAndNamesReachTheModuleOnlyWithOK) {
    LoadWithPorts();
    vnxhost::ModuleInstance* m = Create("I5019-I_MODULE", 2);
    // Mask 0x0005 shows button 0 as current (1), button 1 off (0) and button 2 on (2); the
    // nonexistent button 8 reads 0.
    At<WORD>(m, 396) = 0x0005; // channels 0 and 2
    At<int32_t>(m, 400) = 12;
    At<int32_t>(m, 388) = 5;
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(ButtonState(d, 0), 1) << "current";
            EXPECT_EQ(ButtonState(d, 1), 0) << "off";
            EXPECT_EQ(ButtonState(d, 2), 2) << "on";
            EXPECT_EQ(ButtonState(d, 8), 0) << "the dialog has eight buttons";
            EXPECT_EQ(ui::Read(d, 1050).items, (std::vector<std::string>{"COM3", "COM12"}));
            EXPECT_EQ(ui::Read(d, 1050).text, "COM12");
            EXPECT_EQ(ui::Read(d, 1051).text, "5");
            EXPECT_EQ(ui::Read(d, 1054).items.size(), 6u);
            EXPECT_EQ(ui::Read(d, 1054).text, "+/- 10 V");
            EXPECT_EQ(ui::Read(d, 23021).text, "Vin 0");
            EXPECT_EQ(ui::Read(d, 23021).limit, 20);
        }),
        step::Type(23021, "Supply voltage of 20"),
        step::Pick(1054, 3), // +/- 500 mV: mV on every channel
        step::DoubleClick(23003),
        step::Inspect([](HWND d) {
            EXPECT_EQ(ButtonState(d, 1), 1);
            EXPECT_EQ(ButtonState(d, 0), 2);
            EXPECT_EQ(ui::Read(d, 23931).text, "mV");
        }),
        step::Type(23021, "Current"),
        step::Pick(1050, 0),
        step::Pick(1051, 17),
        step::Type(23018, "Rack 1"),
        step::OK(),
    });
    Open(m);
    // Channel names lie 24 bytes apart from offset 4: channel 0 at 4, channel 1 at 28.
    EXPECT_EQ(Text(m, 4), "Supply voltage of 20") << "20 characters are kept whole";
    EXPECT_EQ(Text(m, 4 + 24), "Current");
    EXPECT_EQ(At<WORD>(m, 396), 0x0007);
    EXPECT_EQ(At<int32_t>(m, 392), 11);
    // Units lie 64 bytes apart from 488: channel 7 at 936 gets "mV", while channel 8 at 1000,
    // beyond the eight buttons, keeps "V".
    EXPECT_EQ(Text(m, 488 + 7 * 64), "mV");
    EXPECT_EQ(Text(m, 488 + 8 * 64), "V") << "channels beyond the module keep theirs";
    EXPECT_EQ(At<int32_t>(m, 400), 3);
    // The address list's index is the address: picking entry 17 stores 17.
    EXPECT_EQ(At<int32_t>(m, 388), 17);
    EXPECT_EQ(std::string(m->record.name), "Rack 1");
    // The mask 0x0007 gives three outputs once OK is pressed.
    EXPECT_EQ(int{m->record.outputCount}, 3);
    EXPECT_EQ(int{m->record.outputChannel[2]}, 3);

    std::vector<BYTE> before = m->settings;
    // Switching channel 1 off and changing the range, then cancelling, must leave every settings
    // byte as it was.
    ui::Script({step::RightDoubleClick(23002), step::Pick(1054, 0), step::Cancel()});
    Open(m);
    EXPECT_EQ(m->settings, before) << "Cancel changes nothing";
    EXPECT_TRUE(vnxhost::OutstandingMemory().empty()) << "the working copy went back";
}

TEST_F(SettingsDialog, TestButtonAsksTheModuleOnTheChosenPortAndAddress) {
    // A simulated module on port 3 at address 7 answers the Test button through the simulator's
    // folder, which is started in lockstep before the plug-in loads.
    bustest::SimFolder sims;
    ASSERT_TRUE(sims.sim().AddPort(3));
    modsim::SimModule module;
    module.address = 7;
    module.model = 5019;
    sims.sim().AddModule(3, module);
    sims.StartLockstep();
    LoadWithPorts();
    vnxhost::ModuleInstance* m = Create("I5019-I_MODULE");
    // Entry 0 is COM3 and entry 7 is address 7; Test (1052) then queries that port and address.
    ui::Script({step::Pick(1050, 0), step::Pick(1051, 7), step::Click(1052), step::Cancel()});
    Open(m);
    ASSERT_EQ(ui::MessageBoxes().size(), 1u);
    EXPECT_EQ(ui::MessageBoxes()[0].caption, "Test module: COM3, address 7");
    EXPECT_NE(ui::MessageBoxes()[0].text.find("Module type 5019"), std::string::npos)
        << ui::MessageBoxes()[0].text;
    sims.Stop();
}

struct TypeListCase {
    const char* library;
    const char* className;
    int entry;
    int stored;
    // The first entry's text, which shows which Brand's list was loaded.
    const char* first;
    size_t entries;
};

// The stored value is not the list index: under XX03, entry 6 stores 6 and entry 7 stores 14, and
// the Plain list's entry 8 stores 22.
TEST_F(SettingsDialog, ThermocoupleListsFollowTheBrand) {
    const TypeListCase cases[] = {
        {"Plain_5K", "KR2054_MODULE", 8, 22, "Type J", 9},
        {"XX03_5K", "S5054_I_MODULE", 6, 6,
         "\xB1"
         "15 mV",
         16},
        {"XX03_5K", "S5054_I_MODULE", 7, 14,
         "\xB1"
         "15 mV",
         16},
        {"QarLink_5K", "I5054P_I_MODULE", 17, 24,
         "\xB1"
         "15 mV",
         18},
    };
    for (const TypeListCase& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " entry " + std::to_string(c.entry));
        vnxhost::Reset();
        // Any library file of that name left in the folder is removed before this Brand's plug-in
        // is loaded.
        std::filesystem::remove(folder / (std::string(c.library) + ".so"));
        Load(c.library);
        vnxhost::ModuleInstance* m = Create(c.className);
        ui::Script({step::Pick(1053, c.entry), step::OK()});
        Open(m);
        EXPECT_EQ(At<int32_t>(m, 392), c.stored);
        // Picking a type leaves channel 0's unit text as it was.
        EXPECT_EQ(Text(m, 488), "\xB0"
                                "C")
            << "a type leaves the units";
        ui::Script({step::Inspect([&](HWND d) {
                        auto list = ui::Read(d, 1053);
                        EXPECT_EQ(list.items.size(), c.entries);
                        EXPECT_EQ(list.items[0], c.first);
                        EXPECT_EQ(list.selection, c.entry) << "shown again on reopening";
                    }),
                    step::Cancel()});
        Open(m);
    }
}

// I5007 keeps one type per channel: channel 0 at offset 392 and channel 1 at 396. A pick made
// while no channel is current is discarded.
TEST_F(SettingsDialog, UniversalInputsKeepATypePerChannel) {
    Load();
    vnxhost::ModuleInstance* m = Create("I5007_I_MODULE", 2);
    ui::Script({
        step::Pick(1053, 7), // channel 0: -10..10 V
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 23931).text, "V"); }),
        step::Click(23003), // channel 1 becomes current
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 1053).selection, 0);
            EXPECT_EQ(ui::Read(d, 1053).items.size(), 21u);
            EXPECT_EQ(ui::Read(d, 1053).items[20], "Type M Thermocouple ( -200 - 100 C)");
        }),
        step::Pick(1053, 12),
        step::RightDoubleClick(23003), // no channel current any more
        step::Pick(1053, 3),           // changes nothing
        step::OK(),
    });
    Open(m);
    EXPECT_EQ(At<int32_t>(m, 392), 7);
    EXPECT_EQ(At<int32_t>(m, 396), 12);
    // Channel 0's unit, at 552, follows its voltage range; channel 1's, 64 bytes on, keeps the
    // default.
    EXPECT_EQ(Text(m, 552), "V");
    EXPECT_EQ(Text(m, 552 + 64), "\xB0"
                                 "C");
    // The right double-click switched channel 1 off, so only channel 0's bit remains in the mask
    // at 456.
    EXPECT_EQ(At<WORD>(m, 456), 0x0001);
}

// kr2098's RTD list: the entry chosen is stored as its module code.
TEST_F(SettingsDialog, Kr2098StoresTheChosenRtdCode) {
    Load("QarLink_5K");
    vnxhost::ModuleInstance* m = Create("I5098_I_MODULE");
    // Entry 10 is stored as the module code 0x2A, not as its index.
    ui::Script({step::Pick(1125, 10), step::OK()});
    Open(m);
    EXPECT_EQ(At<int32_t>(m, 396), 0x2A);
    ui::Script({step::Inspect([&](HWND d) {
                    auto list = ui::Read(d, 1125);
                    ASSERT_EQ(list.items.size(), 11u);
                    EXPECT_EQ(list.items[10], " Pt-1000, -200\xB0"
                                              "C...+600\xB0"
                                              "C, alpha=0.00385");
                    EXPECT_EQ(list.selection, 10);
                }),
                step::Cancel()});
    Open(m);
}

// While running, the port, address, Test and range controls are disabled, but the channel name and
// OK stay usable. With no ports configured, repeated focus on the port fields shows the notice
// once per opening.
TEST_F(SettingsDialog, WhileRunningTheHardwareIsLockedAndTheNoticeComesOnce) {
    Load();
    vnxhost::ModuleInstance* m = Create("I5019-I_MODULE");
    vnxhost::SetExperimentRunning(true);
    ui::Script({
        step::Inspect([](HWND d) {
            for (int id : {1050, 1051, 1052, 1054})
                EXPECT_FALSE(ui::Read(d, id).enabled) << id;
            EXPECT_TRUE(ui::Read(d, 23021).enabled);
            EXPECT_TRUE(ui::Read(d, 1).enabled);
        }),
        step::Cancel(),
    });
    Open(m);
    vnxhost::SetExperimentRunning(false);
    ui::Script({step::Focus(1050), step::Focus(1051), step::Focus(1050), step::Focus(23019),
                step::Help(), step::Help(), step::Cancel()});
    Open(m);
    ASSERT_EQ(ui::MessageBoxes().size(), 1u) << "no ports: told once per opening";
    EXPECT_EQ(ui::MessageBoxes()[0].text,
              "No serial ports are defined.\nPlease add new ports in menu 'Serial Port "
              "Configuration'.");
    ASSERT_EQ(ui::HelpCalls().size(), 2u);
    // The last field to take the focus was the comment (23019), so the first Help opens its topic.
    EXPECT_EQ(ui::HelpCalls()[0].data, 13030u) << "the comment's topic in the host's help";
    EXPECT_EQ(ui::HelpCalls()[1].data, 1115u) << "then the family's";
}

} // namespace

namespace {

// One Help case: the steps before Help, the topic expected from the first Help, and whether that
// topic is in a different file from the second one's.
struct HelpCase {
    const char* what;
    std::vector<plat::ui::Step> before; // what the person did before pressing Help
    DWORD context;
    bool hostFile;
};

// Two Helps per opening: the first follows the last edit or channel action (a list's focus keeps
// the earlier field's topic), and the second always falls back to the family's 1115.
TEST_F(SettingsDialog, HelpFollowsTheFieldThatLastTookTheFocus) {
    Load();
    vnxhost::ModuleInstance* m = Create("I5019-I_MODULE", 2);
    const HelpCase cases[] = {
        {"just opened", {}, 1115, false},
        {"module name", {step::Focus(23019), step::Type(23018, "A")}, 13020, true},
        {"comment", {step::Focus(23019)}, 13030, true},
        {"channel name", {step::Type(23021, "x")}, 14650, true},
        {"a list keeps the field's topic",
         {step::Type(23021, "x"), step::Focus(1050)},
         14650,
         true},
        {"channel chosen after typing its name",
         {step::Type(23021, "x"), step::Click(23003)},
         10030,
         true},
        {"channel switched on", {step::Type(23019, "c"), step::DoubleClick(23005)}, 10030, true},
        {"current channel clicked", {step::Type(23021, "x"), step::Click(23002)}, 10030, true},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui::ClearRecords();
        std::vector<plat::ui::Step> steps = c.before;
        // Help, Help, Cancel are appended to each case's steps, so every script ends the dialog.
        steps.insert(steps.end(), {step::Help(), step::Help(), step::Cancel()});
        ui::Script(steps);
        Open(m);
        ASSERT_EQ(ui::HelpCalls().size(), 2u);
        EXPECT_EQ(ui::HelpCalls()[0].data, c.context);
        EXPECT_EQ(ui::HelpCalls()[0].command, 1u);
        EXPECT_EQ(ui::HelpCalls()[0].file != ui::HelpCalls()[1].file, c.hostFile)
            << "the shared fields' topics are in the host's file";
        EXPECT_EQ(ui::HelpCalls()[1].data, 1115u) << "a Help starts over with the family's topic";
    }
}

} // namespace

namespace {

TEST_F(SettingsDialog, TheCaptionFollowsTheBrand) {
    struct Case {
        const char* library;
        std::vector<std::pair<const char*, const char*>> captions; // class, caption
    } cases[] = {
        {"Plain_5K",
         {{"KR2019_MODULE", "XX02 Module KR-2019 (Voltage Measurement)"},
          {"KR2054_MODULE", "XX02 Module KR-2054 (Thermocouple Measurement)"},
          {"KR2007_MODULE", "Dialog"}}},
        {"XX01_5K",
         {{"1019_MODULE", "XX01-1019"},
          {"1054_MODULE", "XX01-1054"},
          {"1007_MODULE", "XX01-1007"}}},
        {"XX04_5K", {{"ZELV8_MODULE", "DE04 ZEL-V8"}, {"ZVTH8_MODULE", "DE04 ZEL-VTH8"}}},
        {"XX03_5K",
         {{"S5019-I_MODULE", "XX03 5019-I"},
          {"S5054_I_MODULE", "XX03 S5054-I"},
          {"S5007_I_MODULE", "XX03 S5007-I"}}},
        {"QarLink_5K",
         {{"I5019-I_MODULE", "QARD 5019-I"},
          {"I5054_I_MODULE", "QARD I5054-I"},
          {"I5054P_I_MODULE", "QARD I5054P-I"},
          {"I5007_I_MODULE", "QARD I5007-I"},
          {"I5098_I_MODULE", "QARD-5098-I"}}},
        {"XX05_5K",
         {{"O2019_MODULE", "TVL 2019"},
          {"O2054_MODULE", "TVL-2054"},
          {"O2007_MODULE", "TVL-2007"}}},
        {"XX06_5K",
         {{"S3019_MODULE", "VA06-3019"},
          {"S3054_MODULE", "VA06-3054"},
          {"S3007_MODULE", "VA06-3007"}}},
    };
    for (const Case& c : cases) {
        vnxhost::Reset();
        Load(c.library);
        for (const auto& [className, caption] : c.captions) {
            SCOPED_TRACE(className);
            vnxhost::ModuleInstance* m = Create(className);
            ui::Script({step::Inspect([&](HWND d) {
                            // Every expected caption fits in the 64-byte buffer, so GetWindowText
                            // returns it without truncation.
                            char text[64] = "";
                            GetWindowText(d, text, sizeof text);
                            EXPECT_STREQ(text, caption);
                        }),
                        step::Cancel()});
            Open(m);
        }
    }
}

} // namespace
