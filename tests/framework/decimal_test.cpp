// DecimalToInt: white space, signs, digits up to the first other byte, saturation at both limits.
#include "framework/strings/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Case {
    std::string text;
    std::int32_t expected;
};

const Case kCases[] = {
    // plain numbers
    {"0", 0},
    {"9600", 9600},
    {"115200", 115200},
    {"007", 7},
    // white space: all six bytes are skipped, in any mix; other bytes are not
    {"  42", 42},
    {" \t\n\v\f\r42", 42},
    {"\xa0"
     "42",
     0},
    {"_42", 0},
    // white space after the sign ends the number
    {"- 5", 0},
    // signs
    {"+17", 17},
    {"-17", -17},
    {"+", 0},
    {"-", 0},
    {"+-1", 0},
    {"--1", 0},
    {"  -0012ab", -12},
    {"-0", 0},
    // digits end at the first other byte
    {"12ab34", 12},
    {"1 2", 1},
    {"3.9", 3},
    {"0x1A", 0},
    {"1e3", 1},
    // no digits at all
    {"", 0},
    {"   ", 0},
    {"abc", 0},
    {"\xb7\xa2", 0},
    // limits and saturation
    {"2147483647", kMax},
    {"2147483648", kMax},
    {"-2147483648", kMin},
    {"-2147483649", kMin},
    {"99999999999999999999", kMax},
    {"-99999999999999999999", kMin},
    {"000000000000000000002147483647", kMax},
    {"-00000000000000000000000000001", -1},
    {"4294967296", kMax},
    {"4294967295", kMax},
    // a 0x00 ends the digits like any other byte; what follows it is not read
    {std::string("12\0"
                 "34",
                 5),
     12},
    {std::string("\0"
                 "5",
                 2),
     0},
    {std::string(" \0"
                 "5",
                 3),
     0},
};

TEST(DecimalToInt, Table)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(DecimalToInt(std::string_view(c.text)), c.expected);
        EXPECT_EQ(DecimalToInt(CString(c.text.data(), static_cast<CString::size_type>(c.text.size()))),
                  c.expected);
    }
}

TEST(DecimalToInt, EveryValueAroundTheLimitsRoundTrips)
{
    const std::int64_t values[] = {kMin, kMin + 1, -1, 0, 1, kMax - 1, kMax};
    for (const std::int64_t value : values)
        EXPECT_EQ(DecimalToInt(std::to_string(value)), value);
    for (std::int64_t value = std::int64_t{kMax} + 1; value < std::int64_t{kMax} + 20; ++value) {
        EXPECT_EQ(DecimalToInt(std::to_string(value)), kMax);
        EXPECT_EQ(DecimalToInt(std::to_string(-value - 1)), kMin);
    }
}

TEST(DecimalToInt, VeryLongDigitRunsSaturate)
{
    EXPECT_EQ(DecimalToInt(std::string(100000, '9')), kMax);
    EXPECT_EQ(DecimalToInt("-" + std::string(100000, '9')), kMin);
    EXPECT_EQ(DecimalToInt(std::string(100000, '0') + "12"), 12);
}

} // namespace
