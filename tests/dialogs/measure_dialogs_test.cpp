/*
 * Runs the measuring-parameter and watchdog dialogs with a scripted user and checks what they
 * write into a MeasureParams block. Each test first queues its steps with ui::Script and then
 * calls the modal dialog, which plays them: typing, clicks, list picks, checks on the controls,
 * and finally OK or Cancel. Blocks start from patterned(), so a byte comparison with sameBytes
 * reveals any byte the dialog wrote or failed to copy. Modules entered with addModule stay in the
 * scan list for the length of the test and feed both the copy-from list and the defaults for new
 * modules. Refusals the dialog reports are read from ui::Log.
 */
#include "framework/measure_defaults.h"
#include "framework/measure_dialogs.h"
#include "framework/scanlist.h"
#include "platform/ui.h"
#include "tests/dialogs/dialog_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ui = plat::ui;
namespace step = plat::ui::step;

namespace {

bool sameBytes(const MeasureParams& a, const MeasureParams& b) {
    // Compares the whole block, padding included, so it also catches writes outside the named
    // fields.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A block with every byte set, so that any byte the dialog writes shows.
MeasureParams patterned() {
    // The named fields get the same values DefaultMeasureParams gives, so only the remaining
    // bytes, such as the watchdog value and the reserved area, keep the 0xA5 pattern.
    MeasureParams p;
    std::memset(&p, 0xA5, sizeof p);
    p.Use_Global_Settings = 0;
    p.Time_Seconds = 1;
    p.Sample_Distance = 1.0;
    p.Error_Stop = 1;
    p.Error_Wait_Min = 0;
    p.Error_Set_Var = 0;
    p.Error_Var_Nr = 1;
    p.Watchdog_On = 0;
    p.Watchdog_Time = 6;
    return p;
}

class MeasureDialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The scan list must start empty. TearDown removes each module this fixture added, so one
        // test's modules never reach the next.
        ASSERT_EQ(ScanListCount(), 0);
        ui::ClearRecords();
    }
    void TearDown() override {
        // Removed before the base TearDown while the records and blocks are still owned by
        // modules_, since the scan list holds their addresses.
        for (auto& m : modules_)
            ScanListRemove(m.record.get());
        DialogFixture::TearDown();
    }

    struct Module {
        std::unique_ptr<ModuleRecord> record;
        std::unique_ptr<MeasureParams> params;
    };
    // Enters a module with a block of its own into the scan list.
    MeasureParams* addModule(const char* name, MeasureParams params) {
        // Both parts are held by unique_ptr, so their addresses stay fixed when modules_ grows and
        // moves its elements.
        Module m{std::make_unique<ModuleRecord>(), std::make_unique<MeasureParams>(params)};
        std::memset(m.record.get(), 0, sizeof(ModuleRecord));
        // snprintf cuts a long name to fit the record's field and always ends it with a
        // terminator.
        std::snprintf(m.record->name, sizeof m.record->name, "%s", name);
        EXPECT_EQ(ScanListAdd(m.record.get(), m.params.get(), 2019), 1);
        modules_.push_back(std::move(m));
        return modules_.back().params.get();
    }

    static std::string text(HWND d, int id) { return ui::Read(d, id).text; }
    static bool enabled(HWND d, int id) { return ui::Read(d, id).enabled; }

    std::vector<Module> modules_;
};

