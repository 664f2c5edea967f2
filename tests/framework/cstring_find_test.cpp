// CStringFind: matches where the text begins and ends, across block and window borders, both
// directions, case, and a search run in steps.
#include <gtest/gtest.h>

#include <string>

#include "framework/strings/cstring.h"
#include "framework/strings/cstring_find.h"

namespace {

using size_type = CString::size_type;

// Runs the search to its end; the match's start, or -1.
size_type FindAll(const CString& text, const std::string& needle, bool matchCase, bool down, size_type from)
{
    CStringFind find(text, needle, matchCase, down, from);
    while (find.Step(size_type{1} << 30) == CStringFind::Result::Searching) {
    }
    return find.Step(1) == CStringFind::Result::Found ? find.MatchStart() : -1;
}

// A long text of filler with `needle` written at `at`.
CString TextWith(size_type length, const std::string& needle, size_type at)
{
    std::string bytes(static_cast<std::size_t>(length), '.');
    bytes.replace(static_cast<std::size_t>(at), needle.size(), needle);
    CString text;
    // Appended in pieces, as received bytes are, so that the text has blocks.
    for (std::size_t i = 0; i < bytes.size(); i += 4096)
        text.Append(bytes.data() + i, static_cast<size_type>(std::min<std::size_t>(4096, bytes.size() - i)));
    return text;
}

struct FindCase {
    const char* name;
    size_type at; // where the needle is written
    bool down;
    size_type from;
};

class CStringFindBorders : public ::testing::TestWithParam<FindCase> {};

TEST_P(CStringFindBorders, FindsTheNeedleWhereverItLies)
{
    const FindCase& c = GetParam();
    constexpr size_type kLength = CStringFind::kWindow * 2 + 1000;
    const CString text = TextWith(kLength, "0d 0a", c.at);
    EXPECT_EQ(FindAll(text, "0d 0a", true, c.down, c.from), c.at);
}

constexpr size_type kBlock = CString::kBlockSize;
constexpr size_type kWindow = CStringFind::kWindow;
constexpr size_type kEnd = kWindow * 2 + 1000;

INSTANTIATE_TEST_SUITE_P(Cases, CStringFindBorders,
                         ::testing::Values(FindCase{"AtTheStart", 0, true, 0},
                                           FindCase{"AcrossABlockBorder", kBlock - 2, true, 0},
                                           FindCase{"AcrossTheSecondBlockBorder", 2 * kBlock - 4, true, 10},
                                           FindCase{"AcrossAWindowBorder", kWindow - 3, true, 0},
                                           FindCase{"AtTheVeryEnd", kEnd - 5, true, 0},
                                           FindCase{"UpAtTheStart", 0, false, kEnd},
                                           FindCase{"UpAcrossABlockBorder", kBlock - 1, false, kEnd},
                                           FindCase{"UpAcrossAWindowBorder", kEnd - kWindow - 2, false, kEnd},
                                           FindCase{"UpAtTheVeryEnd", kEnd - 5, false, kEnd}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CStringFind, DirectionTakesTheNextMatchFromTheStartingPoint)
{
    const CString text("ab ab ab");
    EXPECT_EQ(FindAll(text, "ab", true, true, 0), 0);
    EXPECT_EQ(FindAll(text, "ab", true, true, 1), 3);
    EXPECT_EQ(FindAll(text, "ab", true, true, 7), -1);
    // Up: the last match that starts before the point.
    EXPECT_EQ(FindAll(text, "ab", true, false, 6), 3);
    EXPECT_EQ(FindAll(text, "ab", true, false, 3), 0);
    EXPECT_EQ(FindAll(text, "ab", true, false, 0), -1);
    EXPECT_EQ(FindAll(text, "ab", true, false, 100), 6);
}

TEST(CStringFind, CaseFoldsAsciiLettersOnlyWhenAsked)
{
    const CString text("x Hello HELLO \xC4\xE3");
    EXPECT_EQ(FindAll(text, "HELLO", true, true, 0), 8);
    EXPECT_EQ(FindAll(text, "HELLO", false, true, 0), 2);
    EXPECT_EQ(FindAll(text, "hello", true, true, 0), -1);
    // Bytes above ASCII match as they are.
    EXPECT_EQ(FindAll(text, "\xC4\xE3", false, true, 0), 14);
    EXPECT_EQ(FindAll(text, "\xE4\xE3", false, true, 0), -1);
}

TEST(CStringFind, FoldingTakesExactlyTheAsciiCapitalsAtAnyAlignment)
{
    // Every byte value once, behind 0 to 8 bytes of padding, so each byte is folded in every
    // place of an eight-byte word and in the tail.
    for (int pad = 0; pad <= 8; ++pad) {
        std::string bytes(static_cast<std::size_t>(pad), '\0');
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
        const CString text(bytes.data(), static_cast<CString::size_type>(bytes.size()));
        for (int b = 1; b < 256; ++b) {
            SCOPED_TRACE(testing::Message() << "pad " << pad << ", byte " << b);
            const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
            const int first = letter ? (b | 0x20) - 0x20 : b; // a letter's capital comes first
            EXPECT_EQ(FindAll(text, std::string(1, static_cast<char>(b)), false, true, 0), pad + first);
        }
    }
}

TEST(CStringFind, NothingToFindIsNotFound)
{
    EXPECT_EQ(FindAll(CString("abc"), "", true, true, 0), -1);
    EXPECT_EQ(FindAll(CString("abc"), "abcd", true, true, 0), -1);
    EXPECT_EQ(FindAll(CString(), "a", true, true, 0), -1);
    EXPECT_EQ(FindAll(CString("abc"), "x", true, true, 0), -1);
}

TEST(CStringFind, StepsReportProgressUntilTheEnd)
{
    constexpr size_type kLength = CStringFind::kWindow * 4;
    const CString text = TextWith(kLength, "needle", kLength - 10);
    CStringFind find(text, "needle", true, true, 0);
    EXPECT_EQ(find.ToSearch(), kLength);
    size_type last = 0;
    int steps = 0;
    CStringFind::Result result;
    while ((result = find.Step(1)) == CStringFind::Result::Searching) {
        EXPECT_GT(find.Searched(), last);
        last = find.Searched();
        ++steps;
    }
    EXPECT_EQ(result, CStringFind::Result::Found);
    EXPECT_EQ(find.MatchStart(), kLength - 10);
    EXPECT_GE(steps, 3);
}

TEST(CStringFind, TheTextIsTheOneGivenLaterAppendsAreNotSearched)
{
    CString text("abc");
    CStringFind find(text, "xyz", true, true, 0);
    text += "xyz";
    while (find.Step(1 << 20) == CStringFind::Result::Searching) {
    }
    EXPECT_EQ(find.Step(1), CStringFind::Result::NotFound);
}

} // namespace
