/*
 * Checks the host's small helpers: channel numbering from a 16-bit mask, hex reply parsing and bit
 * counting, analog value text for commands, relative comparison, clamping, and a wait measured on
 * a test clock across the tick count's wrap.
 */
#include "host/utility.h"
#include "platform/ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Set mask bits give 1-based numbers in ascending order (0x0005 gives 1, 3). Channels beyond the
// set bits are numbered from 16 upward, so 0x0006 with three channels gives 2, 3, 16 and a zero
// mask gives 16, 17, 18.
TEST(Utility, ChannelNumberingFollowsTheMask) {
    struct Case {
        unsigned mask;
        int count;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {0x0005, 2, {1, 3}},
        {0x0000, 3, {16, 17, 18}},
        {0x8000, 1, {16}},
        {0x0006, 3, {2, 3, 16}},
        {0xFFFF, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        ModuleRecord in{}, out{};
        in.inputCount = out.outputCount = c.count;
        EXPECT_EQ(MapInputChannels(&in, c.mask), c.count);
        EXPECT_EQ(MapOutputChannels(&out, c.mask), c.count);
        EXPECT_EQ(std::vector<int>(in.inputChannel, in.inputChannel + c.count), c.numbers)
            << c.mask;
        EXPECT_EQ(std::vector<int>(out.outputChannel, out.outputChannel + c.count), c.numbers)
            << c.mask;
    }
}

// A count of 1000 yields 16 numbers, and the sentinel in outputConnector[0] must survive, showing
// that the writes stop at sixteen.
TEST(Utility, ChannelNumberingNeverWritesPastSixteen) {
    ModuleRecord m{};
    m.outputCount = 1000;
    m.outputConnector[0] = reinterpret_cast<OutputConnector*>(0x1234);
    EXPECT_EQ(MapOutputChannels(&m, 0xFFFF), 16);
    EXPECT_EQ(m.outputConnector[0], reinterpret_cast<OutputConnector*>(0x1234));
}

TEST(Utility, HexReplies) {
    // ParseHexByte reads at most two upper-case digits ("FF00" gives 255). Any invalid or
    // lower-case character makes the whole result 0.
    const std::pair<const char*, int> bytes[] = {
        {"3F", 63}, {"A", 10}, {"G1", 0}, {"1G", 0}, {"3f", 0}, {"FF00", 255}, {"", 0},
    };
    for (auto [text, value] : bytes)
        EXPECT_EQ(ParseHexByte(text), value) << text;
    EXPECT_EQ(ParseHex("1A"), 26u);
    // ParseHex stops after eight digits, and "1x" reads as 0x10, since the invalid character
    // counts as 0.
    EXPECT_EQ(ParseHex("0123456789"), 0x01234567u) << "only the first eight digits";
    EXPECT_EQ(ParseHex("1x"), 16u) << "an invalid character counts as digit 0";
    // 0xF0F00001 has 4 + 4 + 1 set bits.
    EXPECT_EQ(CountBits(0xF0F00001), 9);
}

TEST(Utility, AnalogValueTextForCommands) {
    // The text is always seven characters: a sign, then six more with the decimal point moved to
    // fit (1.5 gives "+01.500", 12345.4 gives "+012345"). Magnitudes over 99999 are held at
    // ±099999.
    const std::pair<double, const char*> cases[] = {
        {1.5, "+01.500"},    {-123.456, "-123.46"},   {5000, "+5000.0"},
        {0.0, "+00.000"},    {12345.4, "+012345"},    {99999.4, "+099999"},
        {100000, "+099999"}, {-250000.75, "-099999"}, {1e300, "+099999"},
    };
    for (auto [value, text] : cases)
        EXPECT_STREQ(FormatAnalogValue(value), text) << value;
}

TEST(Utility, NearlyEqualIsRelative) {
    // The tolerance is relative, so 0 against 0.001 fails at 0.01, and 100 against 101 differs by
    // 1%, beyond 0.1%.
    EXPECT_EQ(NearlyEqual(1.0, 1.0000001, 0.00001), 1);
    EXPECT_EQ(NearlyEqual(0.0, 0.0, 0.01), 1);
    EXPECT_EQ(NearlyEqual(0.0, 0.001, 0.01), 0);
    EXPECT_EQ(NearlyEqual(100.0, 101.0, 0.001), 0);
}

TEST(Utility, ClampIntHoldsTheRange) {
    int values[] = {-5, 3, 99};
    // The bounds are inclusive: -5 becomes 0, 99 becomes 10, and 3 is unchanged.
    for (int& v : values)
        ClampInt(&v, 0, 10);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 3);
    EXPECT_EQ(values[2], 10);
}

TEST(Utility, WaitEndsOnTheTestClockAlsoAcrossTheWrap) {
    // Starting at 0xFFFFFFF0 the tick count wraps after 16 ms, and unsigned subtraction end -
    // start still yields the elapsed time.
    for (DWORD start : {DWORD{1000}, DWORD{0xFFFFFFF0}}) {
        plat::clock::UseTestClock(start, 1);
        WaitMilliseconds(50);
        DWORD end = GetTickCount();
        EXPECT_GE(end - start, 50u) << start;
        EXPECT_LT(end - start, 200u) << start;
    }
    // The real clock is restored so that later tests do not run on the test clock.
    plat::clock::UseRealClock();
}

} // namespace
