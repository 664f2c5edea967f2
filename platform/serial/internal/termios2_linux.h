// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// The kernel's termios2 interface (arbitrary bit rates, BOTHER), kept behind plain types.
//
// <asm/termbits.h> and glibc's <termios.h> cannot share a translation unit, so termios2_linux.cpp
// is the only file that includes the former; this header includes neither and is safe anywhere.
// Every call returns false and leaves errno set when the ioctl fails (a descriptor that is not a
// terminal gives ENOTTY).
#pragma once

#include <cstdint>

namespace platform::termios2 {

// The rates the kernel keeps for the terminal, in bits per second: the real values, also for a
// rate set with BOTHER (where glibc's cfgetospeed only reports the BOTHER code).
bool ReadRates(int fd, std::uint32_t* inputRate, std::uint32_t* outputRate);

// Sets `rate` (bits per second, > 0) for both directions with BOTHER, leaving every other field of
// the terminal state as it is.
bool WriteRate(int fd, std::uint32_t rate);

// An opaque copy of the whole kernel terminal state, rates included, for restoring it later.
struct Snapshot {
    alignas(std::uint32_t) unsigned char bytes[64];
};
bool Save(int fd, Snapshot* snapshot);
bool Restore(int fd, const Snapshot& snapshot);

} // namespace platform::termios2
