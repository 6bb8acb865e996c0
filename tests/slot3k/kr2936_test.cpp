// The analog output card kr2936 against a simulated slot controller: its
// configuration and writes, the values it holds back, its channels rebuilt at
// load, and its settings dialog down to the lines it makes the card get.
#include "platform/dialog.h"
#include "tests/slot3k/analog_card_fixture.h"
#include "tests/support/channel_buttons.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;
using analogcards::Cs;
using analogcards::Lines;

// Offsets into the module's settings bytes. The watchdog time is an int32 4 bytes past
// kWatchdogOn. Range and slew-rate codes are int32 arrays with one entry per channel, 4 bytes
// apart. Channel 1's unit text is read 64 bytes past kUnit.
constexpr size_t kMask = 396, kWatchdogOn = 400, kSafeValue = 408, kPort = 472, kUnit = 560,
                 kRange = 1648, kSlewRate = 1712;
// Experiment time of each start. PassAt takes its times relative to this, so t = 0 is the first
// due time after the start.
constexpr double kStart = 50.0;

class Kr2936 : public analogcards::AnalogCardTest {
  protected:
    // Each test begins at kStart with the card types registered under QARL, before any module is
    // placed.
    void SetUp() override {
        AnalogCardTest::SetUp();
        vnxhost::SetExperimentTime(kStart);
        Register(BRAND_QARL);
    }
    // Every module here is the kr2936 class. The fixture's placement takes the mask and port
    // offsets of this card's record.
    vnxhost::ModuleInstance* Module(int address, int slot, WORD mask) {
        return AnalogCardTest::Module("I2936O_MODULE", true, address, slot, mask, kMask, kPort);
    }
    // Returns a reference, so a test can set a channel's range code before the start. For example,
    // channel 1's code is at 1648 + 4 = 1652.
    static int32_t& Range(vnxhost::ModuleInstance* m, int c) {
        return At<int32_t>(m, kRange + 4 * static_cast<size_t>(c));
    }
    // Same layout as Range, from kSlewRate.
    static int32_t& SlewRate(vnxhost::ModuleInstance* m, int c) {
        return At<int32_t>(m, kSlewRate + 4 * static_cast<size_t>(c));
    }
    // Channel names are 24-byte fields from offset 4, so channel 1's name starts at 28. The field
    // is read as a NUL-terminated string.
    static std::string Name(vnxhost::ModuleInstance* m, int c) {
        return reinterpret_cast<const char*>(m->settings.data() + 4 + 24 * static_cast<size_t>(c));
    }
    // The module's cycles at `t` seconds after its start until each input's
    // due time has moved past it.
    static bool PassAt(vnxhost::ModuleInstance* m, double t) {
        // Sets the experiment time first, so every ProcessModule call below sees the same time t.
        vnxhost::SetExperimentTime(kStart + t);
        return CycleUntil(
            [&] {
                // Input 0's due time is nextDue and input k's is laterDue[k - 1]. The predicate
                // stays false while any due time is still at or before t. With no inputs it holds
                // at once.
                for (int k = 0; k < m->record.inputCount; ++k) {
                    const auto& rt = tmpl::RuntimeOf<tmpl::ChannelDueRuntime>(&m->record);
                    if ((k == 0 ? rt.nextDue : rt.laterDue[k - 1]) <= t)
                        return false;
                }
                return true;
            },
            [&] { vnxhost::ProcessModule(m); });
    }
    // Queues one sample as the input's newest block; the next pass picks it up.
    static void Feed(vnxhost::ModuleInstance* m, int input, float value) {
        vnxhost::QueueInputBlock(&m->record, input, {value});
    }
};

