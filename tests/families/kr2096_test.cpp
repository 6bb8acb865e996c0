// kr2096 on the stand-in host: instances created through the port dialog,
// started in every order against a simulated module on COM1, their lines
// read and written by the master's cycle.
#include "builds/families_5k.h"
#include "families/template/settings.h"
#include "framework/scanlist.h"
#include "platform/testing_ui.h"
#include "tests/bus/host_bus_fixture.h"
#include "tests/dialogs/dialog_fixture.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace ui = plat::ui;
namespace step = plat::ui::step;
using Lines = std::vector<std::string>;

// The link fields after the standard record.
struct Link {
    BOOL IsMaster;
    int32_t Port_Mask;
    BOOL IsInput;
    int32_t MasterID;
    int32_t ConfigInput;
    int32_t PortAssigned;
};
constexpr int kA = 2, kB = 4, kCL = 8, kCH = 16, kDI = 1;
constexpr int kNew = 1300, kSameAs = 1301, kMasters = 1302, kInput = 1303, kOutput = 1304;
constexpr int kBoxA = 1305, kBoxB = 1306, kBoxCH = 1307, kBoxCL = 1308, kBoxDI = 1309;

class Kr2096 : public bustest::HostBusTest {
  protected:
    void SetUp() override {
        HostBusTest::SetUp();
        vnxhost::AddLinkedPlugin("QarLink_5K.so", [] { Kr2096_Register(); });
        UseCom1(BRAND_DEFAULT);
    }
    void TearDown() override {
        // The family's table forgets every instance before the host does.
        while (!vnxhost::Modules().empty())
            vnxhost::DeleteModule(vnxhost::Modules().back().get());
        HostBusTest::TearDown();
    }

    static Link& LinkOf(vnxhost::ModuleInstance* m) {
        return *reinterpret_cast<Link*>(m->settings.data() + 1576);
    }
    static tmpl::StandardView View(vnxhost::ModuleInstance* m) {
        return tmpl::View(tmpl::LayoutOf<tmpl::ModuleSettingsOf<tmpl::NoFamilyFields>>(),
                          m->settings.data());
    }

    // An instance made with the port dialog's `steps` and OK, then set to
    // serve `mask` of its channels at COM1, address 1 (a slave's own port and
    // address elsewhere, which nothing may use).
    vnxhost::ModuleInstance* Make(const char* name, std::vector<ui::Step> steps, WORD mask = 1) {
        steps.push_back(step::OK());
        ui::Script(std::move(steps));
        vnxhost::ModuleShape shape{name, "", 0, 0};
        LRESULT created = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule("KR2096_MODULE", &created, &shape);
        EXPECT_EQ(created, 1) << name;
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
        const bool input = LinkOf(m).IsInput;
        *View(m).Channel_Mask = mask;
        const int n = std::popcount(unsigned{mask});
        (input ? m->record.outputCount : m->record.inputCount) = n;
        View(m).Port = ComPortConfig{LinkOf(m).IsMaster ? 1 : 3, 3, 8, 1, 0, 1, {}};
        View(m).Module_Address() = LinkOf(m).IsMaster ? 1 : 7;
        View(m).Measure.Use_Global_Settings = 0;
        View(m).Measure.Sample_Distance = 1.0;
        return m;
    }

    modsim::SimModule* Hardware(uint32_t lines) {
        modsim::SimModule m;
        m.address = 1;
        m.model = 2096;
        m.digitalIn = lines;
        return sim().AddModule(1, m);
    }

    Lines Start(const std::vector<vnxhost::ModuleInstance*>& order) {
        for (vnxhost::ModuleInstance* m : order)
            EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << m->record.name;
        sim().WaitIdle();
        Lines lines = sentTexts();
        sim().ClearLines();
        return lines;
    }
    static void Stop() {
        for (const auto& m : vnxhost::Modules())
            vnxhost::SendModuleMessage(m.get(), MODMSG_STOP);
    }
    static void Cycle() {
        for (const auto& m : vnxhost::Modules())
            vnxhost::ProcessModule(m.get());
    }
    // Cycles at experiment time `t` until the simulator has taken `count` lines.
    bool LinesAt(double t, size_t count) {
        vnxhost::SetExperimentTime(t);
        return CycleUntil([&] { return sim().Lines().size() >= count; }, Cycle);
    }
    static float Last(vnxhost::ModuleInstance* m, int k) {
        const auto& blocks = vnxhost::ReleasedBlocks(&m->connectors[k]);
        return blocks.empty() ? -1.0f : blocks.back().samples.at(0);
    }
};