TEST_F(MeasureDialogTest, SampleDistanceIsRoundedInItsUnitAndZeroIsRefused) {
    struct Case {
        const char* what;
        bool minutes;
        const char* typed;
        double stored;
        const char* fieldAfterLeaving; // nullptr: not checked
    };
    // Refused values put the old distance back when the focus leaves the field, shown in the
    // current unit. 7 seconds reads "7.00", or in minutes 7 / 60 = 0.11666…, shown as "0.1167".
    const Case cases[] = {
        {"nearly whole seconds round", false, "2.0004", 2.0, nullptr},
        {"half seconds stay", false, "2.5", 2.5, nullptr},
        {"large values round to the second", false, "100.4", 100.0, nullptr},
        {"minutes become seconds", true, "0.5", 30.0, nullptr},
        {"a comma reads as a point", false, "1,5", 1.5, nullptr},
        {"zero is refused", false, "0", 7.0, "7.00"},
        {"below zero is refused", false, "-3", 7.0, "7.00"},
        {"more than a day is refused", true, "1441", 7.0, "0.1167"},
        {"no number is refused", true, "abc", 7.0, "0.1167"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeasureParams p = patterned();
        p.Sample_Distance = 7.0;
        p.Time_Seconds = c.minutes ? 0 : 1;
        std::vector<plat::ui::Step> steps = {step::Type(IDC_MP_DISTANCE, c.typed)};
        // Only the refused cases move the focus away before OK, so the restored text can be
        // checked. The others press OK with the focus still in the field.
        if (c.fieldAfterLeaving) {
            std::string expected = c.fieldAfterLeaving;
            steps.push_back(step::Click(IDC_MP_STOP)); // the focus leaves the field
            steps.push_back(step::Inspect(
                [expected](HWND d) { EXPECT_EQ(text(d, IDC_MP_DISTANCE), expected); }));
        }
        // Enter while still in the field: OK takes the typed value first.
        steps.push_back(step::OK());
        ui::Script(steps);
        ShowMessParamDialog(&p);
        EXPECT_DOUBLE_EQ(p.Sample_Distance, c.stored);
    }
}

// Switching the unit converts what is shown: 90 seconds reads 1.5000 minutes, and a typed 2
// minutes reads 120.00 seconds. Global settings hide the distance as "---" until one value is
// chosen again.
TEST_F(MeasureDialogTest, UnitSwitchShowsTheSameDistanceInMinutes) {
    MeasureParams p = patterned();
    p.Sample_Distance = 90.0;
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(text(d, IDC_MP_DISTANCE), "90.00");
            EXPECT_EQ(ui::Read(d, IDC_MP_SECONDS).check, BST_CHECKED);
        }),
        step::Click(IDC_MP_MINUTES),
        step::Inspect([](HWND d) { EXPECT_EQ(text(d, IDC_MP_DISTANCE), "1.5000"); }),
        step::Type(IDC_MP_DISTANCE, "2"),
        step::Click(IDC_MP_SECONDS),
        step::Inspect([](HWND d) { EXPECT_EQ(text(d, IDC_MP_DISTANCE), "120.00"); }),
        step::Click(IDC_MP_GLOBAL),
        step::Inspect([](HWND d) {
            EXPECT_EQ(text(d, IDC_MP_DISTANCE), "---");
            for (int id : {IDC_MP_DISTANCE, IDC_MP_SECONDS, IDC_MP_MINUTES})
                EXPECT_FALSE(enabled(d, id)) << id;
        }),
        step::Click(IDC_MP_ONE_VALUE),
        step::Inspect([](HWND d) {
            EXPECT_EQ(text(d, IDC_MP_DISTANCE), "120.00");
            EXPECT_TRUE(enabled(d, IDC_MP_DISTANCE));
        }),
        step::OK(),
    });
    ShowMessParamDialog(&p);
    EXPECT_DOUBLE_EQ(p.Sample_Distance, 120.0);
    EXPECT_EQ(p.Time_Seconds, 1);
    EXPECT_EQ(p.Use_Global_Settings, 0);
}

// Leaving a field clamps it: a typed wait of 40000 becomes 30240 and a string number of 250
// becomes 200. A wait typed as 0 is stored as 1, and the string number is clamped when the focus
// moves from it to the wait field.
TEST_F(MeasureDialogTest, ErrorReactionFieldsAreClamped) {
    MeasureParams p = patterned();
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(text(d, IDC_MP_WAIT), "---");
            EXPECT_FALSE(enabled(d, IDC_MP_WAIT));
            EXPECT_FALSE(enabled(d, IDC_MP_SET_STRING)) << "only when the experiment goes on";
        }),
        step::Click(IDC_MP_CONTINUE),
        step::Inspect([](HWND d) {
            EXPECT_EQ(text(d, IDC_MP_WAIT), "1") << "a wait of 0 shows as 1";
            EXPECT_TRUE(enabled(d, IDC_MP_SET_STRING));
            EXPECT_FALSE(enabled(d, IDC_MP_STRING_NR));
        }),
        step::Type(IDC_MP_WAIT, "40000"),
        step::Click(IDC_MP_SET_STRING),
        step::Inspect([](HWND d) { EXPECT_EQ(text(d, IDC_MP_WAIT), "30240"); }),
        step::Type(IDC_MP_STRING_NR, "250"),
        step::Type(IDC_MP_WAIT, "0"),
        step::Inspect([](HWND d) { EXPECT_EQ(text(d, IDC_MP_STRING_NR), "200"); }),
        step::OK(),
    });
    ShowMessParamDialog(&p);
    EXPECT_EQ(p.Error_Stop, 0);
    EXPECT_EQ(p.Error_Wait_Min, 1);
    EXPECT_EQ(p.Error_Set_Var, 1);
    EXPECT_EQ(p.Error_Var_Nr, 200);
}

