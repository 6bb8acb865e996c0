// The settings dialogs of the analog output families driven by the scripted
// user: the module's watchdog fields with no channel current, and the safe
// value shown as the start sends it.
#include "platform/dialog.h"
#include "tests/families/family_fixture.h"

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

class AnalogOutputDialog : public FamilyTest {
  protected:
    void SetUp() override {
        FamilyTest::SetUp();
        Load(); // under QARL, which registers all three
    }
    static void Open(vnxhost::ModuleInstance* m) {
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
    }
};

// The time list as the module's watchdog switch shows it: "2" to "13" with
// `seconds` selected and usable, or empty and locked.
void ExpectTimeList(HWND d, bool on, int seconds) {
    const ui::ControlState list = ui::Read(d, 1151);
    EXPECT_EQ(ui::Read(d, 1060).check, on ? 1u : 0u);
    EXPECT_EQ(list.items.size(), on ? 12u : 0u);
    EXPECT_EQ(list.selection, on ? seconds - 2 : -1);
    EXPECT_EQ(list.enabled, on);
}

// The module-wide watchdog switch and time belong to no channel: with none
// current they are shown and edited all the same.
TEST_F(AnalogOutputDialog, TheModulesWatchdogFieldsWorkWithNoCurrentChannel) {
    struct Case {
        const char* className;
        size_t mask, watchdogOn, watchdogTime;
    } cases[] = {
        {"I2061O_MODULE", 104, 108, 112},
        {"I2036O_MODULE", 392, 396, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        vnxhost::ModuleInstance* m = Create(c.className);
        At<WORD>(m, c.mask) = 0;
        At<BOOL>(m, c.watchdogOn) = TRUE;
        At<int32_t>(m, c.watchdogTime) = 9;
        ui::Script({
            step::Inspect([](HWND d) { ExpectTimeList(d, true, 9); }),
            step::Click(1060),
            step::Inspect([](HWND d) {
                ExpectTimeList(d, false, 0);
                EXPECT_EQ(ui::Read(d, 1062).text, "---");
            }),
            step::Click(1060),
            step::Inspect([](HWND d) { ExpectTimeList(d, true, 9); }),
            step::Pick(1151, 2),
            step::OK(),
        });
        Open(m);
        EXPECT_EQ(At<BOOL>(m, c.watchdogOn), TRUE);
        EXPECT_EQ(At<int32_t>(m, c.watchdogTime), 4);
    }
}

// kr2083 keeps a safe value as typed and sends it within the channel's
// range: after a range change the field shows what the start will send.
TEST_F(AnalogOutputDialog, Kr2083ShowsTheSafeValueWithinTheChannelsRange) {
    vnxhost::ModuleInstance* m = Create("I5083_O_MODULE");
    At<BOOL>(m, 580) = TRUE; // channel 0's watchdog, on 0-20 mA with safe value 0.0
    ui::Script({
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 1062).text, "0.0"); }),
        step::Pick(1054, 1), // 4-20 mA
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 1062).text, "4.0"); }),
        step::Pick(1054, 2), // 0-10 V
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 1062).text, "0.0"); }),
        step::OK(),
    });
    Open(m);
    EXPECT_EQ(At<int32_t>(m, 452), 2);
}

} // namespace
