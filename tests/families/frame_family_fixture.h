// Test-only families on the frame, the way the host drives them: registered
// in the stand-in host, created or loaded from a worksheet, started against
// simulated modules on COM1 and run through the host's process calls.
#pragma once

#include "families/template/family.h"
#include "families/template/field_table.h"
#include "families/template/services.h"
#include "tests/bus/host_bus_fixture.h"
#include "vnxhost/worksheet.h"

#include <functional>
#include <string>
#include <vector>

class FrameFamilyTest : public bustest::HostBusTest {
  protected:
    using Lines = std::vector<std::string>;

    // The library, linked in, with the given registrations under `brand`.
    static void Register(void (*registrations)(), BrandCode brand = BRAND_QARL) {
        Brand = brand;
        vnxhost::AddLinkedPlugin("QarLink_5K.so", registrations);
        UseCom1(brand);
    }

    // A module of `className` with the host's channel counts, at address 1 on COM1.
    vnxhost::ModuleInstance* Create(const tmpl::FamilyDesc& family, const std::string& className,
                                    int outputs, int inputs = 0) {
        vnxhost::ModuleShape shape{"M" + std::to_string(++created), "", inputs, outputs};
        LRESULT answer = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &answer, &shape);
        EXPECT_TRUE(m && answer) << className;
        if (m && answer)
            OnCom1(family, m, 1);
        return m;
    }
    static void OnCom1(const tmpl::FamilyDesc& family, vnxhost::ModuleInstance* m, int address) {
        const tmpl::StandardView s = tmpl::View(family, &m->record);
        s.Module_Address() = address;
        s.Port = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
    }

    // The module saved into a worksheet text, deleted, and loaded back from it.
    vnxhost::ModuleInstance* RoundTrip(vnxhost::ModuleInstance* m) {
        vnxhost::worksheet::Worksheet sheet;
        sheet.modules.push_back(vnxhost::worksheet::EntryOf(*m));
        const std::string text = vnxhost::worksheet::Format(sheet);
        vnxhost::DeleteModule(m);
        vnxhost::worksheet::Worksheet loaded;
        std::string error;
        EXPECT_TRUE(vnxhost::worksheet::Parse(text, loaded, &error)) << error;
        std::vector<vnxhost::ModuleInstance*> out;
        EXPECT_TRUE(vnxhost::worksheet::Instantiate(loaded, out, &error)) << error;
        return out.empty() ? nullptr : out.front();
    }

    modsim::SimModule* Simulated(int model, int address = 1) {
        modsim::SimModule m;
        m.address = address;
        m.model = model;
        return sim().AddModule(1, m);
    }

    // MODMSG_START answered 1; the lines it sent, after which the record starts empty.
    Lines Start(vnxhost::ModuleInstance* m) {
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1) << ScanErrorText(1);
        sim().WaitIdle();
        Lines lines = sentTexts();
        sim().ClearLines();
        MonitorClear();
        return lines;
    }

    // The host's cycles over every module until `done` holds.
    static bool CycleUntil(const std::function<bool()>& done) {
        return HostBusTest::CycleUntil(done, [] {
            for (const auto& m : vnxhost::Modules())
                vnxhost::ProcessModule(m.get());
        });
    }
    // Cycles until output `k` of `m` has had `count` blocks.
    bool BlocksUntil(vnxhost::ModuleInstance* m, int k, size_t count) {
        return CycleUntil(
            [&] { return vnxhost::ReleasedBlocks(&m->connectors[k]).size() >= count; });
    }
    static float LastSample(vnxhost::ModuleInstance* m, int k) {
        const auto& blocks = vnxhost::ReleasedBlocks(&m->connectors[k]);
        return blocks.empty() || blocks.back().samples.empty() ? -1.0f : blocks.back().samples[0];
    }

    int created = 0;
};
