// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// Reading the kernel's sysfs: a small attribute file, a device number, and the consoles the
// kernel writes to. Every read that fails (no sysfs, no such attribute) gives nothing.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::serial {

// The first line of an attribute file, without its line break.
std::optional<std::string> ReadAttribute(const std::string& path);

// The device number in a "dev" attribute ("188:0").
std::optional<dev_t> ReadDeviceNumber(const std::string& path);

// The class/tty entries <sysRoot>/class/tty/console/active names (ttyS0, tty0, ...), in its order;
// a word that could not be an entry (".", "..", one with a '/') is left out.
std::vector<std::string> ActiveConsoleNames(const std::string& sysRoot);

} // namespace platform::serial