TEST_F(Kr2096, ThePortDialogOffersWhatTheHardwareModuleHasFree) {
    vnxhost::ModuleInstance* master =
        Make("Inputs", {step::Inspect([](HWND d) {
                 EXPECT_EQ(ui::Read(d, kNew).check, 1u);
                 EXPECT_FALSE(ui::Read(d, kSameAs).enabled);
                 EXPECT_EQ(ui::Read(d, kMasters).items, Lines{"- - -"});
                 EXPECT_FALSE(ui::Read(d, kMasters).enabled);
                 EXPECT_EQ(ui::Read(d, kInput).check, 1u);
                 for (int id : {kBoxA, kBoxB})
                     EXPECT_EQ(ui::Read(d, id).check, 1u) << id;
             })});
    EXPECT_TRUE(LinkOf(master).IsMaster);
    EXPECT_EQ(LinkOf(master).Port_Mask, kA | kB);
    EXPECT_GE(LinkOf(master).MasterID, 100);
    EXPECT_TRUE(ScanListContains(&master->record));

    vnxhost::ModuleInstance* slave =
        Make("Outputs", {step::Inspect([](HWND d) {
                             EXPECT_EQ(ui::Read(d, kSameAs).check, 1u);
                             EXPECT_EQ(ui::Read(d, kMasters).items, Lines{"Inputs"});
                             EXPECT_EQ(ui::Read(d, kMasters).selection, 0);
                             EXPECT_FALSE(ui::Read(d, kBoxA).enabled) << "taken";
                             EXPECT_TRUE(ui::Read(d, kBoxDI).enabled);
                         }),
                         step::Click(kOutput), step::Inspect([](HWND d) {
                             EXPECT_FALSE(ui::Read(d, kBoxDI).enabled) << "DI is input only";
                             EXPECT_EQ(ui::Read(d, kBoxCL).check, 1u) << "the lowest one free";
                         }),
                         step::Click(kBoxCH), step::Click(kBoxCL), step::Inspect([](HWND d) {
                             EXPECT_EQ(ui::Read(d, kBoxCL).check, 0u);
                             EXPECT_EQ(ui::Read(d, kBoxCH).check, 1u);
                         }),
                         step::Click(kBoxCL)});
    EXPECT_FALSE(LinkOf(slave).IsMaster);
    EXPECT_FALSE(LinkOf(slave).IsInput);
    EXPECT_EQ(LinkOf(slave).MasterID, LinkOf(master).MasterID);
    EXPECT_EQ(LinkOf(slave).Port_Mask, kCL | kCH);
    EXPECT_EQ(LinkOf(master).PortAssigned, kA | kB | kCL | kCH);
    EXPECT_EQ(LinkOf(master).ConfigInput, kA | kB) << "only the input ports";
    EXPECT_FALSE(ScanListContains(&slave->record));
    EXPECT_EQ(int{slave->record.inputCount}, 1) << "an output instance";
    EXPECT_STREQ(View(slave).Channel_Name[15], "DI 15");

    LRESULT created = 1;
    ui::Script({step::Cancel()});
    vnxhost::DeleteModule(vnxhost::CreateModule("KR2096_MODULE", &created));
    EXPECT_EQ(created, 0) << "cancelled";
    EXPECT_EQ(LinkOf(master).PortAssigned, kA | kB | kCL | kCH);
    EXPECT_TRUE(vnxhost::InternalErrors().empty()) << "the delete found nothing to undo";
}

