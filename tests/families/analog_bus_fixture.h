// The voltage and thermocouple families in this process against simulated
// modules on the real serial layer: module records as the host keeps them,
// driven through the families' entry points.
#pragma once

#include "builds/families_5k.h"
#include "families/template/settings.h"
#include "framework/scanlist.h"
#include "tests/bus/host_bus_fixture.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FamilyEntry {
    ModuleProcFn proc;
    ProcessModuleFn process;
    size_t settingsSize;
    size_t familyField; // Range / TC_Type / TC_Type[0]
    size_t mask, port, measure;
};
inline const FamilyEntry kKr2019{Kr2019_ModuleProc, Kr2019_ProcessModule, 1576, 392, 396, 400, 432};
inline const FamilyEntry kKr2054{Kr2054_ModuleProc, Kr2054_ProcessModule, 1576, 392, 396, 400, 432};
inline const FamilyEntry kKr2054p{
    Kr2054p_ModuleProc, Kr2054p_ProcessModule, 1576, 392, 396, 400, 432};
inline const FamilyEntry kKr2007{Kr2007_ModuleProc, Kr2007_ProcessModule, 1640, 392, 456, 460, 496};

// One module as the host keeps it.
struct HostModule {
    const FamilyEntry& family;
    ModuleRecord record{};
    std::vector<BYTE> settings;
    alignas(
        8) std::array<BYTE, tmpl::kChannelDueRuntimeSize> runtime{}; // the largest run-time record,
                                                                     // as the host aligns it
    std::array<tmpl::ChannelRuntime, 16> channels{};
    std::array<OutputConnector, 16> connectors{};

    explicit HostModule(const FamilyEntry& f) : family(f), settings(f.settingsSize, 0) {
        std::snprintf(record.name, sizeof record.name, "Test");
        record.settings = settings.data();
        record.runtime = runtime.data();
        for (int i = 0; i < 16; ++i) {
            record.channelRuntime[i] = &channels[i];
            record.outputConnector[i] = &connectors[i];
        }
    }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return family.proc(&record, message, wParam, lParam);
    }
    int Process() { return family.process(&record); }
    template <class T> T& At(size_t offset) {
        return *reinterpret_cast<T*>(settings.data() + offset);
    }
    int32_t& Field(int index = 0) { return At<int32_t>(family.familyField + 4 * index); }
    WORD& Mask() { return At<WORD>(family.mask); }
    ComPortConfig& Port() { return At<ComPortConfig>(family.port); }
    MeasureParams& Measure() { return At<MeasureParams>(family.measure); }
    tmpl::BasicRuntime& Runtime() { return *reinterpret_cast<tmpl::BasicRuntime*>(runtime.data()); }
};

// A start refused: what the module does, and what the family says.
struct Refusal {
    const char* what;
    const FamilyEntry* family;
    int model;  // 0: the module does not answer
    int answer; // to the start question; 0 when none is asked
    const char* warning;
    int stops;
};

class AnalogBusTest : public bustest::HostBusTest {
  protected:
    void SetUp() override {
        HostBusTest::SetUp();
        UseCom1();
    }
    void TearDown() override {
        for (auto& m : modules)
            m->Send(MODMSG_DELETE);
        BusTest::TearDown(); // no host instances to reset: the modules are the test's own
    }

    // A module created by the family with `outputs` channels (`inputs` for
    // the output kind), on COM1 at `address`.
    HostModule& Module(const FamilyEntry& family, int outputs, int address = 1, int inputs = 0) {
        auto& m = *modules.emplace_back(std::make_unique<HostModule>(family));
        m.record.outputCount = outputs;
        m.record.inputCount = inputs;
        EXPECT_EQ(m.Send(MODMSG_CREATE), 1);
        m.At<int32_t>(388) = address;
        m.Port() = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
        return m;
    }
    void StartAll() {
        for (auto& m : modules)
            ASSERT_EQ(m->Send(MODMSG_START), 1);
        sim().WaitIdle();
        sim().ClearLines();
        MonitorClear();
    }

    // The host's cycles: every module's process function in turn, until
    // `done` holds.
    bool CycleUntil(const std::function<bool()>& done) {
        return HostBusTest::CycleUntil(done, [&] {
            for (auto& m : modules)
                m->Process();
        });
    }

    // The module stopped and deleted, and its simulated one moved out of the
    // way of the next case.
    void Discard(HostModule& m, modsim::SimModule* s) {
        m.Send(MODMSG_STOP);
        m.Send(MODMSG_DELETE);
        modules.clear();
        sim().Edit([&] { s->address = 0x7F; });
    }

    modsim::SimModule* Simulated(int address, int model, const std::string& config = "080600",
                                 bool checksum = false) {
        modsim::SimModule m;
        m.address = address;
        m.model = model;
        m.checksum = checksum;
        m.configReply = config;
        return sim().AddModule(1, m);
    }

    std::vector<std::unique_ptr<HostModule>> modules;
};
