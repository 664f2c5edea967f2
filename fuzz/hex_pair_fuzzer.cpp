// Fuzzes the hexadecimal pair conversion of hex-mode sending against sscanf("%2x"). The input is
// a send text: every pair at an even position is converted, as a hex-mode request does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "fuzz/reference_models.h"
#include "serial/HexPairs.h"

namespace {

void CheckPair(char first, char second)
{
    const std::optional<int> got = ConvertHexPair(first, second);
    const std::optional<int> expected = tarvelo_fuzz::ReferenceHexPair(first, second);
    const char pair[2] = {first, second};
    if (got.has_value() != expected.has_value())
        tarvelo_fuzz::Mismatch("whether the pair yields a number", std::string_view(pair, 2), got.has_value(),
                               expected.has_value());
    if (!got)
        return;
    if (*got != *expected)
        tarvelo_fuzz::Mismatch("the pair's value", std::string_view(pair, 2), *got, *expected);
    // At most two hex digits and a sign: the byte written is the low 8 bits of this.
    if (*got < -0xFF || *got > 0xFF)
        tarvelo_fuzz::Mismatch("the pair's range", std::string_view(pair, 2), *got, 0);
}

} // namespace

// A pair has only 65536 values: check them all once, so every run covers the whole table whatever
// the fuzzer finds afterwards.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second)
            CheckPair(static_cast<char>(first), static_cast<char>(second));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    for (std::size_t at = 0; at + 1 < size; at += 2)
        CheckPair(text[at], text[at + 1]);
    return 0;
}
