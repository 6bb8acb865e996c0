// An action whose reply is lost, on one port, beside a port that polls: the
// plug-in run by the stand-in host's experiment loop against the simulator
// in lockstep with the test clock. The other port goes on at its own pace.
#include "modsim/modsim.h"
#include "platform/serial.h"
#include "platform/ticks.h"
#include "platform/ui.h"
#include "tests/support/test_paths.h"
#include "vnxhost/experiment.h"
#include "vnxhost/host.h"
#include "vnxhost/worksheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kWorksheet = R"(module I5072_I_MODULE
  name "Alarms"
  inputs 0
  outputs 2
  Module_Address = 7
  Channel_Mask = 17
  Port_Number = 1
  Baud_Rate = 3
  Sample_Distance = 1
  Error_Stop = 0
end

module I5019-I_MODULE
  name "Volts"
  inputs 0
  outputs 8
  Module_Address = 2
  Channel_Mask = 255
  Port_Number = 2
  Baud_Rate = 3
  Sample_Distance = 0.25
  Error_Stop = 0
end
)";

struct Traffic {
    std::vector<double> com2Commands; // when COM2's commands arrived, ms
    std::vector<std::string> com1Commands;
    std::vector<std::string> warnings;
};

// The worksheet for `seconds`; with `press`, the action setting the alarm
// module's first output at 2 s, its two replies lost.
Traffic RunWorksheet(double seconds, bool press) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vnxaction." + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    setenv("VNX_COM_DIR", (folder + "/com").c_str(), 1);
    {
        std::ofstream ini(folder + "/XX02.ini");
        ini << "[Com Ports]\nNumComPorts=2\nComPort#0=1,3,8,1,0,1\nComPort#1=2,3,8,1,0,1\n"
               "MonitorOn=0\nReOpenComOnError=0\nFlowControl=0\n\n[Settings]\nBusyTimeOut=1500\n";
    }
    Traffic run;
    plat::clock::UseTestClock(1000, 1);
    {
        modsim::Simulator sim(folder + "/com");
        for (int com : {1, 2}) {
            sim.AddPort(com);
            sim.SetPacing(com, 9600, 2.0, modsim::LineFrame{8, false, 1});
        }
        modsim::SimModule alarm;
        alarm.address = 7;
        alarm.model = 5072;
        sim.AddModule(1, alarm);
        modsim::SimModule volts;
        volts.address = 2;
        volts.model = 5019;
        sim.AddModule(2, volts);
        if (press)
            sim.InjectFaultOn(1, 7, "@07DO01", modsim::Fault::Silent, 2);
        sim.StartLockstep({[] { return plat::clock::Now(); },
                           [](uint32_t ms) { plat::clock::Advance(ms); },
                           [] { return plat::SerialBytesWritten(); }});
        plat::SetSerialPump([&sim] { sim.Pump(); });

        vnxhost::Reset();
        vnxhost::SetHostFolder(folder);
        std::string error;
        vnxhost::Plugin* plugin =
            vnxhost::LoadPlugin(std::string(test_paths::PluginDir()) + "/QarLink_5K.so", &error);
        vnxhost::worksheet::Worksheet sheet;
        std::vector<vnxhost::ModuleInstance*> instances;
        EXPECT_TRUE(plugin && plugin->setupResult) << error;
        EXPECT_TRUE(vnxhost::worksheet::Parse(kWorksheet, sheet, &error)) << error;
        EXPECT_TRUE(vnxhost::worksheet::Instantiate(sheet, instances, &error)) << error;
        std::vector<vnxhost::ActionPress> presses(press ? 1 : 0);
        if (press) {
            EXPECT_TRUE(vnxhost::ParseActionPress("2:Alarms:KR2072_SET_DOUT:1", presses[0], &error))
                << error;
            EXPECT_TRUE(vnxhost::FindAction(presses[0], instances, &error)) << error;
        }
        vnxhost::RunLimits limits;
        limits.seconds = seconds;
        limits.testClock = true;
        vnxhost::RunExperiment(sheet, instances, limits, presses);
        plat::SetSerialPump(nullptr);
        for (const modsim::ReceivedLine& line : sim.Lines()) {
            if (line.com == 2)
                run.com2Commands.push_back(line.ms);
            else
                run.com1Commands.push_back(line.text);
        }
        for (const auto& w : vnxhost::Warnings())
            run.warnings.push_back(w.text);
        for (vnxhost::ModuleInstance* m : std::vector<vnxhost::ModuleInstance*>(instances))
            vnxhost::DeleteModule(m);
        vnxhost::UnloadPlugin(plugin);
        sim.Stop();
    }
    plat::clock::UseRealClock();
    std::filesystem::remove_all(folder);
    return run;
}

double LongestGap(const std::vector<double>& times, double from) {
    double longest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i - 1] >= from)
            longest = std::max(longest, times[i] - times[i - 1]);
    return longest;
}

// The action's write goes through its own port's turn: while its two
// attempts wait 2 s each for a reply that never comes, COM2 goes on as it
// does without the action.
TEST(ActionPorts, ALostActionReplyHoldsUpOnlyItsOwnPort) {
    const Traffic quiet = RunWorksheet(7, false);
    const Traffic pressed = RunWorksheet(7, true);
    ASSERT_GT(quiet.com2Commands.size(), 20u);
    ASSERT_GT(pressed.com2Commands.size(), 20u);
    EXPECT_EQ(std::count(pressed.com1Commands.begin(), pressed.com1Commands.end(), "@07DO01"), 2)
        << "asked once more, both lost";
    EXPECT_EQ(pressed.warnings.size(), 1u) << "the write not confirmed";
    const double pace = LongestGap(quiet.com2Commands, 1000);
    EXPECT_LE(LongestGap(pressed.com2Commands, 1000), pace + 100)
        << "COM2's pace without the action: " << pace << " ms";
}

} // namespace
