// A module's actions as the host learns them, and a user's press of one of
// their buttons while an experiment runs.
#pragma once

#include "vnxhost/host.h"

#include <optional>
#include <string>
#include <vector>

namespace vnxhost {

// The highest action number the host asks a module about.
inline constexpr int kHighestActionNumber = 255;

struct OfferedAction {
    int number;
    std::string name; // as the module describes it, at most 20 characters
    int textId;
};
// What a module offers: MODMSG_ACTION_QUERY of 0 says whether it offers any,
// of each number whether it offers that one; MODMSG_ACTION_DESCRIBE names it.
std::vector<OfferedAction> OfferedActions(ModuleInstance* module);

// A press at experiment time `time` of the action button of the module named
// `module`: the action by its number or by its name, with the argument of
// MODMSG_ACTION_EXECUTE (the output bits of a digital-output action).
struct ActionPress {
    double time = 0;
    std::string module;
    std::string action;
    WPARAM argument = 0;
    // The module and the action, found in the loaded worksheet (FindAction).
    ModuleInstance* target = nullptr;
    int number = 0;
    std::string name;
    // When the run pressed it, and the module's answer.
    std::optional<double> pressedAt;
    LRESULT answer = 0;
};

// TIME:MODULE:ACTION[:ARGUMENT] (the module's name holds no colon); false
// with the reason.
bool ParseActionPress(const std::string& text, ActionPress& press, std::string* error);
// The module and the action number of a press; false with the reason (the
// module's actions named) when the worksheet has no such module or the module
// offers no such action.
bool FindAction(ActionPress& press, const std::vector<ModuleInstance*>& modules,
                std::string* error);
// MODMSG_ACTION_EXECUTE, as a user's button sends it, at experiment time
// `now`; the press keeps the time and the answer, which the host prints on
// standard error where it echoes warnings.
void PressAction(ActionPress& press, double now);

// A number of the command line: all of `text`, not negative.
bool ParseNonNegative(const std::string& text, double& value);

} // namespace vnxhost