TEST_F(MeasureDialogTest, CancelLeavesTheBlockByteForByte) {
    MeasureParams p = patterned();
    const MeasureParams before = p;
    ui::Script({
        step::Type(IDC_MP_DISTANCE, "12.5"),
        step::Click(IDC_MP_MINUTES),
        step::Click(IDC_MP_CONTINUE),
        step::Type(IDC_MP_WAIT, "17"),
        step::Click(IDC_MP_SET_STRING),
        step::Type(IDC_MP_STRING_NR, "9"),
        step::Click(IDC_MP_GLOBAL),
        step::Cancel(),
    });
    ShowMessParamDialog(&p);
    EXPECT_TRUE(sameBytes(p, before));
    // gtest builds the message only when the check fails, so front() is read only when the log has
    // an entry.
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
}

// Two modules are added so that copy-from would be usable if the experiment were not running. The
// loop treats the ids from IDC_MP_ONE_VALUE to IDC_MP_STRING_NR as one consecutive range.
TEST_F(MeasureDialogTest, WhileRunningTheDialogOnlyShows) {
    addModule("A", patterned());
    addModule("B", patterned());
    MeasureParams p = patterned();
    const MeasureParams before = p;
    bExperimentIsRunning = 1;
    ui::Script({
        step::Inspect([](HWND d) {
            for (int id = IDC_MP_ONE_VALUE; id <= IDC_MP_STRING_NR; ++id)
                EXPECT_FALSE(enabled(d, id)) << id;
            EXPECT_FALSE(enabled(d, IDC_MP_COPY_FROM));
            EXPECT_FALSE(enabled(d, IDOK));
            EXPECT_TRUE(enabled(d, IDCANCEL));
            EXPECT_EQ(text(d, IDC_MP_DISTANCE), "1.00") << "the values are shown";
        }),
        step::Type(IDC_MP_DISTANCE, "5"),
        step::OK(),
        step::Cancel(),
    });
    ShowMessParamDialog(&p);
    EXPECT_TRUE(sameBytes(p, before));
    // Cancel still closes the dialog. The typing into the disabled field and the OK press each
    // leave one log entry, and the block keeps every byte.
    EXPECT_EQ(ui::Log().size(), 2u) << "typing and OK were refused";
}