// The module from its side: the direction command makes A and B inputs and
// CL and CH outputs, which a write drives and a read reports back.
TEST_F(Kr2096, TheModuleDrivesAndReadsEachPortAsItsDirectionSays) {
    modsim::SimModule* hardware = Hardware(0xFFFFFFFF);
    ASSERT_EQ(OpenCom(1, "test"), 1);
    struct Case {
        const char* command;
        const char* reply;
        uint32_t driven; // the output lines after it
    };
    const Case cases[] = {
        {"$01S10", "?01", 0}, // no such code
        {"$01S0C", "!01", 0},
        {"#01TFFFFFF", ">", 0xFF0000}, // A and B are inputs: not driven
        {"$016", "!000FFFFFFF", 0xFF0000},
        {"#01T000010", ">", 0x100000}, // CH line 0
        {"$016", "!000FFFFF01", 0x100000},
        {"$01S00", "!01", 0x100000},
        {"#01T0102FF", ">", 0xFF0201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%s", c.command);
        TransactCom(1, buffer, 40, 0, 0);
        EXPECT_STREQ(buffer, c.reply);
        uint32_t driven = 0;
        sim().Edit([&] { driven = hardware->digitalOut; });
        EXPECT_EQ(driven, c.driven);
    }
}

// The list is sorted by name; the instance joins the master its entry names.
TEST_F(Kr2096, TheSelectedEntryNamesTheMasterJoined) {
    vnxhost::ModuleInstance* zulu = Make("Zulu", {});
    vnxhost::ModuleInstance* alpha = Make("Alpha", {step::Click(kNew)});
    EXPECT_EQ(LinkOf(alpha).MasterID, LinkOf(zulu).MasterID + 1);
    vnxhost::ModuleInstance* first =
        Make("OnZulu", {step::Inspect([](HWND d) {
                 EXPECT_EQ(ui::Read(d, kMasters).items, (Lines{"Alpha", "Zulu"}));
                 EXPECT_EQ(ui::Read(d, kMasters).selection, 1) << "the master chosen";
             })});
    EXPECT_EQ(LinkOf(first).MasterID, LinkOf(zulu).MasterID);
    vnxhost::ModuleInstance* second = Make("OnAlpha", {step::PickText(kMasters, "Alpha")});
    EXPECT_EQ(LinkOf(second).MasterID, LinkOf(alpha).MasterID);
    // The ports kept from the dialog before: DI for Alpha itself and on
    // Zulu; CL, the lowest one free on Zulu when the dialog opened, on Alpha.
    EXPECT_EQ(LinkOf(alpha).PortAssigned, kDI | kCL);
    EXPECT_EQ(LinkOf(zulu).PortAssigned, kA | kB | kDI);
}

// Master: A and B in; slaves: DI in, CL and CH out. Whatever the order of the
// starts, the module is probed, checked and its directions set once (A and B
// input, CL and CH output: 0C); then one read of every line and one write of
// the output lines. Deleting the master makes the DI instance the master.
TEST_F(Kr2096, EveryStartOrderSetsTheModuleUpOnceAndEveryPortHasItsLines) {
    // A line 0, B line 7, DI line 2, and CL line 1 (which is no input here).
    modsim::SimModule* hardware = Hardware(1u << 8 | 1u << 23 | 1u << 2 | 1u << 29);
    vnxhost::ModuleInstance* ab = Make("AB", {}, 0x8001);
    vnxhost::ModuleInstance* di = Make("DI", {}, 0x000C); // DI: the lowest port free
    vnxhost::ModuleInstance* out =
        Make("Out", {step::Click(kOutput), step::Click(kBoxCH)}, 0x0021); // CL 0, CH 1
    ASSERT_EQ(LinkOf(di).Port_Mask, kDI);
    ASSERT_EQ(LinkOf(out).Port_Mask, kCL | kCH);
    const std::vector<vnxhost::ModuleInstance*> all = {ab, di, out};
    const auto blocks = [&] {
        return vnxhost::ReleasedBlocks(&ab->connectors[1]).size() +
               vnxhost::ReleasedBlocks(&di->connectors[1]).size();
    };
    std::vector<size_t> order = {0, 1, 2};
    do {
        std::vector<vnxhost::ModuleInstance*> starts;
        std::string name;
        for (size_t i : order) {
            starts.push_back(all[i]);
            name += std::string(all[i]->record.name) + " ";
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(Start(starts), (Lines{"$012", "$01M", "$01S0C"}));
        vnxhost::QueueInputBlock(&out->record, 0, {5.0f});
        vnxhost::QueueInputBlock(&out->record, 1, {0.0f});
        const size_t before = blocks();
        ASSERT_TRUE(LinesAt(0, 2));
        sim().WaitIdle();
        EXPECT_EQ(sentTexts(), (Lines{"$016", "#01T000001"})) << "CL line 0 only";
        uint32_t written = 0;
        sim().Edit([&] { written = hardware->digitalOut; });
        EXPECT_EQ(written, 1u << 16);
        ASSERT_TRUE(CycleUntil([&] { return blocks() == before + 2; }, Cycle));
        EXPECT_EQ(Last(ab, 0), 5.0f) << "A line 0";
        EXPECT_EQ(Last(ab, 1), 5.0f) << "B line 7";
        EXPECT_EQ(Last(di, 0), 5.0f) << "DI line 2";
        EXPECT_EQ(Last(di, 1), 0.0f) << "DI line 3";
        Stop();
        sim().ClearLines();
    } while (std::next_permutation(order.begin(), order.end()));

    vnxhost::DeleteModule(ab);
    EXPECT_TRUE(LinkOf(di).IsMaster);
    EXPECT_TRUE(ScanListContains(&di->record));
    View(di).Port.Port_Number = 1; // its own port and address, as its dialog sets them
    View(di).Module_Address() = 1;
    EXPECT_EQ(Start({out, di}), (Lines{"$012", "$01M", "$01S00"})) << "A and B free: outputs";
    vnxhost::QueueInputBlock(&out->record, 0, {5.0f});
    vnxhost::QueueInputBlock(&out->record, 1, {5.0f});
    ASSERT_TRUE(LinesAt(0, 2));
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"$016", "#01T000021"})) << "CL line 0 and CH line 1";
}

