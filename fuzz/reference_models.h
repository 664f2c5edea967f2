// Reference models the fuzzers compare the conversions with: the C library's own readers, used in
// the plainest way, with the one deliberate difference spelled out.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo_fuzz {

// One pair of the send text read with sscanf("%2x") from a copy that ends after the pair.
//
// The one deliberate difference: glibc reads a pair that is exactly "0x" or "0X" as the number 0
// (it takes the '0', then counts the 'x' as the prefix), but a pair made only of the prefix
// yields no number in our conversion: no digit follows it within the width. Everything else must
// agree, a 0x00 byte included: it ends the C text early, and in the conversion it is neither
// white space, sign nor digit, so it ends the number at the same place.
inline std::optional<int> ReferenceHexPair(char first, char second)
{
    if (first == '0' && (second == 'x' || second == 'X'))
        return std::nullopt;
    const char text[3] = {first, second, '\0'};
    unsigned int value = 0;
    if (std::sscanf(text, "%2x", &value) != 1)
        return std::nullopt;
    // A minus sign makes sscanf negate the unsigned value; as an int that is the signed result.
    return static_cast<int>(value);
}

// The decimal conversion as strtoll reads the text, saturated to the signed 32-bit range.
inline std::int32_t ReferenceDecimal(std::string_view text)
{
    const std::string copy(text); // zero-terminated; an inner 0x00 ends the number like any non-digit
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), nullptr, 10); // ERANGE gives LLONG_MIN/MAX
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Stops the fuzzer with the input that shows a difference (libFuzzer saves it as a crash).
[[noreturn]] inline void Mismatch(const char* what, std::string_view input, long long got, long long expected)
{
    std::fprintf(stderr, "%s differs from the reference for input", what);
    for (unsigned char byte : input)
        std::fprintf(stderr, " %02x", byte);
    std::fprintf(stderr, ": got %lld, expected %lld\n", got, expected);
    std::abort();
}

} // namespace tarvelo_fuzz