// Copy-from lists every module in the scan list, the one being edited included. Only OK with a
// chosen row copies, and it takes that module's whole block, reserved bytes and watchdog settings
// as well.
TEST_F(MeasureDialogTest, CopyFromTakesTheChosenModulesWholeBlock) {
    MeasureParams a = patterned(), b = patterned();
    b.Use_Global_Settings = 1;
    b.Error_Stop = 0;
    b.Error_Wait_Min = 12;
    b.Watchdog_On = 1;
    b.Watchdog_Time = 9;
    b.Watchdog_Value = 0x0F0F;
    std::memset(b.reserved50, 0x11, sizeof b.reserved50);
    addModule("First", a);
    MeasureParams* source = addModule("Second", b);
    MeasureParams* edited = addModule("Third", patterned());

    // The dialog edits a copy of the third module's block, so the comparison with the source is
    // not affected by the scan list's own blocks.
    MeasureParams work = *edited;
    ui::Script({
        // Copy without a choice changes nothing.
        step::Click(IDC_MP_COPY_FROM),
        step::In("DLG_COPY_PAR", step::Inspect([](HWND d) {
                     EXPECT_EQ(ui::Read(d, IDC_CP_LIST).items,
                               (std::vector<std::string>{"First", "Second", "Third"}));
                 })),
        step::OK(),
        step::Inspect([](HWND d) { EXPECT_EQ(text(d, IDC_MP_WAIT), "---"); }),
        step::Click(IDC_MP_COPY_FROM),
        step::In("DLG_COPY_PAR", step::Pick(IDC_CP_LIST, 1)),
        step::Cancel(),
        step::Click(IDC_MP_COPY_FROM),
        step::In("DLG_COPY_PAR", step::Pick(IDC_CP_LIST, 1)),
        step::OK(),
        step::In("DLG_MESSPARAM", step::Inspect([](HWND d) {
                     EXPECT_EQ(ui::Read(d, IDC_MP_GLOBAL).check, BST_CHECKED);
                     EXPECT_EQ(text(d, IDC_MP_DISTANCE), "---");
                     EXPECT_EQ(text(d, IDC_MP_WAIT), "12");
                 })),
        step::OK(),
    });
    ShowMessParamDialog(&work);
    EXPECT_TRUE(sameBytes(work, *source)) << "watchdog settings and all";
    EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
}

TEST_F(MeasureDialogTest, CopyFromNeedsTwoModules) {
    MeasureParams* only = addModule("Only", patterned());
    ui::Script({
        step::Inspect([](HWND d) { EXPECT_FALSE(enabled(d, IDC_MP_COPY_FROM)); }),
        step::Cancel(),
    });
    ShowMessParamDialog(only);
}

// The second argument is the module's number of outputs: only that many bit boxes are enabled, and
// bits above it are dropped on OK. Here 0x8005 loses bit 0, gains bit 1 and drops bit 15, which
// gives 0x0006.
TEST_F(MeasureDialogTest, WatchdogBitsFollowTheOutputsAndTheSwitch) {
    MeasureParams p = patterned();
    p.Watchdog_On = 1;
    p.Watchdog_Time = 4;
    p.Watchdog_Value = 0x8005; // bit 15 is beyond the module's outputs
    ui::Script({
        step::Inspect([](HWND d) {
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(enabled(d, IDC_WD_BIT0 + i), i < 4) << i;
            EXPECT_EQ(ui::Read(d, IDC_WD_BIT0).check, BST_CHECKED);
            EXPECT_EQ(ui::Read(d, IDC_WD_BIT0 + 1).check, BST_UNCHECKED);
            EXPECT_EQ(ui::Read(d, IDC_WD_BIT0 + 2).check, BST_CHECKED);
            auto time = ui::Read(d, IDC_WD_TIME);
            ASSERT_EQ(time.items.size(), 12u);
            EXPECT_EQ(time.items.front(), " 2 sec");
            EXPECT_EQ(time.items.back(), " 13 sec");
            // The time list runs from 2 to 13 seconds, so a time of t is shown at index t - 2: 4
            // at index 2, and index 11 stores 13.
            EXPECT_EQ(time.selection, 2);
        }),
        step::Click(IDC_WD_BIT0),
        step::Click(IDC_WD_BIT0 + 1),
        step::Pick(IDC_WD_TIME, 11),
        step::OK(),
    });
    ShowWatchdogDialog(&p, 4);
    EXPECT_EQ(p.Watchdog_Value, 0x0006);
    EXPECT_EQ(p.Watchdog_Time, 13);
    EXPECT_EQ(p.Watchdog_On, 1);
}