// Each case starts the module, feeds one value per input and passes once at t = 0, then checks the
// lines sent. A second pass at t = 1 must send nothing. The card's two channels are checked
// afterwards.
TEST_F(Kr2936, StartSetsEachUsedChannelsRangeAndSlewRateThenWritesOnChange) {
    struct Case {
        const char* what;
        int address, slot;
        WORD mask;
        bool checksum;
        Lines start;
        std::vector<float> inputs;
        Lines writes;
        std::vector<double> outputs; // the card's channels 0 and 1 afterwards
    } cases[] = {
        {"both channels",
         1,
         2,
         0x03,
         false,
         {"$012", "$01T", "$01S2C0A320C", "$01S2C1A3000"},
         {5.0f, 12.5f},
         {"#01S2C0+05.000", "#01S2C1+12.500"},
         {5.0, 12.5}},
        {"with checksums",
         1,
         2,
         0x03,
         true,
         {"$012", "$012", Cs("$012"), Cs("$01T"), Cs("$01S2C0A324C"), Cs("$01S2C1A3040")},
         {5.0f, 12.5f},
         {Cs("#01S2C0+05.000"), Cs("#01S2C1+12.500")},
         {5.0, 12.5}},
        {"only channel 1: its one input drives it",
         0x1A,
         7,
         0x02,
         false,
         {"$1A2", "$1AT1", "$1AS7C1A3000"},
         {7.25f},
         {"#1AS7C1+07.250"},
         {0.0, 7.25}},
    };
    // All cases reuse the QARL registration from SetUp. The previous case's controller is moved
    // off its address at the end of each iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With checksum set, the case's start lines show the first query going out twice plain
        // before the checksummed lines.
        modsim::SimModule* controller = Controller(c.address, c.slot, 3036, c.checksum);
        vnxhost::ModuleInstance* m = Module(c.address, c.slot, c.mask);
        ASSERT_TRUE(m);
        Range(m, 0) = 2; // 0..10 V, slew rate code 3
        SlewRate(m, 0) = 3;
        Range(m, 1) = 0; // 0..20 mA, no slew-rate limit
        // The previous case's passes moved the clock to kStart + 1, so the start is put back on
        // kStart.
        vnxhost::SetExperimentTime(kStart);
        sim().ClearLines();
        ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
        EXPECT_EQ(sentTexts(), c.start);
        sim().ClearLines();
        // One sample per input. In the third case only channel 1 is in the mask, so its single
        // input, input 0, drives channel 1.
        for (size_t k = 0; k < c.inputs.size(); ++k)
            Feed(m, static_cast<int>(k), c.inputs[k]);
        ASSERT_TRUE(PassAt(m, 0.0)) << ScanErrorText(1);
        // The writes leave through the simulated bus, so the test waits for the expected count,
        // bounded by 1000.
        sim().WaitForLines(c.writes.size(), 1000);
        EXPECT_EQ(sentTexts(), c.writes);
        // Unchanged values are not written again at the next due time.
        sim().ClearLines();
        ASSERT_TRUE(PassAt(m, 1.0)) << ScanErrorText(1);
        // Waits for the bus to go idle so that a late write would still show up in the empty
        // check.
        sim().WaitIdle();
        EXPECT_TRUE(sentTexts().empty());
        // The card's channel values are read inside Edit, as the other tests read controller
        // state.
        sim().Edit([&] {
            const modsim::SimCard& card = controller->cards[static_cast<size_t>(c.slot)];
            EXPECT_EQ(card.analogOut[0], c.outputs[0]);
            EXPECT_EQ(card.analogOut[1], c.outputs[1]);
        });
        EXPECT_TRUE(vnxhost::Warnings().empty());
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
        vnxhost::DeleteModule(m);
        sim().Edit([&] { controller->address = 0xFF; }); // out of the next case's way
    }
}