// A worksheet may number an output instance's inputs in any order: input 0,
// named channel 6 (CH line 1), drives that line; input 1, named channel 1
// (CL line 0), keeps its line off.
TEST_F(Kr2096, EachInputDrivesTheLineItsNumberNames) {
    modsim::SimModule* hardware = Hardware(0);
    vnxhost::ModuleInstance* in = Make("In", {});
    vnxhost::ModuleInstance* out =
        Make("Out", {step::Click(kOutput), step::Click(kBoxCH)}, 0x0021); // CL 0, CH 1
    SetInputChannelNumber(&out->record, 0, 6);
    SetInputChannelNumber(&out->record, 1, 1);
    Start({in, out});
    vnxhost::QueueInputBlock(&out->record, 0, {5.0f});
    vnxhost::QueueInputBlock(&out->record, 1, {0.0f});
    ASSERT_TRUE(LinesAt(0, 2));
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"$016", "#01T000020"}));
    uint32_t written = 0;
    sim().Edit([&] { written = hardware->digitalOut; });
    EXPECT_EQ(written, 1u << 21);
    Stop();
}

// A module of another model: the first instance to start probes it, the
// experiment is stopped and the master's warning comes once; the other
// instance refuses its start without a word on the bus.
TEST_F(Kr2096, AWrongModelIsProbedAndToldOnceForTheHardwareModule) {
    modsim::SimModule* hardware = Hardware(0);
    sim().Edit([&] { hardware->model = 2095; });
    vnxhost::ModuleInstance* in = Make("In", {});
    vnxhost::ModuleInstance* out = Make("Out", {step::Click(kOutput)});
    vnxhost::ClearRecords();
    for (vnxhost::ModuleInstance* m : {out, in})
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 0) << m->record.name;
    sim().WaitIdle();
    EXPECT_EQ(sentTexts(), (Lines{"$012", "$01M"}));
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "In");
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Wrong module type connected.");
    Stop();
}

