// The module's own watchdog, set up at experiment start: which command
// sequence a reported model gets under which Brands, as data of the family.
// The frame runs the sequence after the module's requests are registered;
// each command goes through ProcessCommand, and the first one that fails
// ends the start.
#pragma once

#include "families/template/brand_set.h"

#include <array>
#include <climits>
#include <cstdint>
#include <span>

namespace tmpl {

struct StartContext;

// A value a command carries after the module address.
enum class WatchdogArg : uint8_t {
    Zero,
    Time, // Watchdog_Time (2 s at least) in the module's time units, limited to 1..255
    Safe, // Watchdog_Value, masked by the step's safeMask
};

struct WatchdogStep {
    enum class Op : uint8_t {
        Command,      // `format` with the address and `args`; the reply must begin with `reply`
        ArmPort,      // WatchdogInit for the module's port: the host keep-alive
        ReadTimeUnit, // "$AAF": a '1' at reply index 4 makes the time units 53 ms, else 100 ms
    };
    Op op = Op::Command;
    const char* format = nullptr;
    std::array<WatchdogArg, 2> args{WatchdogArg::Zero, WatchdogArg::Zero};
    char reply = '!';
    int waitMs = 0;           // programming wait of the transaction
    uint16_t safeMask = 0xFF; // the bits of Watchdog_Value the module takes
};

constexpr WatchdogStep WatchdogCommand(const char* format,
                                       std::array<WatchdogArg, 2> args = {WatchdogArg::Zero,
                                                                          WatchdogArg::Zero},
                                       char reply = '!', int waitMs = 0, uint16_t safeMask = 0xFF) {
    return {WatchdogStep::Op::Command, format, args, reply, waitMs, safeMask};
}
inline constexpr WatchdogStep kArmPort{WatchdogStep::Op::ArmPort};
inline constexpr WatchdogStep kReadTimeUnit{WatchdogStep::Op::ReadTimeUnit, "$%02XF"};

// The steps with Watchdog_On set, and with it clear.
struct WatchdogSetup {
    std::span<const WatchdogStep> on;
    std::span<const WatchdogStep> off;
};

// A model (kAnyModel: whatever the module reported, or nothing when the start
// went on without the model check) and the Brands under which it gets a set-up.
inline constexpr int kAnyModel = INT_MIN;
struct ModuleWatchdog {
    BrandSet brands;
    int model;
    const WatchdogSetup* setup;
};

namespace watchdog_steps {
using enum WatchdogArg;
// The digital input modules: the safe value twice, then the time in 100 ms.
inline constexpr WatchdogStep kInputOn[] = {
    kArmPort,
    WatchdogCommand("~%02X5%02X%02X", {Safe, Safe}),
    WatchdogCommand("~%02X31%02X", {Time}),
};
inline constexpr WatchdogStep kInputOff[] = {WatchdogCommand("~%02X30%02X", {Zero}, '!', 10)};
// A: the module tells its time unit; time and safe value in one command.
inline constexpr WatchdogStep kAOn[] = {
    kArmPort,
    kReadTimeUnit,
    WatchdogCommand("~%02X21%02X%02X", {Time, Safe}),
};
inline constexpr WatchdogStep kAOff[] = {WatchdogCommand("~%02X20%02X%02X", {Zero, Zero})};
// B: a trip cleared, the safe value written as the outputs and kept, then the time.
inline constexpr WatchdogStep kBOn[] = {
    WatchdogCommand("~%02X1"),
    kArmPort,
    WatchdogCommand("#%02X00%02X", {Safe}, '>'),
    WatchdogCommand("~%02X5S"),
    WatchdogCommand("~%02X31%02X", {Time}),
};
inline constexpr WatchdogStep kBCOff[] = {
    WatchdogCommand("~%02X1"),
    WatchdogCommand("~%02X30%02X", {Zero}),
};
// C: as B, with the time before the safe value.
inline constexpr WatchdogStep kCOn[] = {
    WatchdogCommand("~%02X1"),
    kArmPort,
    WatchdogCommand("~%02X31%02X", {Time}),
    WatchdogCommand("#%02X00%02X", {Safe}, '>'),
    WatchdogCommand("~%02X5S"),
};
} // namespace watchdog_steps

inline constexpr WatchdogSetup kInputWatchdog{watchdog_steps::kInputOn, watchdog_steps::kInputOff};
inline constexpr WatchdogSetup kWatchdogSetupA{watchdog_steps::kAOn, watchdog_steps::kAOff};
inline constexpr WatchdogSetup kWatchdogSetupB{watchdog_steps::kBOn, watchdog_steps::kBCOff};
inline constexpr WatchdogSetup kWatchdogSetupC{watchdog_steps::kCOn, watchdog_steps::kBCOff};

// The watchdog time in the module's units: Watchdog_Time seconds, 2 at least
// (HeldWatchdogTime), limited to 1..255.
int WatchdogTimeCode(int32_t seconds, int unitMs);

// The set-up of the first row that names the current Brand and the reported
// model, run to its end; 1 when every command was answered as expected or no
// row applies, else 0 (ProcessCommand has stopped the experiment).
int SetUpModuleWatchdog(const StartContext& start, std::span<const ModuleWatchdog> rows);

} // namespace tmpl
