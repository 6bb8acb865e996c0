// A module simulator on pseudo-terminals in a folder of its own, which the
// serial layer finds through VNX_COM_DIR.
#pragma once

#include "modsim/modsim.h"
#include "platform/serial.h"
#include "platform/ticks.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace bustest {

class SimFolder {
  public:
    SimFolder() {
        char pattern[] = "/tmp/vnxcom.XXXXXX";
        const char* dir = mkdtemp(pattern);
        folder_ = dir ? dir : "/tmp";
        setenv("VNX_COM_DIR", folder_.c_str(), 1);
        sim_ = std::make_unique<modsim::Simulator>(folder_);
    }
    ~SimFolder() {
        Stop();
        sim_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    modsim::Simulator& sim() { return *sim_; }
    const std::string& folder() const { return folder_; }

    // The simulator in lockstep with the tick count (the test clock, or the
    // real one), on the test's thread: the serial layer pumps it at each
    // device operation, so it is never behind the clock the code reads.
    void StartLockstep() {
        sim_->StartLockstep({[] { return plat::clock::Now(); },
                             [](uint32_t ms) { plat::clock::Advance(ms); },
                             [] { return plat::SerialBytesWritten(); }});
        plat::SetSerialPump([sim = sim_.get()] { sim->Pump(); });
        pumped_ = true;
    }
    void Stop() {
        if (pumped_)
            plat::SetSerialPump(nullptr);
        pumped_ = false;
        sim_->Stop();
    }

  private:
    std::string folder_;
    std::unique_ptr<modsim::Simulator> sim_;
    bool pumped_ = false;
};

} // namespace bustest
