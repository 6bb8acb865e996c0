/*
 * Learns which actions a module offers and carries out a user's timed press of one.
 * ParseActionPress turns a TIME:MODULE:ACTION[:ARGUMENT] text into an ActionPress. FindAction then
 * finds the module by name among the loaded worksheet's modules and finds the action by number, or
 * by a case-blind name, filling target, number and name. PressAction sends MODMSG_ACTION_EXECUTE
 * and keeps the time and the answer. The calls must come in that order, since PressAction uses
 * target and number as FindAction left them.
 */
#include "vnxhost/actions.h"

#include "platform/text_encoding.h"
#include "vnxhost/shown_value.h"
#include "vnxhost/state.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace vnxhost {
namespace {

// The record whose first int32 is the action number.
LRESULT SendAction(ModuleInstance* module, UINT message, int number, WPARAM wParam) {
    // The remaining fifteen int32s start at zero; the action number travels in the first.
    int32_t record[16] = {number};
    return SendModuleMessage(module, message, wParam, reinterpret_cast<LPARAM>(record));
}

std::optional<OfferedAction> Describe(ModuleInstance* module, int number) {
    ActionDesc desc{};
    desc.action = number;
    // A zero answer means the module does not describe that action.
    if (!SendModuleMessage(module, MODMSG_ACTION_DESCRIBE, 0, reinterpret_cast<LPARAM>(&desc)))
        return std::nullopt;
    // actionName need not end in a null character, so strnlen stops at the array's size.
    return OfferedAction{
        number, std::string(desc.actionName, strnlen(desc.actionName, sizeof desc.actionName)),
        desc.textId};
}

bool ParseNumber(const std::string& text, unsigned long& value) {
    // Signs are refused before strtoul sees them, because strtoul would take "-1" and wrap it to a
    // huge value.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 reads decimal, 0x hexadecimal and also leading-0 octal, so "010" gives 8.
    value = std::strtoul(text.c_str(), &end, 0);
    // errno catches overflow (ERANGE), and *end catches trailing text, so "12x" fails.
    return errno == 0 && *end == '\0';
}

// Splits at every colon: "1:a:b:" gives four fields, the last empty, and text without a colon
// gives one field.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    size_t begin = 0;
    for (size_t colon; (colon = text.find(':', begin)) != std::string::npos; begin = colon + 1)
        fields.push_back(text.substr(begin, colon - begin));
    fields.push_back(text.substr(begin));
    return fields;
}

// The worksheet's modules of that name, counted from 1 in its order.
std::vector<size_t> Named(const std::vector<ModuleInstance*>& modules, const std::string& name) {
    std::vector<size_t> found;
    // Names A, B, A give {1, 3}.
    for (size_t i = 0; i < modules.size(); ++i)
        if (name == modules[i]->record.name)
            found.push_back(i + 1);
    return found;
}

std::string Listed(const std::vector<OfferedAction>& actions) {
    if (actions.empty())
        return "it offers none";
    std::string list = "it offers";
    for (const OfferedAction& a : actions)
        list += " " + std::to_string(a.number) + (a.name.empty() ? "" : " " + a.name) + ",";
    // Drops the trailing comma: action 1 "Start" and an unnamed 3 give "it offers 1 Start, 3".
    list.pop_back();
    return list;
}

std::string Seconds(double time) {
    char text[32];
    // %g keeps the text short: 2.5 prints as "2.5" and 10 as "10".
    std::snprintf(text, sizeof text, "%g", time);
    return text;
}

} // namespace

bool ParseNonNegative(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan"; isfinite turns both away.
    return *end == '\0' && std::isfinite(value) && value >= 0;
}

std::vector<OfferedAction> OfferedActions(ModuleInstance* module) {
    std::vector<OfferedAction> offered;
    // Unless query 0 is answered with 1, the numbers 1 to kHighestActionNumber are not asked at
    // all.
    if (SendAction(module, MODMSG_ACTION_QUERY, 0, 0) != 1)
        return offered;
    for (int number = 1; number <= kHighestActionNumber; ++number)
        if (SendAction(module, MODMSG_ACTION_QUERY, number, 0) == 1)
            offered.push_back(Describe(module, number).value_or(OfferedAction{number, "", 0}));
    return offered;
}