TEST_F(Kr2936, AValueIsHeldInItsChannelsRangeAndOneThatIsNoNumberIsNotWritten) {
    // Channel 0 is 0..10 V and channel 1 is 4..20 mA. In step 1, 12.5 is held at 10 and -5 at 4.
    // In step 2, NaN leaves channel 0 at 10 and 25 is held at 20. In step 3, -1 becomes 0 and NaN
    // leaves channel 1 at 20. Only the channels that change are written.
    struct Step {
        float channel0, channel1;
        Lines writes;
        double held0, held1; // what the card puts out afterwards
    } steps[] = {
        {12.5f, -5.0f, {"#02S0C0+10.000", "#02S0C1+04.000"}, 10.0, 4.0},
        {std::nanf(""), 25.0f, {"#02S0C1+20.000"}, 10.0, 20.0},
        {-1.0f, std::nanf(""), {"#02S0C0+00.000"}, 0.0, 20.0},
    };
    modsim::SimModule* controller = Controller(2, 0, 3036);
    vnxhost::ModuleInstance* m = Module(2, 0, 0x03);
    ASSERT_TRUE(m);
    Range(m, 0) = 2; // 0..10 V
    Range(m, 1) = 1; // 4..20 mA
    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
    // Each step's pass falls one second after the one before, at that step's due time.
    double t = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(t);
        sim().ClearLines();
        Feed(m, 0, s.channel0);
        Feed(m, 1, s.channel1);
        ASSERT_TRUE(PassAt(m, t)) << ScanErrorText(1);
        sim().WaitForLines(s.writes.size(), 1000);
        // WaitIdle after WaitForLines catches a line beyond the expected ones.
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), s.writes);
        sim().Edit([&] {
            EXPECT_EQ(controller->cards[0].analogOut[0], s.held0);
            EXPECT_EQ(controller->cards[0].analogOut[1], s.held1);
        });
        t += 1.0;
    }
    EXPECT_TRUE(vnxhost::Warnings().empty()) << "no bus error";
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
}

TEST_F(Kr2936, TheCardInTheSlotDecidesWhetherTheModuleStarts) {
    struct Case {
        const char* what;
        const char* code; // what the controller reports for slot 1; null: no type query
        int started;
        const char* warning;
    } cases[] = {
        {"the output card", "36", 1, nullptr},
        {"an input card", "19", 0, "Wrong module type connected."},
        // Type 0 passes; the module without slots then refuses the configuration.
        {"no type read", nullptr, 0, "Communication problem with this module occured."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modsim::SimModule* controller = Controller(1, 1, 3036);
        // Either the slot reports another card code, or the simulated module stops acting as a
        // controller, so no type query is answered.
        sim().Edit([&] {
            if (c.code)
                controller->cards[1].code = c.code;
            else
                controller->controller = false;
        });
        vnxhost::ModuleInstance* m = Module(1, 1, 0x01);
        ASSERT_TRUE(m);
        vnxhost::ClearRecords();
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), c.started);
        if (c.warning) {
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
            // A refused start also stops the experiment exactly once.
            EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
        } else {
            EXPECT_TRUE(vnxhost::Warnings().empty());
        }
        // Stop is sent whether or not the start succeeded; its result is not checked.
        vnxhost::SendModuleMessage(m, MODMSG_STOP);
        vnxhost::DeleteModule(m);
        // Moves this controller off address 1, so the next case's controller is the one that
        // answers there.
        sim().Edit([&] { controller->address = 0xFF; });
    }
}

// Going by the cases: channel numbers 1 and 2 map to mask bits 0x01 and 0x02. A -1 or a 0 becomes
// 1, and {2, 2} becomes {1, 2} with mask 0x03.
TEST_F(Kr2936, TheMaskFollowsTheInputsChannelNumbersAtLoad) {
    struct Case {
        const char* what;
        int inputs;
        std::vector<int32_t> numbers; // as the host loaded them
        WORD mask;
        std::vector<int32_t> numbered; // afterwards
    } cases[] = {
        {"channel 1 alone", 1, {2}, 0x02, {2}},
        {"both", 2, {1, 2}, 0x03, {1, 2}},
        {"a number that names no channel", 1, {-1}, 0x01, {1}},
        {"one channel twice", 2, {2, 2}, 0x03, {1, 2}},
        {"nothing numbered", 1, {0}, 0x01, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One mask bit per input; for example, 2 inputs give (1 << 2) - 1 = 0x03.
        vnxhost::ModuleInstance* m = Module(1, 0, static_cast<WORD>((1u << c.inputs) - 1));
        ASSERT_TRUE(m);
        At<WORD>(m, kMask) = 0xFFFF; // not kept by the worksheet
        // Writes the numbers straight into the record, 4 bytes each, as the host would have loaded
        // them.
        std::memcpy(m->record.inputChannel, c.numbers.data(), 4 * c.numbers.size());
        vnxhost::ClearRecords();
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_LOADED), 1);
        EXPECT_EQ(At<WORD>(m, kMask), c.mask);
        std::vector<int32_t> numbered(c.numbers.size());
        std::memcpy(numbered.data(), m->record.inputChannel, 4 * numbered.size());
        EXPECT_EQ(numbered, c.numbered);
        EXPECT_TRUE(vnxhost::Warnings().empty());
        vnxhost::DeleteModule(m);
    }
}

