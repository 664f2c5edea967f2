#include "serial/HexPairs.h"

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<int> ConvertHexPair(char first, char second)
{
    const char pair[2] = {first, second};
    int at = 0;
    while (at < 2 && IsSpace(pair[at]))
        ++at;
    // White space does not count towards the width of two: what follows it may use both places,
    // but the pair ends after its second character.
    int width = 2;
    bool negative = false;
    if (at < 2 && width > 0 && (pair[at] == '+' || pair[at] == '-')) {
        negative = pair[at] == '-';
        ++at;
        --width;
    }
    // A "0x" prefix is taken by the directive but fills the whole width: no digit is left.
    if (width == 2 && at == 0 && pair[0] == '0' && (pair[1] == 'x' || pair[1] == 'X'))
        return std::nullopt;
    int value = 0;
    int digits = 0;
    while (at < 2 && width > 0) {
        const int digit = HexDigit(pair[at]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
        ++digits;
        ++at;
        --width;
    }
    if (digits == 0)
        return std::nullopt;
    return negative ? -value : value;
}
