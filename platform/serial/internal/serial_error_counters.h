// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// The driver's line-error counters (TIOCGICOUNT): the only trace of an overrun, which leaves no
// mark in the byte stream. Pseudo-terminals and some drivers have no counters; callers then go on
// without them.
#pragma once

#include <optional>

namespace platform::serial {

struct LineErrorCounts {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int breaks = 0;
    int bufferOverrun = 0;
};

// The counters now, or nothing when the device has none (errno says why).
std::optional<LineErrorCounts> ReadLineErrorCounts(int fd);

// Whether any line error was counted between `before` and `after`. Parity errors count only when
// parity is checked (with it off the hardware still counts them, but they are not errors then).
bool LineErrorsSince(const LineErrorCounts& before, const LineErrorCounts& after, bool parityChecked);

} // namespace platform::serial