// The host's check of a module's size takes no more inputs than the card has
// channels: a third or fourth input would be refused at the start.
TEST_F(Kr2936, TheSizeCheckTakesTheCardsTwoChannelsAtMost) {
    vnxhost::ModuleInstance* m = Module(1, 0, 0x01);
    ASSERT_TRUE(m);
    for (int inputs = 0; inputs <= 4; ++inputs) {
        ModuleRecord proposed{};
        proposed.inputCount = inputs;
        // Only 1 or 2 inputs are accepted; 0, 3 and 4 are refused.
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_CHECK_CHANNELS, 0,
                                             reinterpret_cast<LPARAM>(&proposed)),
                  inputs >= 1 && inputs <= 2 ? 1 : 0)
            << inputs;
    }
    vnxhost::DeleteModule(m);
}

TEST_F(Kr2936, FromTheDialogToTheWire) {
    modsim::SimModule* controller = Controller(1, 3, 3036);
    vnxhost::ModuleInstance* m = Module(0, 0, 0x01);
    ASSERT_TRUE(m);
    // The script is queued before MODMSG_SETTINGS opens the dialog, and its steps run against that
    // dialog in order.
    ui::Script({
        step::Inspect([](HWND d) {
            char caption[40] = "";
            GetWindowText(d, caption, sizeof caption);
            EXPECT_STREQ(caption, "QARD-24036");
            EXPECT_EQ(ButtonStates(d, 2), (std::vector<WORD>{1, 0})) << "0 current, 1 off";
            EXPECT_FALSE(ui::Read(d, 23004).visible);
            EXPECT_EQ(ui::Read(d, 1054).items, (Lines{"0...20 mA", "4...20 mA", "0...10 V"}));
            EXPECT_EQ(ui::Read(d, 1054).text, "0...10 V");
            EXPECT_EQ(ui::Read(d, 23931).text, "V");
            EXPECT_EQ(ui::Read(d, 1055).text, "keine");
            EXPECT_EQ(ui::Read(d, 1055).items.size(), 15u);
            EXPECT_EQ(ui::Read(d, 1060).check, 0u);
            EXPECT_EQ(ui::Read(d, 1062).text, "---");
            EXPECT_FALSE(ui::Read(d, 1062).enabled);
            EXPECT_EQ(ui::Read(d, 1057).items, (Lines{"0", "1", "2", "3", "4", "5", "6", "7"}));
            EXPECT_EQ(ui::Read(d, 1051).items.front(), "0");
        }),
        step::Pick(1051, 1), // the controller at address 1
        step::Pick(1057, 3), // its slot 3
        step::Pick(1055, 2), // 0,125 V/s
        step::DoubleClick(23003),
        step::Pick(1054, 0), // channel 1: 0...20 mA
        step::Inspect([](HWND d) {
            EXPECT_EQ(ButtonStates(d, 2), (std::vector<WORD>{2, 1}));
            EXPECT_EQ(ui::Read(d, 23931).text, "mA");
            EXPECT_EQ(ui::Read(d, 1055).text, "keine");
            EXPECT_EQ(ui::Read(d, 1055).items[1], "0,125 mA/s");
        }),
        step::Pick(1055, 14), // 1024,0 mA/s
        step::OK(),
    });
    // After OK, channel 1 has been configured as well, which gives two inputs and mask 0x03.
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
    EXPECT_EQ(static_cast<int>(m->record.inputCount), 2);
    EXPECT_EQ(At<WORD>(m, kMask), 0x03);
    // Channel 1 switched to current, so its unit text is "mA".
    EXPECT_STREQ(reinterpret_cast<const char*>(m->settings.data() + kUnit + 64), "mA");

    sim().ClearLines();
    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
    // The start now addresses slot 3 and sets up both channels, as picked in the dialog.
    EXPECT_EQ(sentTexts(), (Lines{"$012", "$01T", "$01S3C0A3208", "$01S3C1A3038"}));
    sim().ClearLines();
    Feed(m, 0, 2.5f);
    Feed(m, 1, 16.0f);
    ASSERT_TRUE(PassAt(m, 0.0)) << ScanErrorText(1);
    sim().WaitForLines(2, 5000);
    EXPECT_EQ(sentTexts(), (Lines{"#01S3C0+02.500", "#01S3C1+16.000"}));
    sim().Edit([&] {
        // The controller keeps each channel's setup as the tail of its start line, "3208" and
        // "3038".
        EXPECT_EQ(controller->cards[3].outputSetup[0], "3208");
        EXPECT_EQ(controller->cards[3].outputSetup[1], "3038");
        EXPECT_EQ(controller->cards[3].analogOut[1], 16.0);
    });
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
}

