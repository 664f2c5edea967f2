// The program's string resources, stored as GBK bytes (code page 936).
#pragma once

#include <optional>
#include <string_view>

#include "platform/kernel/win_types.h"

namespace res {
// The string with this id, or nothing when the table has none.
std::optional<std::string_view> FindString(UINT id);
}  // namespace res
