// The host's end of a simulated port for the simulator's own tests: lines
// written and replies read with no driver code in between.
#pragma once

#include "tests/bus/sim_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace simtest {

class Wire {
  public:
    explicit Wire(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios t{};
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~Wire() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    void Send(const std::string& line) {
        const std::string bytes = line + "\r";
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The next reply without its CR; "(none)" when none comes within two
    // seconds (a bound against hanging, not a time-out under test).
    std::string Receive() {
        for (int waited = 0; waited < 2000;) {
            if (auto end = pending_.find('\r'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) {
                waited += 10;
                continue;
            }
            char buffer[256];
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0)
                pending_.append(buffer, static_cast<size_t>(n));
        }
        return "(none)";
    }
    std::string Ask(const std::string& command) {
        Send(command);
        return Receive();
    }

  private:
    int fd_;
    std::string pending_;
};

// One module at address 01 on COM1 of a simulator of its own, the module's
// clock held at 0, and the host's end of the port.
class ModuleOnWire : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim().AddPort(1));
        modsim::SimModule m;
        m.address = 1;
        module = sim().AddModule(1, m);
        sim().HoldModuleTime();
        sim().Start(); // on its own thread, as the modsim program runs it
        wire_ = std::make_unique<Wire>(sims.folder() + "/COM1");
        ASSERT_TRUE(wire_->IsOpen());
    }
    modsim::Simulator& sim() { return sims.sim(); }
    Wire& wire() { return *wire_; }

    // The module at address 01 becomes a fresh module of `model`, on the
    // module clock it had, as `shape` sets it up.
    void BecomeFresh(int model, const std::function<void(modsim::SimModule&)>& shape) {
        sim().Edit([&] {
            modsim::SimModule fresh;
            fresh.address = 1;
            fresh.model = model;
            fresh.clockMs = module->clockMs;
            shape(fresh);
            *module = fresh;
        });
    }

    bustest::SimFolder sims;
    modsim::SimModule* module = nullptr;
    std::unique_ptr<Wire> wire_;
};

} // namespace simtest
