/*
 * Builds the refusals shown when a module cannot hold a setting, and turns them into the warning
 * text. OutOfRange, NoneOf and Unusable fill in the field, the value and the allowed text, and
 * Unusable also sets the reason flag. RefusalLine picks one of two loaded formats by that flag,
 * and RefusalText puts the frame's heading above that line. RefuseSetting stops the experiment
 * before it shows the warning. The two checks return an empty Refusal when every field passes,
 * otherwise the refusal of the first field that fails.
 */
#include "families/template/setting_refusal.h"

#include "bus/com_port.h"
#include "framework/measure_dialogs.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "host/utility.h"
#include "platform/resources.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tmpl {

namespace {

constexpr int IDS_BAD_SETTING = 1408;
constexpr int IDS_OUTSIDE = 1410; // "%s is %s, outside %s."
constexpr int IDS_BECAUSE = 1411; // "%s is %s: %s."

// The buffer starts empty, so an id with no string gives empty text. A longer string is cut to fit
// the 160-byte buffer.
std::string Loaded(int id) {
    char text[160] = "";
    LoadString(LibraryInstance, static_cast<UINT>(id), text, sizeof text);
    return text;
}

// A single value prints alone: 3, 3 gives "3", while 1, 16 gives "1 to 16".
std::string RangeText(long long low, long long high) {
    return low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
}

} // namespace

Refusal OutOfRange(std::string_view field, long long value, long long low, long long high) {
    return {std::string(field), "", std::to_string(value), RangeText(low, high)};
}

// Codes are sorted and each run of consecutive values is written as one range. For example, codes
// 4, 1, 2, 3, 9 give "1 to 4, 9". An empty span gives an Unusable refusal instead.
Refusal NoneOf(std::string_view field, long long value, std::span<const int> codes) {
    std::vector<int> sorted(codes.begin(), codes.end());
    std::ranges::sort(sorted);
    std::string allowed;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        // Extends j to the end of the run of consecutive codes that starts at i.
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        allowed += (allowed.empty() ? "" : ", ") + RangeText(sorted[i], sorted[j]);
        i = j + 1;
    }
    if (allowed.empty())
        return Unusable(field, std::to_string(value), "this module takes no value here");
    return {std::string(field), "", std::to_string(value), allowed};
}

Refusal Unusable(std::string_view field, std::string value, std::string reason) {
    return {std::string(field), "", std::move(value), std::move(reason), true};
}

std::string RefusalLine(const Refusal& refusal) {
    // A reason refusal uses the "is %s: %s." format and any other uses the "outside" one. The
    // element name, such as "TC_Type[2]" from At, replaces the field name when set.
    const std::string format = Loaded(refusal.reason ? IDS_BECAUSE : IDS_OUTSIDE);
    char line[320];
    std::snprintf(line, sizeof line, format.c_str(),
                  (refusal.element.empty() ? refusal.field : refusal.element).c_str(),
                  refusal.value.c_str(), refusal.allowed.c_str());
    return line;
}

std::string RefusalText(const Refusal& refusal) {
    char first[200];
    std::snprintf(first, sizeof first, Loaded(IDS_BAD_SETTING).c_str(), refusal.field.c_str());
    return std::string(first) + "\n" + RefusalLine(refusal);
}

void RefuseSetting(const ModuleRecord* module, const Refusal& refusal) {
    Host.StopExperiment();
    Host.ShowWarning(NameText(module).data(), RefusalText(refusal).c_str());
}

Refusal CheckPortFields(const ComPortConfig& port) {
    // Baud_Rate is an index into the build's baud list: with a count of 8 it may be 0 to 7. The
    // checks run in order, and only the first failure is reported.
    if (port.Baud_Rate < 0 || port.Baud_Rate >= ThisBuild().baudRateCount)
        return OutOfRange("Baud_Rate", port.Baud_Rate, 0, ThisBuild().baudRateCount - 1);
    if (!DataBitsAccepted(port.Data_Bits))
        return OutOfRange("Data_Bits", port.Data_Bits, 7, 8);
    if (port.Stop_Bits < 1 || port.Stop_Bits > 2)
        return OutOfRange("Stop_Bits", port.Stop_Bits, 1, 2);
    if (port.Parity < 0 || port.Parity > 2)
        return Unusable("Parity", std::to_string(port.Parity), "0 none, 1 odd or 2 even");
    if (port.RS232_Buffer < 1 || port.RS232_Buffer > 12)
        return OutOfRange("RS232_Buffer", port.RS232_Buffer, 1, 12);
    return {};
}

Refusal CheckSampleDistance(double seconds) {
    if (SampleDistanceAccepted(seconds))
        return {};
    char value[40];
    // With %g, 90000 prints as "90000" and 0.5 as "0.5".
    std::snprintf(value, sizeof value, "%g", seconds);
    char allowed[80];
    std::snprintf(allowed, sizeof allowed, "seconds above 0, at most %g (a day)",
                  kLongestSampleDistance);
    return Unusable("Sample_Distance", value, allowed);
}

} // namespace tmpl
