// Worksheet modules of one hardware module, one per function (analog input,
// digital outputs, digital input and counter), placed through the family's
// port dialog and run against the simulated module on COM1.
#pragma once

#include "platform/testing_ui.h"
#include "tests/families/frame_family_fixture.h"
#include "vnxhost/host.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string>
#include <vector>

class FunctionModuleTest : public FrameFamilyTest {
  protected:
    // The link fields every such family keeps after the copy flags.
    struct Link {
        BOOL IsMaster;
        int32_t Module_Type;
        int32_t Port_Mask;
        BOOL IsInput;
        int32_t MasterID;
    };
    static Link& LinkOf(vnxhost::ModuleInstance* m) {
        return *reinterpret_cast<Link*>(m->settings.data() + 1576);
    }

    void TearDown() override {
        for (auto& m : vnxhost::Modules())
            vnxhost::SendModuleMessage(m.get(), MODMSG_STOP);
        while (!vnxhost::Modules().empty())
            vnxhost::DeleteModule(vnxhost::Modules().front().get());
        FrameFamilyTest::TearDown();
    }

    // A new worksheet module of `className`: on a new hardware module (the
    // port dialog's first radio, `newRadio`), or on the first master with
    // room; its function the one of `functionRadio`, else the one the port
    // dialog offers first.
    vnxhost::ModuleInstance* Place(const std::string& className, const std::string& portDialog,
                                   int newRadio = 0, int functionRadio = 0) {
        std::vector<plat::ui::Step> steps;
        for (int radio : {newRadio, functionRadio})
            if (radio)
                steps.push_back(plat::ui::step::In(portDialog, plat::ui::step::Click(radio)));
        steps.push_back(plat::ui::step::In(portDialog, plat::ui::step::OK()));
        plat::ui::Script(steps);
        vnxhost::ModuleShape shape{"M" + std::to_string(++created), "", 0, 0};
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &answer, &shape);
        EXPECT_TRUE(m && answer);
        return m;
    }
    // The instance's channels in use, and its connectors by them.
    static void Use(vnxhost::ModuleInstance* m, WORD mask) {
        *reinterpret_cast<WORD*>(m->settings.data() + 392) = mask;
        const int n = std::popcount(mask);
        (LinkOf(m).IsInput ? m->record.outputCount : m->record.inputCount) = n;
    }
    // The hardware module's settings, in whichever instance is its master:
    // a block a second, and a failed request neither stops nor pauses.
    static void OnCom1(vnxhost::ModuleInstance* master, int address = 1) {
        auto* bytes = master->settings.data();
        *reinterpret_cast<int32_t*>(bytes + 388) = address;
        *reinterpret_cast<ComPortConfig*>(bytes + 396) = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        auto& measure = *reinterpret_cast<MeasureParams*>(bytes + 432);
        measure.Use_Global_Settings = 0;
        measure.Sample_Distance = 1.0;
        measure.Error_Stop = 0;
        measure.Error_Wait_Min = 0;
    }
    // Each instance started in `order`; the lines of all the starts.
    Lines StartAll(const std::array<vnxhost::ModuleInstance*, 3>& order) {
        Lines all;
        for (auto* m : order) {
            const Lines lines = Start(m);
            all.insert(all.end(), lines.begin(), lines.end());
        }
        return all;
    }
    // `run` once for each order in which the host may start the three
    // instances, with the experiment time at 0; all stopped after each run.
    void InEveryStartOrder(
        const std::function<void(const std::array<vnxhost::ModuleInstance*, 3>&)>& run) {
        std::array<vnxhost::ModuleInstance*, 3> order{analog, outputs, input};
        std::sort(order.begin(), order.end());
        int count = 0;
        do {
            SCOPED_TRACE(++count);
            vnxhost::SetExperimentTime(0);
            run(order);
            for (auto* m : order)
                vnxhost::SendModuleMessage(m, MODMSG_STOP);
            sim().ClearLines();
        } while (std::next_permutation(order.begin(), order.end()));
    }
    static size_t Blocks(vnxhost::ModuleInstance* m, int k = 0) {
        return vnxhost::ReleasedBlocks(&m->connectors[k]).size();
    }
    // Cycles at experiment time `t` until every instance listed has a new block.
    void Period(double t, const std::vector<vnxhost::ModuleInstance*>& readers) {
        vnxhost::SetExperimentTime(t);
        std::vector<size_t> before;
        for (auto* m : readers)
            before.push_back(Blocks(m));
        ASSERT_TRUE(CycleUntil([&] {
            for (size_t i = 0; i < readers.size(); ++i)
                if (Blocks(readers[i]) <= before[i])
                    return false;
            return true;
        }));
        sim().WaitIdle();
    }
    Lines SentStartingWith(const std::string& head) {
        Lines picked;
        for (const std::string& line : sentTexts())
            if (line.rfind(head, 0) == 0)
                picked.push_back(line);
        return picked;
    }

    vnxhost::ModuleInstance* analog = nullptr;
    vnxhost::ModuleInstance* outputs = nullptr;
    vnxhost::ModuleInstance* input = nullptr;
};
