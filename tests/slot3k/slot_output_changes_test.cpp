// An analog output card that writes a channel only when its value changed,
// on the slot requests of the 3K build: kr9047, a test-only two-channel card
// with a due time per channel from the module's start, against a simulated
// slot controller.
#include "bus/scan_slots.h"
#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "tests/bus/host_bus_fixture.h"
#include "tests/support/test_family.h"
#include "vnxhost/host.h"

#include <string>
#include <vector>

// Declares the Kr9047 entry points ahead of use, so SetUp can call Kr9047_Register;
// TMPL_ENTRY_POINTS below defines them from kKr9047.
TMPL_DECLARE_ENTRY_POINTS(Kr9047);

namespace {

struct CardFields {
    int32_t Module_Slot;
};
using Card = tmpl::ModuleSettingsOf<CardFields>;
constexpr auto kFieldTable =
    tmpl::StandardFieldTable<Card>(std::array{TMPL_FAMILY_FIELD(Card, Module_Slot, "int")});

constexpr int kCards[] = {3047, 0};
// Builds a two-channel output card whose channel writes go through ScanAddWriteSlotAo. Each
// channel is written only on a changed value, and has its own due time counted from the module's
// start.
constexpr tmpl::FamilyDesc DescribeKr9047() {
    tmpl::FamilyDesc family = testfamily::Base<9047>();
    family.kind = tmpl::FamilyKind::Output;
    family.channels = 2;
    family.modelNumber = 3047;
    family.scanTag = 9047;
    family.acceptedModels = kCards;
    family.noAnswer = tmpl::NoAnswer::Stop;
    family.slotRequests = {.channel = ScanAddWriteSlotAo};
    family.writePolicy = tmpl::WritePolicy::OnChange;
    family.clock = tmpl::Clock::SinceStart;
    family.dueTimes = tmpl::DueTimes::PerChannel;
    family.layout = tmpl::LayoutOf<Card>();
    family.fieldTable = kFieldTable.data();
    family.runtimeSize = tmpl::kChannelDueRuntimeSize;
    family.channelRuntimeSize = tmpl::kChangeChannelRuntimeSize;
    family.defaultChannelName = "AO %d";
    family.menuCommand = 2989;
    return family;
}
// The same constexpr description feeds the entry points and the test's DueTime and View calls.
constexpr tmpl::FamilyDesc kKr9047 = DescribeKr9047();

} // namespace

TMPL_ENTRY_POINTS(Kr9047, kKr9047)

namespace {

class SlotOutputChanges : public bustest::HostBusTest {
  protected:
    // The order matters: experiment time and COM1 are set before the plug-in registers the family.
    void SetUp() override {
        HostBusTest::SetUp();
        vnxhost::SetExperimentTime(kStart);
        UseCom1();
        vnxhost::AddLinkedPlugin("QarLink_3K.so", [] { Kr9047_Register(); });
    }

    // Cycles at `t` seconds after the start until both channels' due times
    // have moved past it.
    static bool PassAt(vnxhost::ModuleInstance* m, double t) {
        // With Clock::SinceStart the due times count from kStart, so they are compared with t, not
        // with kStart + t.
        vnxhost::SetExperimentTime(kStart + t);
        return CycleUntil(
            [&] {
                return tmpl::DueTime(kKr9047, &m->record, 0) > t &&
                       tmpl::DueTime(kKr9047, &m->record, 1) > t;
            },
            [&] { vnxhost::ProcessModule(m); });
    }
    // Unlike PassAt, takes an absolute time and does not wait for any due time to pass.
    void IdleAt(vnxhost::ModuleInstance* m, double t) { TurnsAt(m, kStart + t); }
    static void Feed(vnxhost::ModuleInstance* m, int input, float value) {
        vnxhost::QueueInputBlock(&m->record, input, {value});
    }

    // A nonzero start keeps since-start times apart from absolute experiment times.
    static constexpr double kStart = 50.0;
};

TEST_F(SlotOutputChanges, ACardChannelIsWrittenOnItsSlotOnlyWhenItsValueChanged) {
    modsim::SimModule controller;
    controller.address = 2;
    controller.controller = true;
    controller.cards[0].kind = modsim::CardKind::AnalogOut;
    controller.cards[0].code = "47";
    modsim::SimModule* s = sim().AddModule(1, controller);

    vnxhost::ModuleShape shape{"Card", "", 2, 0};
    LRESULT created = 0;
    vnxhost::ModuleInstance* m = vnxhost::CreateModule("I9047_MODULE", &created, &shape);
    ASSERT_TRUE(m && created);
    const tmpl::StandardView v = tmpl::View(kKr9047, &m->record);
    // Address 2 and slot 0 match the controller and its cards[0], as the "#02S0C…" writes show.
    v.Module_Address() = 2;
    *v.Module_Slot = 0;
    v.Port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
    v.Measure.Use_Global_Settings = 0;
    v.Measure.Sample_Distance = 2.0;
    ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
    // Start-up traffic is waited out and cleared, so sentTexts holds only the writes below.
    sim().WaitIdle();
    sim().ClearLines();

    // Before any input block, no channel has a value, so nothing may be sent.
    IdleAt(m, 0.0);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{}) << "no input has brought a value";
    Feed(m, 0, 5.0f);
    Feed(m, 1, 5.0f);
    ASSERT_TRUE(PassAt(m, 0.5)) << ScanErrorText(1);
    // Channel 0 gets 5.0 again and must not be rewritten; channel 1 changes to 12.5, giving
    // exactly one more write.
    Feed(m, 0, 5.0f);
    Feed(m, 1, 12.5f);
    ASSERT_TRUE(PassAt(m, 2.5)) << ScanErrorText(1);
    EXPECT_EQ(sentTexts(),
              (std::vector<std::string>{"#02S0C0+05.000", "#02S0C1+05.000", "#02S0C1+12.500"}));
    // The simulated card must hold the last value written to each channel.
    sim().Edit([&] {
        EXPECT_EQ(s->cards[0].analogOut[0], 5.0);
        EXPECT_EQ(s->cards[0].analogOut[1], 12.5);
    });
    EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
}

} // namespace
