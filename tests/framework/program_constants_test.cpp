/*
 * Checks platform::IsProgramConstant against a table of address ranges. Literals of the program
 * itself must count, while copies on the stack or heap, writable statics, a C library literal, a
 * range running too far and a null address must not.
 */
#include "framework/strings/program_constants.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const char kLiteral[] = "(%lld)constant";

TEST(ProgramConstants, OnlyTheProgramsOwnReadOnlyDataCounts)
{
    char onStack[sizeof kLiteral];
    std::memcpy(onStack, kLiteral, sizeof kLiteral);
    const auto onHeap = std::make_unique<char[]>(sizeof kLiteral);
    static char writable[] = "(%lld)writable";
    const char* inLibrary = gnu_get_libc_version(); // a literal of the C library

    struct Case {
        const char* what;
        const void* first;
        std::size_t length;
        bool constant;
    };
    // Lengths of strings include the closing zero byte: the literal used in place has 4 + 1 + 4
    // characters and the zero, so 10.
    const Case cases[] = {
        {"a literal", kLiteral, sizeof kLiteral, true},
        {"a literal used in place", "\xbd\xd3\xca\xd5 %lld", 10, true},
        {"a literal's copy on the stack", onStack, sizeof onStack, false},
        {"a literal's copy on the heap", onHeap.get(), sizeof kLiteral, false},
        {"a writable array", writable, sizeof writable, false},
        {"a shared library's literal", inLibrary, std::strlen(inLibrary) + 1, false},
        {"a literal and far beyond", kLiteral, std::size_t{1} << 40, false},
        {"no address", nullptr, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsProgramConstant(c.first, c.length), c.constant) << c.what;
}

} // namespace