// With inputs and outputs at one second a block and new samples every cycle,
// the inputs are read every second, each read followed by a write.
TEST_F(Kr2096, TheInputsAreReadEveryPeriodBesideTheWrites) {
    Hardware(1u << 8);
    vnxhost::ModuleInstance* in = Make("In", {});
    vnxhost::ModuleInstance* out = Make("Out", {step::Click(kOutput)});
    ASSERT_EQ(LinkOf(out).Port_Mask, kCL);
    Start({in, out});
    const auto level = [](int second) { return second % 2 ? 0.0f : 5.0f; };
    for (int second = 0; second < 4; ++second) {
        vnxhost::QueueInputBlock(&out->record, 0, {level(second)});
        ASSERT_TRUE(LinesAt(second + 0.5, 2 * (second + 1))) << "at " << second + 0.5;
        vnxhost::SetExperimentTime(second + 0.9);
        // The next second's level, reported before its read is due: a read's
        // reply may come within the master's turn, which then writes at once.
        for (int i = 0; i < 50; ++i) {
            vnxhost::QueueInputBlock(&out->record, 0, {level(second + 1)});
            Cycle();
        }
        sim().WaitIdle();
    }
    EXPECT_EQ(sentTexts(), (Lines{"$016", "#01T000001", "$016", "#01T000000", "$016", "#01T000001",
                                  "$016", "#01T000000"}));
    const auto& blocks = vnxhost::ReleasedBlocks(&in->connectors[0]);
    ASSERT_EQ(blocks.size(), 4u);
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_DOUBLE_EQ(blocks[i].startTime, i + 1.0) << "one block a second";
}

} // namespace

namespace {

// The settings dialog of a master and of a slave.
class Kr2096Dialog : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        Brand = BRAND_DEFAULT;
        NumComPorts = 0;
        ComPortConfig port{1, 3, 8, 1, 0, 1, {}};
        ASSERT_EQ(PutPortConfig(&port), 1);
        vnxhost::AddLinkedPlugin("QarLink_5K.so", [] { Kr2096_Register(); });
    }
    void TearDown() override {
        while (!vnxhost::Modules().empty())
            vnxhost::DeleteModule(vnxhost::Modules().back().get());
        DialogFixture::TearDown();
    }
    static vnxhost::ModuleInstance* Make(const char* name, std::vector<ui::Step> steps) {
        steps.push_back(step::OK());
        ui::Script(std::move(steps));
        vnxhost::ModuleShape shape{name, "", 0, 0};
        LRESULT created = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule("KR2096_MODULE", &created, &shape);
        EXPECT_EQ(created, 1);
        return m;
    }
};

TEST_F(Kr2096Dialog, ItShowsTheInstancesPortsItsMasterAndTheCurrentLine) {
    vnxhost::ModuleInstance* master = Make("Inputs", {});
    vnxhost::ModuleInstance* slave =
        Make("Outs", {step::Click(kOutput), step::Click(kBoxCH)}); // CL and CH
    struct Case {
        vnxhost::ModuleInstance* module;
        const char* ports;
        const char* line; // of the first channel, current when the dialog opens
        bool unlocked;
    };
    for (const Case& c : {Case{master, "Port A + B", "Port A, Line 0 (SCSI-II Pin 1)", true},
                          Case{slave, "Port CL + CH", "Port CL, Line 0 (SCSI-II Pin 17)", false}}) {
        SCOPED_TRACE(c.ports);
        ui::Script({step::Inspect([&](HWND d) {
                        EXPECT_EQ(ui::Read(d, 1304).text, c.ports);
                        EXPECT_EQ(ui::Read(d, 1305).text, "Inputs");
                        EXPECT_EQ(ui::Read(d, 1306).text, c.line);
                        for (int id : {1050, 1051, 1052, 1042})
                            EXPECT_EQ(ui::Read(d, id).enabled, c.unlocked) << id;
                    }),
                    step::Cancel()});
        vnxhost::SendModuleMessage(c.module, MODMSG_SETTINGS);
        EXPECT_TRUE(ui::Log().empty()) << ui::Log().front();
    }
}

} // namespace
