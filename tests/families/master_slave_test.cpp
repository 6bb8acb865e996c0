// The analog module placed as three worksheet modules (analog input, digital
// outputs, digital input) against the simulated module: started in every
// order, one set-up per experiment, every instance's values right; again
// after its master was deleted and the analog input created anew.
#include "builds/families_5k.h"
#include "platform/testing_ui.h"
#include "tests/families/function_module_fixture.h"
#include "vnxhost/state.h"

#include <algorithm>
#include <array>

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;

class MasterSlave : public FunctionModuleTest {
  protected:
    void SetUp() override {
        FrameFamilyTest::SetUp();
        Register([] { Kr2027_Register(); });
    }
    vnxhost::ModuleInstance* Place() {
        return FunctionModuleTest::Place("I5027_MODULE", "DLG_PORT_2027");
    }
    modsim::SimModule* Hardware() {
        modsim::SimModule* s = Simulated(5027);
        sim().Edit([&] {
            s->channels = 1;
            s->configReply = "080600";
            s->analog[0] = modsim::ValueSource::Constant(2.5);
            s->digitalIn = 1;
            s->eventCount = 42;
        });
        return s;
    }
    // One period of the worksheet: the output instance's input at `level`.
    void RunPeriod(double t, float level) {
        vnxhost::QueueInputBlock(&outputs->record, 0, {level});
        vnxhost::SetExperimentTime(t);
        const size_t blocks = vnxhost::ReleasedBlocks(&input->connectors[0]).size();
        ASSERT_TRUE(CycleUntil([&] {
            return vnxhost::ReleasedBlocks(&analog->connectors[0]).size() > blocks &&
                   vnxhost::ReleasedBlocks(&input->connectors[0]).size() > blocks;
        }));
        sim().WaitIdle();
    }
    void StopAll() {
        for (auto* m : {analog, outputs, input})
            vnxhost::SendModuleMessage(m, MODMSG_STOP);
    }
};

TEST_F(MasterSlave, ThePortDialogLinksTheFunctionsToOneHardwareModule) {
    analog = Place();
    outputs = Place();
    input = Place();
    EXPECT_TRUE(LinkOf(analog).IsMaster);
    EXPECT_FALSE(LinkOf(outputs).IsMaster);
    EXPECT_FALSE(LinkOf(input).IsMaster);
    EXPECT_EQ(LinkOf(analog).MasterID, 100);
    EXPECT_EQ(LinkOf(outputs).MasterID, 100);
    EXPECT_EQ(LinkOf(input).MasterID, 100);
    EXPECT_EQ(LinkOf(analog).Module_Type, 0);
    EXPECT_EQ(LinkOf(outputs).Module_Type, 1);
    EXPECT_EQ(LinkOf(input).Module_Type, 2);
    EXPECT_EQ(int{outputs->record.inputCount}, 1);
    EXPECT_EQ(int{input->record.outputCount}, 1);
}

// Whatever the order of the starts, the module is probed and configured
// once, and every instance's values come and go through the master's cycle.
TEST_F(MasterSlave, EveryStartOrderSetsTheModuleUpOnceAndServesEveryInstance) {
    Hardware();
    analog = Place();
    outputs = Place();
    input = Place();
    OnCom1(analog);
    InEveryStartOrder([&](const auto& order) {
        EXPECT_EQ(StartAll(order), (Lines{"$012", "$01M", "$012"}));
        EXPECT_TRUE(vnxhost::Warnings().empty());
        RunPeriod(0.0, 5.0f);
        EXPECT_FLOAT_EQ(FrameFamilyTest::LastSample(analog, 0), 2.5f);
        EXPECT_FLOAT_EQ(FrameFamilyTest::LastSample(input, 0), 5.0f);
        RunPeriod(1.5, 5.0f);
        EXPECT_TRUE(CycleUntil([&] {
            const Lines sent = sentTexts();
            return std::ranges::find(sent, "@01DO01") != sent.end();
        })) << "written once the check time has come";
    });
}

// The master deleted: the output instance takes over the hardware module; a
// new analog instance joins it and the module is set up once again.
TEST_F(MasterSlave, AfterTheMasterIsDeletedTheNextInstanceTakesOver) {
    Hardware();
    analog = Place();
    outputs = Place();
    input = Place();
    OnCom1(analog);
    vnxhost::DeleteModule(analog);
    EXPECT_TRUE(LinkOf(outputs).IsMaster);
    analog = Place();
    EXPECT_EQ(LinkOf(analog).Module_Type, 0);
    EXPECT_FALSE(LinkOf(analog).IsMaster);
    EXPECT_EQ(StartAll({input, analog, outputs}), (Lines{"$012", "$01M", "$012"}))
        << "the range of the analog instance, though a slave";
    RunPeriod(0.0, 0.0f);
    EXPECT_FLOAT_EQ(FrameFamilyTest::LastSample(analog, 0), 2.5f);
    StopAll();
}

// A create the user cancelled, or a load the family refused, made no
// instance: the delete the host sends it then has nothing to undo and says
// nothing. A worksheet loads through such a create (the host's scratch module
// for the defaults, whose port dialog nobody answers). A delete of an
// instance the table no longer holds is still an internal error.
TEST_F(MasterSlave, ARefusedCreateOrLoadLeavesNothingADeleteComplainsOf) {
    analog = Place();
    outputs = Place();
    vnxhost::ClearRecords();
    LRESULT answer = 1;
    ui::Script({step::In("DLG_PORT_2027", step::Cancel())});
    vnxhost::DeleteModule(vnxhost::CreateModule("I5027_MODULE", &answer));
    EXPECT_EQ(answer, 0);

    std::vector<BYTE> old = analog->settings;
    old[0] = 0; // Version 0: an old format
    vnxhost::ModuleShape shape{"Old", "", 0, 1};
    vnxhost::DeleteModule(vnxhost::LoadModule("I5027_MODULE", old, &answer, &shape));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(vnxhost::Warnings().size(), 1u) << "Old module format (not supported)";

    vnxhost::worksheet::Worksheet sheet;
    for (auto* m : {analog, outputs})
        sheet.modules.push_back(vnxhost::worksheet::EntryOf(*m));
    vnxhost::DeleteModule(outputs);
    vnxhost::DeleteModule(analog);
    std::vector<vnxhost::ModuleInstance*> loaded;
    std::string error;
    ASSERT_TRUE(vnxhost::worksheet::Instantiate(sheet, loaded, &error)) << error;
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(LinkOf(loaded[0]).IsMaster);
    EXPECT_EQ(LinkOf(loaded[1]).MasterID, LinkOf(loaded[0]).MasterID);
    EXPECT_TRUE(vnxhost::InternalErrors().empty()) << vnxhost::InternalErrors().front().text;

    vnxhost::SendModuleMessage(loaded[1], MODMSG_DELETE);
    vnxhost::DeleteModule(loaded[1]); // deleted a second time
    ASSERT_EQ(vnxhost::InternalErrors().size(), 1u);
    EXPECT_EQ(vnxhost::InternalErrors().front().text, "Deleting 2027 module");
    vnxhost::ClearRecords();
    analog = outputs = nullptr;
}

} // namespace