// The two channel buttons shown, 25 pixels to the right of where the
// resource draws them, and the dialog then centred over the host's main
// window, not over the module's owner.
TEST_F(Kr2936, TheDialogEndsItsLayoutCentredOverTheHostsMainWindow) {
    vnxhost::ModuleInstance* m = Module(0, 0, 0x01);
    ASSERT_TRUE(m);
    // An owner window placed away from the host's main window, so the two centres differ.
    HWND owner = CreateWindowEx(0, "STATIC", "Worksheet", 0, 200, 150, 600, 400, nullptr, 0,
                                nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // The module names this window as its owner; the checks below show the dialog still centres on
    // the main window.
    m->record.ownerWindow = owner;
    const auto place = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return std::vector<long>{r.left, r.top, r.right, r.bottom};
    };
    ui::Script({
        step::Inspect([&](HWND d) {
            // Builds a second dialog from the same resource with a procedure that does nothing. It
            // gives the resource's own layout for comparison.
            HWND drawn = CreateDialog(LibraryInstance, ui::DialogName(d).c_str(), nullptr,
                                      [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; });
            ASSERT_NE(drawn, nullptr);
            CenterDialog(drawn, vnxhost::MainWindow());
            EXPECT_EQ(place(d), place(drawn)) << "centred over the host's main window";
            CenterDialog(drawn, owner);
            EXPECT_NE(place(d), place(drawn)) << "the owner's centre lies elsewhere";
            for (int button : {23002, 23003}) {
                RECT shown{}, asDrawn{}, dialog{}, drawnDialog{};
                GetWindowRect(GetDlgItem(d, button), &shown);
                GetWindowRect(GetDlgItem(drawn, button), &asDrawn);
                GetWindowRect(d, &dialog);
                GetWindowRect(drawn, &drawnDialog);
                // Positions are measured from each dialog's corner, so they do not depend on where
                // either dialog sits. The shown buttons lie 25 pixels further right at the same
                // height.
                EXPECT_EQ(shown.left - dialog.left, asDrawn.left - drawnDialog.left + 25) << button;
                EXPECT_EQ(shown.top - dialog.top, asDrawn.top - drawnDialog.top) << button;
            }
            DestroyWindow(drawn);
        }),
        step::Cancel(),
    });
    vnxhost::SendModuleMessage(m, MODMSG_SETTINGS);
    // Destroyed only after the dialog has closed, since the module's record still names it as
    // owner.
    DestroyWindow(owner);
}

