// The settings dialogs of the RTD and thermistor families driven by the
// scripted user: their type lists, kr2038's alarm controls and its unit list.
#include "platform/dialog.h"
#include "tests/families/family_fixture.h"

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

class RtdThermistorDialog : public FamilyTest {
  protected:
    static void Open(vnxhost::ModuleInstance* m) {
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_SETTINGS), 1);
    }
};

TEST_F(RtdThermistorDialog, RtdListsStoreTheModulesCodes) {
    Load();
    vnxhost::ModuleInstance* one = Create("I5091_I_MODULE", 1);
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 1125).items.size(), 10u);
            EXPECT_EQ(ui::Read(d, 1125).selection, 0);
        }),
        step::Pick(1125, 9), // " Ni-120, 0°C - +100°C"
        step::OK(),
    });
    Open(one);
    EXPECT_EQ(At<int32_t>(one, 396), 0x29);

    vnxhost::ModuleInstance* six = Create("I5063_I_MODULE", 2);
    ui::Script({
        step::Pick(1125, 13), // channel 0: " Ni-604, 0°C - +100°C"
        step::Click(23003),   // channel 1 becomes current
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 1125).selection, 0);
            EXPECT_EQ(ui::Read(d, 1125).items.size(), 14u);
        }),
        step::Pick(1125, 4),
        step::RightDoubleClick(23003), // no channel current any more
        step::Pick(1125, 7),           // changes nothing
        step::OK(),
    });
    Open(six);
    EXPECT_EQ(At<int32_t>(six, 396), 0x2D);
    EXPECT_EQ(At<int32_t>(six, 400), 0x24);
}

// A dialog opened with no channel in use holds the entries of its
// per-channel lists all the same, with no type selected; kr2038's alarm
// output list starts at its first entry.
TEST_F(RtdThermistorDialog, ChannelListsHoldTheirEntriesWithNoCurrentChannel) {
    Load();
    struct Case {
        const char* className;
        size_t mask; // offset of Channel_Mask
        std::vector<std::pair<int, size_t>> lists;
        int alarmOutputSelection; // -1: no such list
    } cases[] = {
        {"I5063_I_MODULE", 392, {{1125, 14u}}, -1},
        {"I5038_I_MODULE", 904, {{1053, 21u}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        vnxhost::ModuleInstance* m = Create(c.className, 1);
        At<WORD>(m, c.mask) = 0;
        ui::Script({
            step::Inspect([&](HWND d) {
                for (const auto& [id, entries] : c.lists) {
                    EXPECT_EQ(ui::Read(d, id).items.size(), entries) << id;
                    EXPECT_EQ(ui::Read(d, id).selection, -1) << id;
                }
                if (c.alarmOutputSelection >= 0) {
                    EXPECT_EQ(ui::Read(d, 1201).items.size(), 6u);
                    EXPECT_EQ(ui::Read(d, 1201).selection, c.alarmOutputSelection);
                }
            }),
            step::Cancel(),
        });
        Open(m);
    }
}

// kr2038's alarm of the current channel: on and off, mode, limits clamped to
// the bounds, the alarm output; a channel without alarm shows " ---".
TEST_F(RtdThermistorDialog, Kr2038AlarmControlsActOnTheCurrentChannel) {
    Load();
    vnxhost::ModuleInstance* m = Create("I5038_I_MODULE", 2);
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 1053).items.size(), 21u);
            EXPECT_EQ(ui::Read(d, 1201).items,
                      (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
            EXPECT_EQ(ui::Read(d, 1131).check, 1u) << "alarm off";
            EXPECT_EQ(ui::Read(d, 1132).text, " ---");
            EXPECT_FALSE(ui::Read(d, 1132).enabled);
            EXPECT_FALSE(ui::Read(d, 1201).enabled);
            EXPECT_EQ(ui::Read(d, 1134).text, "");
        }),
        step::Click(1130),
        step::Inspect([](HWND d) {
            EXPECT_TRUE(ui::Read(d, 1132).enabled);
            EXPECT_EQ(ui::Read(d, 1134).text, " ");
        }),
        step::Type(1132, "700"),
        step::Type(1133, "-10,5"),
        step::Click(1137), // latched; the limit edit loses the focus
        step::Inspect([](HWND d) { EXPECT_EQ(ui::Read(d, 1132).text, "+600.00"); }),
        step::Pick(1201, 3),
        step::Click(23003), // channel 1: its own alarm, still off
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, 1131).check, 1u);
            EXPECT_EQ(ui::Read(d, 1133).text, " ---");
            EXPECT_EQ(ui::Read(d, 1053).items.size(), 21u);
        }),
        step::RightDoubleClick(23003), // no channel current any more
        step::Click(1130),             // changes nothing
        step::OK(),
    });
    Open(m);
    EXPECT_EQ(At<BOOL>(m, 456), TRUE);
    EXPECT_EQ(At<BOOL>(m, 460), FALSE);
    EXPECT_EQ(At<BOOL>(m, 520), TRUE);
    EXPECT_EQ(At<int32_t>(m, 584), 3);
    EXPECT_EQ(At<double>(m, 648), 600.0);
    EXPECT_EQ(At<double>(m, 776), -10.5);
}

// The unit list's first two entries select Unit[1], the others Unit[2] and
// the Fahrenheit scale; the unit typed goes there.
TEST_F(RtdThermistorDialog, Kr2038UnitListSetsTheScale) {
    Load();
    struct Case {
        int entry;
        int selector;
        size_t unit; // offset of the entry written
    } cases[] = {{1, 1, 1064}, {2, 2, 1128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        vnxhost::ModuleInstance* m = Create("I5038_I_MODULE", 1);
        std::string picked;
        ui::Script({
            step::Inspect([](HWND d) {
                EXPECT_EQ(ui::Read(d, 23931).text, "\xB0"
                                                   "C")
                    << "Unit[0] at first";
                // The host's units, as its FillUnitList offers them.
                for (const char* unit : {"\xB0"
                                         "C",
                                         "K",
                                         "\xB0"
                                         "F"})
                    SendDlgItemMessage(d, 23931, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit));
            }),
            step::Pick(23931, c.entry),
            step::Inspect([&](HWND d) { picked = ui::Read(d, 23931).items[c.entry]; }),
            step::OK(),
        });
        Open(m);
        EXPECT_EQ(At<int32_t>(m, 2088), c.selector);
        EXPECT_EQ(Text(m, c.unit), picked);
    }
}

} // namespace
