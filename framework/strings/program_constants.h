// Whether bytes belong to the program's own read-only data (its literals and constants): memory
// that never changes while the program runs, so a pointer into it names the same bytes for good.
#pragma once

#include <cstddef>

namespace platform {

// True when all of [first, first + length) lies in one read-only segment of the program's own
// executable (not of a shared library, which could be unloaded).
bool IsProgramConstant(const void* first, std::size_t length);

} // namespace platform
