// The family's own step at load, on kr9071: a test-only output module that
// rebuilds its mask from the inputs the host gave it and marks in its
// run-time record that nothing was written yet; a module without inputs it
// refuses.
#include "framework/scanlist.h"
#include "host/hostapi.h"
#include "tests/families/frame_family_fixture.h"
#include "tests/support/test_family.h"

#include <cstdio>
#include <cstring>

// Declares the Kr9071 entry points that TMPL_ENTRY_POINTS defines below; SetUp registers the
// family through Kr9071_Register.
TMPL_DECLARE_ENTRY_POINTS(Kr9071);

namespace {

using Settings = tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>;
// No family fields, so the table holds only the standard settings fields.
constexpr auto kFieldTable = tmpl::StandardFieldTable<Settings>();

// Run-time record that the afterLoad hook resets; it must fit the 64 bytes the descriptor
// reserves.
struct Kr9071Runtime : tmpl::BasicRuntime {
    float lastSent;
};
// Keeps the record within family.runtimeSize, set to 64 below, so RuntimeOf cannot reach past the
// reserved block.
static_assert(sizeof(Kr9071Runtime) <= 64);
// Sentinel for "nothing written yet"; the tests compare lastSent against it exactly.
constexpr float kNothingSent = -99999.9f;

// Counts hook calls; SetUp and each refused-load case reset it to 0.
int afterLoads = 0;

// afterLoad hook. The counter rises before the input check, so a load this hook refuses still
// counts as one call. It returns 0 with a warning when there are no inputs, and 1 otherwise.
int RebuildFromInputs(const tmpl::FamilyDesc& family, ModuleRecord* module) {
    ++afterLoads;
    const int inputs = module->inputCount;
    if (inputs < 1) {
        Host.ShowWarning(module->name, "No inputs to write");
        return 0;
    }
    *tmpl::View(family, module).Channel_Mask = static_cast<WORD>((1u << inputs) - 1);
    // Clears any value left from before the save, such as the 1.0f the first test sets.
    tmpl::RuntimeOf<Kr9071Runtime>(module).lastSent = kNothingSent;
    return 1;
}

constexpr tmpl::FamilyDesc DescribeKr9071() {
    tmpl::FamilyDesc family = testfamily::Base<9071>();
    family.kind = tmpl::FamilyKind::Output;
    family.channels = 8;
    family.layout = tmpl::LayoutOf<Settings>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = 64;
    family.defaultChannelName = "Out %d";
    family.numbering = tmpl::Numbering::AtOkOnly;
    // Only afterLoad is set, so create runs no family step; the first test checks this with
    // afterLoads == 0.
    family.hooks = {.afterLoad = RebuildFromInputs};
    return family;
}
constexpr tmpl::FamilyDesc kKr9071 = DescribeKr9071();

} // namespace

TMPL_ENTRY_POINTS(Kr9071, kKr9071)

namespace {

class FrameLoad : public FrameFamilyTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        // Resets the counter after the base SetUp so each test starts at zero calls.
        afterLoads = 0;
        Register([] { Kr9071_Register(); });
    }
    // A record of kr9071 with `mask` and `version` on COM7, loaded with `inputs`.
    vnxhost::ModuleInstance* Load(int inputs, WORD mask, int version, LRESULT& answer) {
        // Shape named "Lamps" with `inputs` inputs and no outputs; the hook reads inputCount from
        // it.
        vnxhost::ModuleShape shape{"Lamps", "", inputs, 0};
        // Fresh settings bytes for the module kind; the next lines write mask, version and port
        // into them before the host loads them.
        std::vector<BYTE> settings = vnxhost::NewModuleSettings("I9071_MODULE", &shape);
        const tmpl::StandardView s = tmpl::View(kKr9071.layout, settings.data());
        *s.Channel_Mask = mask;
        s.Version = version;
        s.Port = kCom7;
        return vnxhost::LoadModule("I9071_MODULE", settings, &answer, &shape);
    }
    // The COM7 block the load enters; the last check of the refused-load test reads its
    // RS232_Buffer of 4 back.
    static constexpr ComPortConfig kCom7{7, 5, 7, 2, 2, 4, {}};
};

