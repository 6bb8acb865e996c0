// Modules 01 and 02 on COM1 at 9600 baud, in lockstep with the test clock,
// and the host's end of the port read a millisecond at a time: what arrived
// and when each line's CR came.
#pragma once

#include "platform/serial.h"
#include "platform/ticks.h"
#include "tests/bus/sim_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace simtest {

// What modules 01 and 02 answer to a read of their channel 0, and 01 of its
// channels 1 and 2.
inline const std::string kFirst = ">+01.000";
inline const std::string kSecond = ">+02.000";
inline const std::string kFirstChannel1 = ">+01.010";
inline const std::string kFirstChannel2 = ">+01.020";

class TwoModules : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::clock::UseTestClock(1000, 1);
        ASSERT_TRUE(sim().AddPort(1));
        for (int address : {1, 2}) {
            modsim::SimModule m;
            m.address = address;
            m.model = 5019;
            for (int c = 0; c < 8; ++c)
                m.analog[c] = modsim::ValueSource::Constant(modsim::DistinctValue(address, c));
            sim().AddModule(1, m);
        }
        // A character takes 1.04 ms, a command of four and its CR 5.2 ms; a
        // reply starts 2 ms after the command's CR and takes 9.4 ms.
        sim().SetPacing(1, 9600, 2.0, modsim::LineFrame{8, false, 1});
        folder.StartLockstep();
        Open();
    }
    void TearDown() override {
        if (handle >= 0)
            SerialClose(handle);
        folder.Stop();
        plat::clock::UseRealClock();
    }
    modsim::Simulator& sim() { return folder.sim(); }
    void Open() {
        handle = SerialOpen("COM1", 4096, 512);
        ASSERT_GE(handle, 0);
    }

    // Sends a command; returns the tick it left at.
    DWORD Send(const std::string& command) {
        const std::string line = command + "\r";
        EXPECT_EQ(SerialWrite(handle, line.data(), line.size()), line.size());
        return plat::clock::Now();
    }
    // Moves the clock on by `ms`, a millisecond at a time, taking what arrives.
    void RunFor(int ms) {
        for (int i = 0; i < ms; ++i) {
            plat::clock::Advance(1);
            char buffer[256];
            for (DWORD n; (n = SerialRead(handle, buffer, sizeof buffer)) > 0;) {
                for (DWORD k = 0; k < n; ++k)
                    if (buffer[k] == '\r')
                        crTicks.push_back(plat::clock::Now());
                received.append(buffer, n);
            }
        }
    }
    // The lines that arrived, each up to its CR.
    std::vector<std::string> Arrived() const {
        std::vector<std::string> lines;
        for (size_t from = 0, cr; (cr = received.find('\r', from)) != std::string::npos;
             from = cr + 1)
            lines.push_back(received.substr(from, cr - from));
        return lines;
    }
    void Forget() {
        received.clear();
        crTicks.clear();
        sim().ClearLines();
    }

    bustest::SimFolder folder;
    SerialHandle handle = -1;
    std::string received;
    std::vector<DWORD> crTicks; // the tick each line's CR arrived at
};

} // namespace simtest
