// The decimal conversion used for the baud rate, the data bits and the auto-send interval:
// leading white space is skipped, an optional sign is read, then decimal digits up to the first
// other byte. No digits gives 0; a value outside the signed 32-bit range gives the nearest limit.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/strings/cstring.h"

std::int32_t DecimalToInt(std::string_view text);
std::int32_t DecimalToInt(const CString& text);
