// The conversion of one hexadecimal pair of the send text ("%2x" rules): every row of the
// conversion table, and the pairs that yield no number.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "serial/HexPairs.h"

namespace {

struct PairCase {
    std::string pair;        // exactly two characters
    std::optional<int> byte; // the byte written (low 8 bits), or none
};

void PrintTo(const PairCase& c, std::ostream* out)
{
    *out << '"' << c.pair << '"';
}

class HexPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(HexPairTest, ConvertsAsTheTableSays)
{
    const PairCase& c = GetParam();
    ASSERT_EQ(c.pair.size(), 2u);
    const std::optional<int> value = ConvertHexPair(c.pair[0], c.pair[1]);
    if (!c.byte) {
        EXPECT_FALSE(value.has_value()) << "gave " << *value;
        return;
    }
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value & 0xFF, *c.byte);
}

INSTANTIATE_TEST_SUITE_P(Numbers, HexPairTest,
                         ::testing::Values(PairCase{"5e", 0x5E}, PairCase{"5E", 0x5E}, PairCase{"e5", 0xE5},
                                           PairCase{"00", 0x00}, PairCase{"7 ", 0x07}, PairCase{" 7", 0x07},
                                           PairCase{"ag", 0x0A}, PairCase{"0g", 0x00}, PairCase{"-1", 0xFF},
                                           PairCase{"+f", 0x0F}, PairCase{"-f", 0xF1}, PairCase{"fF", 0xFF},
                                           PairCase{"\t9", 0x09}, PairCase{"-0", 0x00}));

// No digit read: a non-digit first, blanks only, a sign without a digit, or the 0x prefix that
// fills the whole width.
INSTANTIATE_TEST_SUITE_P(NoNumber, HexPairTest,
                         ::testing::Values(PairCase{"zz", std::nullopt}, PairCase{"  ", std::nullopt},
                                           PairCase{"0x", std::nullopt}, PairCase{"0X", std::nullopt},
                                           PairCase{"-g", std::nullopt}, PairCase{"+ ", std::nullopt},
                                           PairCase{"x5", std::nullopt}, PairCase{" -", std::nullopt},
                                           PairCase{"--", std::nullopt},
                                           PairCase{std::string("\xb7\xa2", 2), std::nullopt}));

// Every other pair reads as the C library's "%2x" reads it. The one departure is a pair made of
// the 0x prefix alone, which the C library here reads as 0 and which yields no number above.
TEST(HexPairConversionTest, AgreesWithTheFormattedInputDirectiveOnEveryOtherPair)
{
    int checked = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char pair[3] = {static_cast<char>(first), static_cast<char>(second), '\0'};
            if (first == '0' && (second == 'x' || second == 'X'))
                continue;
            unsigned scanned = 0;
            const bool number = std::sscanf(pair, "%2x", &scanned) == 1;
            const std::optional<int> value = ConvertHexPair(pair[0], pair[1]);
            ASSERT_EQ(value.has_value(), number) << "pair " << first << "," << second;
            if (number) {
                ASSERT_EQ(*value & 0xFF, static_cast<int>(scanned & 0xFF))
                    << "pair " << first << "," << second;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 65536 - 2);
}

} // namespace
