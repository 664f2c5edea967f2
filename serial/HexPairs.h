// The conversion of one hexadecimal pair of the send text, read as the formatted-input directive
// "%2x" reads it: leading white space skipped (not counted), then at most two characters of an
// optional sign and hexadecimal digits. No digit read (or a "0x" prefix filling the width) gives
// no number.
#pragma once

#include <optional>

std::optional<int> ConvertHexPair(char first, char second);