// While the watchdog is off the time has no selection and the bit boxes start unchecked. Switching
// it off again before OK therefore stores a value of 0 even though the block held 0xFFFF.
TEST_F(MeasureDialogTest, WatchdogOffGivesNoSafetyBits) {
    MeasureParams p = patterned();
    p.Watchdog_Value = 0xFFFF;
    p.Watchdog_Time = 8;
    ui::Script({
        step::Inspect([](HWND d) {
            EXPECT_EQ(ui::Read(d, IDC_WD_OFF).check, BST_CHECKED);
            EXPECT_FALSE(enabled(d, IDC_WD_TIME));
            EXPECT_EQ(ui::Read(d, IDC_WD_TIME).selection, CB_ERR);
            for (int i = 0; i < 16; ++i)
                EXPECT_FALSE(enabled(d, IDC_WD_BIT0 + i)) << i;
        }),
        step::Click(IDC_WD_ON),
        step::Inspect([](HWND d) {
            EXPECT_TRUE(enabled(d, IDC_WD_TIME));
            // Switching the watchdog on selects the block's time of 8 at index 8 - 2 = 6 and
            // enables the eight bits the module has.
            EXPECT_EQ(ui::Read(d, IDC_WD_TIME).selection, 6);
            EXPECT_TRUE(enabled(d, IDC_WD_BIT0 + 7));
            EXPECT_FALSE(enabled(d, IDC_WD_BIT0 + 8));
        }),
        step::Click(IDC_WD_OFF),
        step::Help(),
        step::OK(),
    });
    ShowWatchdogDialog(&p, 8);
    EXPECT_EQ(p.Watchdog_On, 0);
    EXPECT_EQ(p.Watchdog_Value, 0) << "the boxes start unchecked while the watchdog is off";
    ASSERT_EQ(ui::HelpCalls().size(), 1u);
    EXPECT_EQ(ui::HelpCalls()[0].command, HELP_CONTEXT);
    EXPECT_EQ(ui::HelpCalls()[0].data, 1040u);
}

// While running, the on/off switch and the time are locked. The bits stay editable, and with two
// outputs, ticking bit 1 stores 0x0002.
TEST_F(MeasureDialogTest, WatchdogWhileRunningKeepsOnlyTheBitsUsable) {
    MeasureParams p = patterned();
    p.Watchdog_On = 1;
    p.Watchdog_Value = 0;
    bExperimentIsRunning = 1;
    ui::Script({
        step::Inspect([](HWND d) {
            for (int id : {IDC_WD_TIME, IDC_WD_ON, IDC_WD_OFF})
                EXPECT_FALSE(enabled(d, id)) << id;
        }),
        step::Click(IDC_WD_BIT0 + 1),
        step::OK(),
    });
    ShowWatchdogDialog(&p, 2);
    EXPECT_EQ(p.Watchdog_Value, 0x0002);
}

TEST_F(MeasureDialogTest, WatchdogCancelKeepsTheBlock) {
    MeasureParams p = patterned();
    const MeasureParams before = p;
    ui::Script({step::Click(IDC_WD_ON), step::Click(IDC_WD_BIT0), step::Pick(IDC_WD_TIME, 0),
                step::Cancel()});
    ShowWatchdogDialog(&p, 16);
    EXPECT_TRUE(sameBytes(p, before));
}

// With an empty scan list the named fields get fixed defaults and the watchdog value is not
// touched. Once modules exist, a new block is a byte-for-byte copy of the last module's block.
TEST_F(MeasureDialogTest, NewModulesTakeTheDefaultsOrTheLastModulesBlock) {
    MeasureParams fresh;
    std::memset(&fresh, 0x5A, sizeof fresh);
    DefaultMeasureParams(&fresh);
    EXPECT_EQ(fresh.Use_Global_Settings, 0);
    EXPECT_EQ(fresh.Time_Seconds, 1);
    EXPECT_DOUBLE_EQ(fresh.Sample_Distance, 1.0);
    EXPECT_EQ(fresh.Error_Stop, 1);
    EXPECT_EQ(fresh.Error_Wait_Min, 0);
    EXPECT_EQ(fresh.Error_Set_Var, 0);
    EXPECT_EQ(fresh.Error_Var_Nr, 1);
    EXPECT_EQ(fresh.Watchdog_On, 0);
    EXPECT_EQ(fresh.Watchdog_Time, 6);
    EXPECT_EQ(fresh.Watchdog_Value, 0x5A5A) << "the safety value is left as it is";

    MeasureParams first = patterned(), last = patterned();
    last.Watchdog_On = 1;
    last.Watchdog_Value = 0x1234;
    last.Sample_Distance = 3.5;
    addModule("First", first);
    addModule("Last", last);
    MeasureParams next{};
    DefaultMeasureParams(&next);
    EXPECT_TRUE(sameBytes(next, last));
}

} // namespace
