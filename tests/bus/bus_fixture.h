// The library's bus layer in-process against simulated modules: the stand-in
// host bound, the test clock running with the simulator in lockstep, the
// monitor on, ports configured.
#pragma once

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/scan.h"
#include "bus/transact.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "platform/ui.h"
#include "tests/bus/sim_fixture.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bustest {

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vnxhost::Reset();
        ASSERT_TRUE(HostLookup(vnxhost::MainWindow()));
        plat::ui::ClearRecords();
        Brand = BRAND_DEFAULT;
        LowestModuleAddress = 1;
        bExperimentIsRunning = 0;
        BusyTimeOut = 1500;
        ReOpenComOnError = FALSE;
        FlowControl = 0;
        NumComPorts = 0;
        plat::clock::UseTestClock(100000, 1);
        ForgetOwedLines(); // the clock starts over: what an earlier test left is gone
        MonitorStart();
        sims.StartLockstep();
    }

    void TearDown() override {
        for (int com = 1; com <= MAX_COM_PORTS; ++com)
            CloseCom(com);
        ScanExit();
        MonitorStop();
        sims.Stop();
        plat::clock::UseRealClock();
    }

    modsim::Simulator& sim() { return sims.sim(); }

    // A port in the table and on the simulator, opened.
    void addPort(int com, int baudIndex = 3) {
        ComPortConfig c{com, baudIndex, 8, 1, 0, 1, {}};
        ASSERT_EQ(PutPortConfig(&c), 1);
        ASSERT_TRUE(sim().AddPort(com));
        ASSERT_EQ(OpenCom(com, "test"), 1);
    }

    modsim::SimModule* addModule(int com, int address, int model, bool checksum = false) {
        modsim::SimModule m;
        m.address = address;
        m.model = model;
        m.checksum = checksum;
        return sim().AddModule(com, m);
    }

    // Steps the scheduler until it leaves SS_BUSY; the test clock moves 1 ms
    // per step besides its reads, far too little for a time-out, enough for a
    // reply to stand alone. A minute on the clock is a bound against a hang.
    static ScanState stepUntilSettled(int com = 1) {
        const DWORD start = plat::clock::Now();
        ScanState s = ScanStep(com);
        while (s == SS_BUSY && plat::clock::Now() - start < 60000) {
            plat::clock::Advance(1);
            s = ScanStep(com);
        }
        return s;
    }

    std::vector<std::string> sentTexts() {
        std::vector<std::string> out;
        for (const auto& l : sim().Lines())
            out.push_back(l.text);
        return out;
    }

    // Monitor entries, oldest first, as "direction text" ("+$012", "-!01", " Repeat").
    static std::vector<std::string> monitorLog() {
        std::vector<std::string> out;
        for (int i = 0; i < MonitorCount(); ++i) {
            const MonitorEntry* e = MonitorEntryAt(i);
            out.push_back(std::string(1, e->direction) + e->text);
        }
        return out;
    }
    static std::vector<std::string> monitorNotes() {
        std::vector<std::string> out;
        for (int i = 0; i < MonitorCount(); ++i)
            if (MonitorEntryAt(i)->direction == ' ')
                out.push_back(MonitorEntryAt(i)->text);
        return out;
    }

    SimFolder sims;
};

} // namespace bustest
