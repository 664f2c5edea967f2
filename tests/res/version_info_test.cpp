// The version block: fixed part, string table in block order, lookups, translation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "res/version_info.h"

namespace {

// Compares the version block with literal expectations: its fixed numbers, its strings and its
// translation. Strings are checked both by position and through the key lookup, so a change to a
// value or to the table's order must be repeated in kStrings.
TEST(VersionInfo, FixedPartIsVersion1001ForAWindowsApplication)
{
    const res::FixedVersionInfo& f = res::GetVersionInfo().fixed;
    // 1.0.0.1 packs as major.minor in the high word pair, build.revision in the low one.
    EXPECT_EQ(f.fileVersionMS, 0x00010000u);
    EXPECT_EQ(f.fileVersionLS, 0x00000001u);
    EXPECT_EQ(f.productVersionMS, 0x00010000u);
    EXPECT_EQ(f.productVersionLS, 0x00000001u);
    EXPECT_EQ(f.fileFlagsMask, 0x3Fu);
    EXPECT_EQ(f.fileFlags, 0u);
    EXPECT_EQ(f.fileOS, 0x4u);
    EXPECT_EQ(f.fileType, 0x1u);
    EXPECT_EQ(f.fileSubtype, 0u);
    EXPECT_EQ(f.fileDateMS, 0u);
    EXPECT_EQ(f.fileDateLS, 0u);
}

struct Expected {
    std::string_view key;
    std::string_view value;
};

constexpr Expected kStrings[] = {
    {"CompanyName", "http://tarvelo.example.com/"},
    {"FileDescription", "Lunqeta"},
    {"FileVersion", "1.0.0.1"},
    {"InternalName", "Tarvelo.exe"},
    {"LegalCopyright", "Copyright (C) 2026 Tarvelo"},
    {"OriginalFilename", "Tarvelo.exe"},
    {"ProductName", "Lunqeta"},
    {"ProductVersion", "1.0.0.1"},
};

TEST(VersionInfo, StringTableHoldsExactlyTheEightValuesInBlockOrder)
{
    const auto strings = res::GetVersionInfo().strings;
    // Stops the test on a mismatch, because the loop uses one index for both tables.
    ASSERT_EQ(strings.size(), std::size(kStrings));
    for (std::size_t i = 0; i < strings.size(); ++i) {
        SCOPED_TRACE(kStrings[i].key);
        EXPECT_EQ(strings[i].key, kStrings[i].key);
        EXPECT_EQ(strings[i].value, kStrings[i].value);
        EXPECT_EQ(res::VersionString(kStrings[i].key), kStrings[i].value);
    }
}

TEST(VersionInfo, KeysNotInTheTableHaveNoValue)
{
    using namespace std::string_view_literals;
    // Lookup must match the whole key exactly: other case, a trailing space and a mere prefix all
    // miss. The sv suffix keeps the embedded null, so the last key has 12 characters and differs
    // from the 11 of "FileVersion".
    for (std::string_view key : {""sv, "Comments"sv, "PrivateBuild"sv, "SpecialBuild"sv, "companyname"sv,
                                 "ProductName "sv, "Product"sv, "FileVersion\0"sv}) {
        SCOPED_TRACE(std::string(key));
        EXPECT_EQ(res::VersionString(key), std::nullopt);
    }
}

TEST(VersionInfo, BlockNameSpellsTheTranslationChinesePrcCodePage936)
{
    const res::VersionInfo& info = res::GetVersionInfo();
    EXPECT_EQ(info.translation.language, 0x0804);
    EXPECT_EQ(info.translation.codePage, 936);
    // Eight hex digits and the terminating null.
    char name[9];
    // Each number is padded to four lower-case digits, language first: 0x0804 gives "0804" and
    // 936, which is 0x3a8, gives "03a8". The conversion to unsigned matches what %x expects.
    std::snprintf(name, sizeof name, "%04x%04x", unsigned{info.translation.language},
                  unsigned{info.translation.codePage});
    EXPECT_EQ(info.stringBlockName, name);
    EXPECT_EQ(info.stringBlockName, "080403a8");
}

} // namespace