TEST_F(FrameLoad, TheFamilysStepRebuildsFieldsAndRunTimeStateOfALoadedModule) {
    vnxhost::ModuleInstance* m = Create(kKr9071, "I9071_MODULE", 0, 3);
    // Non-sentinel values before the round trip, so the later expectations can only pass if the
    // hook overwrote them.
    tmpl::RuntimeOf<Kr9071Runtime>(&m->record).lastSent = 1.0f;
    EXPECT_EQ(afterLoads, 0) << "not at create";
    *tmpl::View(kKr9071, &m->record).Channel_Mask = 0xF0;

    vnxhost::ModuleInstance* loaded = RoundTrip(m);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(afterLoads, 1);
    // Three inputs give (1 << 3) - 1 = 7.
    EXPECT_EQ(*tmpl::View(kKr9071, &loaded->record).Channel_Mask, 7) << "its three inputs";
    EXPECT_EQ(tmpl::RuntimeOf<Kr9071Runtime>(&loaded->record).lastSent, kNothingSent);
    EXPECT_TRUE(ScanListContains(&loaded->record));
    EXPECT_TRUE(vnxhost::Warnings().empty());
}

TEST_F(FrameLoad, ARefusedLoadLeavesNoScanListEntry) {
    struct Case {
        const char* what;
        int inputs;
        int version;
        int afterLoads; // the family's step runs only on a load the frame accepted
        const char* warning;
    };
    // Version 0 is refused by the frame before the hook, so afterLoads stays 0. Nine inputs pass
    // the hook, then the frame refuses channel 9.
    const Case cases[] = {
        {"the family refuses", 0, 1, 1, "No inputs to write"},
        {"the frame refuses first", 2, 0, 0, "Old module format (not supported)"},
        {"a channel no worksheet could name", 9, 1, 1,
         "This module has no channel 9: its channels are 1 to 8."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        afterLoads = 0;
        // Clears earlier warnings so each case sees only its own single warning.
        vnxhost::ClearRecords();
        const int listed = ScanListCount();
        // Starts at 1 so that a 0 afterwards shows the load itself reported failure.
        LRESULT answer = 1;
        vnxhost::ModuleInstance* m = Load(c.inputs, 0xFF, c.version, answer);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(afterLoads, c.afterLoads);
        EXPECT_FALSE(ScanListContains(&m->record));
        EXPECT_EQ(ScanListCount(), listed);
        EXPECT_EQ(FindPortConfig(7), nullptr) << "its port block stays out of the table";
        ASSERT_EQ(vnxhost::Warnings().size(), 1u);
        EXPECT_EQ(vnxhost::Warnings()[0].text, c.warning);
    }
    // A load that succeeds, with 2 inputs and version 1, enters COM7's port block.
    LRESULT answer = 0;
    Load(2, 0x03, 1, answer);
    EXPECT_EQ(answer, 1);
    ASSERT_NE(FindPortConfig(7), nullptr) << "a load that stands enters it";
    EXPECT_EQ(FindPortConfig(7)->RS232_Buffer, 4);
}

// The host's name field holds twelve characters and may hold thirteen
// without an end: the warning's caption ends with the field.
TEST_F(FrameLoad, ALoadsWarningNamesTheModuleByItsNameFieldAlone) {
    LRESULT answer = 1;
    // Nine inputs make the load produce one warning, which ClearRecords then drops before the
    // direct message.
    vnxhost::ModuleInstance* m = Load(9, 0x1FF, 1, answer);
    ASSERT_NE(m, nullptr);
    // Fills the name field to its size with no terminating character.
    std::memcpy(m->record.name, "ABCDEFGHIJKLM", sizeof m->record.name);
    // Puts readable text in the comment field, so the caption must stop at the name field to equal
    // the thirteen characters.
    std::snprintf(m->record.comment, sizeof m->record.comment, "Door lamps");
    vnxhost::ClearRecords();
    // Sends the load message again on the finished record; with nine inputs the hook's frame
    // refuses it and returns 0.
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_LOADED), 0);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "ABCDEFGHIJKLM");
}

} // namespace
