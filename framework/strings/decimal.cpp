// The decimal conversion of decimal.h: a saturating, never-overflowing string-to-int32.
#include "framework/strings/decimal.h"

#include <limits>

namespace {

bool IsSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// `at(i)` gives byte i of a text of `size` bytes; only the bytes up to the end of the number are read.
template <class At> std::int32_t Convert(std::int64_t size, At at)
{
    std::int64_t i = 0;
    while (i < size && IsSpace(at(i)))
        ++i;
    bool negative = false;
    if (i < size && (at(i) == '+' || at(i) == '-')) {
        negative = at(i) == '-';
        ++i;
    }
    // The magnitude stops growing once it passes the largest one either sign can use, so it
    // never overflows however many digits follow.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < size && at(i) >= '0' && at(i) <= '9'; ++i) {
        if (magnitude <= kLimit)
            magnitude = magnitude * 10 + (at(i) - '0');
    }
    if (negative)
        return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                                   : static_cast<std::int32_t>(-magnitude);
    return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max()
                               : static_cast<std::int32_t>(magnitude);
}

} // namespace

std::int32_t DecimalToInt(std::string_view text)
{
    return Convert(static_cast<std::int64_t>(text.size()),
                   [text](std::int64_t i) { return text[static_cast<std::size_t>(i)]; });
}

std::int32_t DecimalToInt(const CString& text)
{
    return Convert(text.GetLength(), [&text](std::int64_t i) { return text.GetAt(i); });
}
