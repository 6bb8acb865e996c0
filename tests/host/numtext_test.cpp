/*
 * FormatValue and ParseValue are checked against the number settings in the global HostVars.
 * HostNumbers sets the separator and the leading-zero flag for one test and puts the earlier
 * values back when it is destroyed, so no test passes its settings to the next.
 */
#include "host/hostapi.h"
#include "host/numtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HostNumbers {
    HostNumbers(const char* separator, int leadingZero) {
        saved = HostVars;
        HostVars.DezTrenn = separator;
        HostVars.bDecLeadingZero = leadingZero;
    }
    ~HostNumbers() { HostVars = saved; }
    HostVariables saved;
};

std::string format(double value, int decimals) {
    char buffer[32];
    FormatValue(buffer, value, decimals);
    return buffer;
}

double parse(std::string text) {
    return ParseValue(text.data());
}

TEST(NumberText, FollowsTheHostSeparatorAndLeadingZero) {
    HostNumbers host(",", 0);
    // With bDecLeadingZero at 0, the zero before the separator becomes a space, after the minus
    // sign too.
    EXPECT_EQ(format(0.5, 3), " ,500");
    EXPECT_EQ(format(-0.25, 2), "- ,25");
    EXPECT_EQ(format(12.5, 2), "12,50");
}

TEST(NumberText, PlainFormWithLeadingZero) {
    HostNumbers host(".", 1);
    // A negative count gives exponent form with that many digits, as 0.05 with -2 gives 5.00e-02,
    // but zero stays plain. 2.5e6 turns to exponent form even with 2. Asking 20 digits gives 16.
    const std::tuple<double, int, std::string> cases[] = {
        {0.5, 3, "0.500"},
        {2.5e6, 2, "2.50e+06"},
        {0.05, -2, "5.00e-02"},
        {0.05, 2, "0.05"},
        {0.0, -2, "0.00"},
        {1.0 / 3, 20, "0.3333333333333333"},
        {-1e6, 16, "-1000000.0000000000000000"},
    };
    for (const auto& [value, decimals, text] : cases)
        EXPECT_EQ(format(value, decimals), text) << value << " " << decimals;
}

TEST(NumberText, ReadsAnySeparator) {
    HostNumbers host(";", 1);
    // Comma, point and the host's own separator all read as the decimal point, and text with no
    // number reads as 0.
    EXPECT_DOUBLE_EQ(parse("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(parse("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(parse("1;5"), 1.5);
    EXPECT_DOUBLE_EQ(parse("+05.123"), 5.123);
    EXPECT_DOUBLE_EQ(parse("abc"), 0.0);
}

TEST(NumberText, EmptyHostSeparatorLeavesThePoint) {
    HostNumbers host("", 1);
    // An empty host separator leaves the point in place.
    EXPECT_EQ(format(1.25, 2), "1.25");
}

} // namespace