TEST_F(Kr2936, TheSafeValueIsHeldInTheChannelsRange) {
    struct Case {
        int range;
        const char* typed; // nullptr: the watchdog stays off
        float stored;
        const char* unit;
    } cases[] = {
        {1, "2", 4.0f, "mA"},  {0, "25", 20.0f, "mA"}, {2, "-3", 0.0f, "V"},
        {2, "7,5", 7.5f, "V"}, {1, nullptr, 4.0f, ""}, {2, nullptr, 0.0f, ""},
    };
    vnxhost::SetNumberFormat(".", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "off");
        vnxhost::ModuleInstance* m = Module(1, 0, 0x01);
        ASSERT_TRUE(m);
        Range(m, 0) = c.range;
        // Preset to a value no case stores, so every case shows the value being replaced.
        At<float>(m, kSafeValue) = 9.0f;
        std::vector<ui::Step> script;
        if (c.typed) {
            script.push_back(step::Click(1060));
            script.push_back(step::Type(1062, c.typed));
            // Moving the focus away from the edit box makes the dialog take the typed text; the
            // box then shows the held value with one decimal, for example "20.0" for "25".
            script.push_back(step::Focus(23018));
        }
        script.push_back(step::Inspect([&](HWND d) {
            EXPECT_EQ(ui::Read(d, 1061).text, c.unit);
            if (c.typed) {
                char shown[32];
                std::snprintf(shown, sizeof shown, "%.1f", static_cast<double>(c.stored));
                EXPECT_EQ(ui::Read(d, 1062).text, shown);
            }
        }));
        script.push_back(step::OK());
        ui::Script(script);
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        EXPECT_EQ(At<float>(m, kSafeValue), c.stored);
        // The watchdog switch is on only in the cases where it was clicked.
        EXPECT_EQ(At<BOOL>(m, kWatchdogOn), c.typed ? TRUE : FALSE);
        vnxhost::DeleteModule(m);
    }
}

// The card's watchdog switch and time belong to no channel: with none
// current they are shown and edited all the same.
TEST_F(Kr2936, TheWatchdogFieldsWorkWithNoCurrentChannel) {
    // Mask 0 places no channel in use, so the dialog opens with no current channel.
    vnxhost::ModuleInstance* m = Module(1, 0, 0x00);
    ASSERT_TRUE(m);
    At<BOOL>(m, kWatchdogOn) = TRUE;
    At<int32_t>(m, kWatchdogOn + 4) = 9;
    // With the switch on, the time list has 12 entries and is enabled; the stored time 9 shows as
    // entry 7. Switched off, the list is emptied, has no selection and is disabled.
    auto timeList = [](HWND d, bool on) {
        EXPECT_EQ(ui::Read(d, 1060).check, on ? 1u : 0u);
        EXPECT_EQ(ui::Read(d, 1151).items.size(), on ? 12u : 0u);
        EXPECT_EQ(ui::Read(d, 1151).selection, on ? 7 : -1);
        EXPECT_EQ(ui::Read(d, 1151).enabled, on);
    };
    ui::Script({
        step::Inspect([&](HWND d) { timeList(d, true); }),
        step::Click(1060),
        step::Inspect([&](HWND d) { timeList(d, false); }),
        step::Click(1060),
        step::Inspect([&](HWND d) { timeList(d, true); }),
        step::Pick(1151, 2),
        step::OK(),
    });
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
    EXPECT_EQ(At<BOOL>(m, kWatchdogOn), TRUE);
    // Entry 2, picked in the list, is stored as 4.
    EXPECT_EQ(At<int32_t>(m, kWatchdogOn + 4), 4);
    vnxhost::DeleteModule(m);
}

TEST_F(Kr2936, NameCopiesReachTheChannelsInUseOnly) {
    struct Case {
        const char* what;
        WORD mask;
        Lines names; // channels 0 and 1 after OK
    } cases[] = {
        {"both in use", 0x03, {"Pump", "Pump"}},
        {"channel 1 alone: channel 0 keeps its name", 0x02, {"I24036 00", "Pump"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vnxhost::ModuleInstance* m = Module(1, 0, c.mask);
        ASSERT_TRUE(m);
        // The name is typed for the channel chosen by the button. Message 1032 sent to the dialog
        // then decides which channels get it; per the cases, a channel not in the mask keeps its
        // own name.
        ui::Script({
            step::Click(23003),
            step::Type(23021, "Pump"),
            step::Inspect([](HWND d) { SendMessage(d, 1032, 0, 0); }),
            step::OK(),
        });
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
        EXPECT_EQ((Lines{Name(m, 0), Name(m, 1)}), c.names);
        vnxhost::DeleteModule(m);
    }
}

} // namespace
