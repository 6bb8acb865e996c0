// A module simulator on pseudo-terminals in a folder of its own, which the
// serial layer finds through VNX_COM_DIR.
#pragma once

#include "modsim/modsim.h"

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
        sim_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    modsim::Simulator& sim() { return *sim_; }
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
    std::unique_ptr<modsim::Simulator> sim_;
};

} // namespace bustest
