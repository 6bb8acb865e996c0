// A setting a module cannot hold, as the user is told of it: the frame's
// text naming the field, and below it one line with the value and what is
// allowed. Every check of the start and the load says it this one way.
#pragma once

#include "bus/com_port.h"
#include "host/records.h"

#include <span>
#include <string>
#include <string_view>

namespace tmpl {

struct Refusal {
    std::string field;   // empty: nothing refused
    std::string element; // the line's name of it, "TC_Type[2]"; empty: the field's
    std::string value;
    std::string allowed; // "1 to 16", or with `reason` why the value cannot be held
    bool reason = false;
    explicit operator bool() const { return !field.empty(); }
    // The same refusal of one element of an array field.
    Refusal At(int index) const {
        Refusal r = *this;
        r.element = field + "[" + std::to_string(index) + "]";
        return r;
    }
};

// `value` outside `low` to `high`.
Refusal OutOfRange(std::string_view field, long long value, long long low, long long high);
// `value` none of `codes` (each once, any order): they are named as ranges.
Refusal NoneOf(std::string_view field, long long value, std::span<const int> codes);
// A value with the reason it cannot be held.
Refusal Unusable(std::string_view field, std::string value, std::string reason);

// "Port_Number is 0, outside 1 to 16.": the line below the frame's text.
std::string RefusalLine(const Refusal& refusal);
// The frame's "The setting X of this module is out of range." with the line
// below it.
std::string RefusalText(const Refusal& refusal);
// That text as the module's warning, the experiment stopped.
void RefuseSetting(const ModuleRecord* module, const Refusal& refusal);

// The port fields a line of the drivers takes (Port_Number aside, which has
// its own text): the build's baud indices, 7 or 8 data bits, 1 or 2 stop
// bits, parity 0 to 2 and a buffer of 1 to 12 units.
Refusal CheckPortFields(const ComPortConfig& port);
// A module's own sample distance: above 0, at most a day.
Refusal CheckSampleDistance(double seconds);

} // namespace tmpl