bool ParseActionPress(const std::string& text, ActionPress& press, std::string* error) {
    const std::vector<std::string> fields = Fields(text);
    unsigned long argument = 0;
    std::string why;
    // The checks run in order and keep the first reason: "1.5:Pump" has two fields and gets the
    // format reason.
    if (fields.size() < 3 || fields.size() > 4)
        why = "give TIME:MODULE:ACTION[:ARGUMENT]";
    else if (!ParseNonNegative(fields[0], press.time))
        why = "the time " + Shown(fields[0]) + " is no number of seconds, 0 or more";
    else if (fields[1].empty() || fields[2].empty())
        why = "give the module's name and the action";
    else if (fields.size() == 4 && (!ParseNumber(fields[3], argument) || argument > UINT32_MAX))
        why = "the argument " + Shown(fields[3]) +
              " is no number from 0 to 4294967295 (0xFFFFFFFF), decimal or 0x hexadecimal";
    if (!why.empty()) {
        if (error)
            *error = "--action " + Shown(text) + ": " + why;
        return false;
    }
    // module, action and argument are set only on success, but press.time may already hold a
    // parsed time when a later field fails.
    press.module = fields[1];
    press.action = fields[2];
    press.argument = static_cast<WPARAM>(argument);
    return true;
}

bool FindAction(ActionPress& press, const std::vector<ModuleInstance*>& modules,
                std::string* error) {
    std::string why;
    const std::vector<size_t> named = Named(modules, press.module);
    // target takes the first match even when several modules share the name; that case still fails
    // just below.
    press.target = named.empty() ? nullptr : modules[named[0] - 1];
    unsigned long number = 0;
    if (!press.target) {
        why = "the worksheet has no module " + Shown(press.module);
    } else if (named.size() > 1) {
        // Which one the user means is not for the host to guess.
        why = "the worksheet has " + std::to_string(named.size()) + " modules named " +
              press.module + " (modules";
        // Module numbers {2, 5, 7} read " 2, 5 and 7".
        for (size_t i = 0; i < named.size(); ++i)
            why += (i == 0                  ? " "
                    : i + 1 == named.size() ? " and "
                                            : ", ") +
                   std::to_string(named[i]);
        why += " of the worksheet); give each its own name";
    } else if (ParseNumber(press.action, number)) {
        // A number the host did not list may still be one the module offers.
        press.number = static_cast<int>(number);
        // 0 is the "offers any" query and not an action, and the INT32_MAX bound keeps the int
        // cast exact; press.number holds the cast value even when this fails.
        if (number == 0 || number > INT32_MAX ||
            SendAction(press.target, MODMSG_ACTION_QUERY, 0, 0) != 1 ||
            SendAction(press.target, MODMSG_ACTION_QUERY, press.number, 0) != 1)
            why = press.module + " offers no action " + Shown(press.action) + "; " +
                  Listed(OfferedActions(press.target));
        else if (auto described = Describe(press.target, press.number))
            press.name = described->name;
    } else {
        // The host knows 20 characters of a name.
        const std::string wanted = press.action.substr(0, sizeof ActionDesc{}.actionName);
        const std::vector<OfferedAction> offered = OfferedActions(press.target);
        // The reason is set up front and cleared only on a match.
        why = press.module + " offers no action " + Shown(press.action) + "; " + Listed(offered);
        for (const OfferedAction& a : offered)
            if (strcasecmp(a.name.c_str(), wanted.c_str()) == 0) {
                press.number = a.number;
                press.name = a.name;
                why.clear();
                break;
            }
    }
    if (!why.empty() && error)
        *error = "--action at " + Seconds(press.time) + " s: " + why;
    return why.empty();
}

void PressAction(ActionPress& press, double now) {
    // Set before sending, so a press counts as pressed whatever the module answers.
    press.pressedAt = now;
    press.answer = SendAction(press.target, MODMSG_ACTION_EXECUTE, press.number, press.argument);
    // A space comes before the name only when there is a name; names are converted from ANSI to
    // UTF-8 for the terminal.
    if (State().echo)
        std::fprintf(stderr, "[action] %.3f s %s: %d%s%s, argument %lu: answered %ld\n", now,
                     plat::Utf8FromAnsi(press.module).c_str(), press.number,
                     press.name.empty() ? "" : " ", plat::Utf8FromAnsi(press.name).c_str(),
                     static_cast<unsigned long>(press.argument), static_cast<long>(press.answer));
}

} // namespace vnxhost
