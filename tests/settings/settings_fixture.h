// The library code in this process, bound by name to the stand-in host, whose
// program folder is a fresh temporary folder: the settings file lives there.
// Port table, switches and monitor start empty and off.
#pragma once

#include "bus/com_port.h"
#include "bus/monitor.h"
#include "bus/scan.h"
#include "bus/settings_file.h"
#include "host/dialog_frame.h"
#include "host/hostapi.h"
#include "host/hostlookup.h"
#include "host/library.h"
#include "platform/testing_ui.h"
#include "platform/ticks.h"
#include "platform/ui.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_files.h"
#include "vnxhost/host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// SetUp binds the library code to the fresh main window through HostLookup and then sets every
// shared global to empty or off. TearDown also requires all host memory to have been given back
// and restores the real clock.
class SettingsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::MakeTestFolder("settings");
        vnxhost::SetHostFolder(folder.string());
        vnxhost::Reset();
        ASSERT_EQ(HostLookup(vnxhost::MainWindow()), 1);
        HostWindow = vnxhost::MainWindow();
        Brand = BRAND_DEFAULT;
        bExperimentIsRunning = 0;
        NumComPorts = 0;
        ComPortTable = {};
        DefaultComPort = 0;
        FlowControl = 0;
        ReOpenComOnError = 0;
        BusyTimeOut = 0;
        MonitorStop();
        testsupport::StartScriptedUser();
    }

    void TearDown() override {
        testsupport::FinishScriptedUser();
        MonitorStop();
        DeleteDialogFont();
        EXPECT_TRUE(vnxhost::OutstandingMemory().empty()) << "host memory not given back";
        plat::clock::UseRealClock();
        bExperimentIsRunning = 0;
        Brand = BRAND_DEFAULT;
        vnxhost::Reset();
        std::filesystem::remove_all(folder);
    }

    // Names default to XX02.ini, the default brand's file.
    std::filesystem::path file(const std::string& name = "XX02.ini") const { return folder / name; }

    void writeFile(const std::string& text, const std::string& name = "XX02.ini") const {
        testsupport::WriteFile(file(name), text);
    }

    std::string readFile(const std::string& name = "XX02.ini") const {
        return testsupport::ReadFile(file(name));
    }

    // Fills the port table as the file would.
    void setTable(std::initializer_list<ComPortConfig> records) {
        NumComPorts = 0;
        for (const ComPortConfig& r : records)
            ComPortTable[static_cast<size_t>(NumComPorts++)] = r;
    }

    std::filesystem::path folder;
};

// The defaults are rate index 3 (9600), 8 data bits, 1 stop bit, no parity and buffer 1 (4 kByte).
// All other fields stay zero.
inline ComPortConfig Port(int com, int baud = 3, int data = 8, int stop = 1, int parity = 0,
                          int buffer = 1) {
    ComPortConfig c{};
    c.Port_Number = com;
    c.Baud_Rate = baud;
    c.Data_Bits = data;
    c.Stop_Bits = stop;
    c.Parity = parity;
    c.RS232_Buffer = buffer;
    return c;
}

// The six fields are joined in the same order as a ComPort# value in the settings file.
inline std::string Fields(const ComPortConfig& c) {
    return std::to_string(c.Port_Number) + "," + std::to_string(c.Baud_Rate) + "," +
           std::to_string(c.Data_Bits) + "," + std::to_string(c.Stop_Bits) + "," +
           std::to_string(c.Parity) + "," + std::to_string(c.RS232_Buffer);
}
