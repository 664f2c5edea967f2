// From the name a program passes to CreateFileA to the device node that may be opened.
//
// Name forms (after an optional "//./" or "\\.\" prefix): "comN" in any case, N >= 1 without
// leading zeros, is /dev/ttyS(N-1); a name starting with "/" is an absolute path; any other name
// is /dev/NAME (ttyUSB0, pts/3, serial/by-id/...). A relative name whose ".." components climb out
// of /dev is refused. The test seam (platform::serial_test, at the end) maps a name to a path before all this.
//
// The path found must then pass CheckDevicePath before anything opens it: realpath resolves it, and
// the result must be a character device of the terminal class (a pseudo-terminal slave or a device
// that sysfs lists under class/tty), and not one of the console devices. This runs before open(),
// so opening a name never reaches a device that reacts to being opened (a watchdog, say) and never
// touches the console.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::serial {

// The path for a name, or nothing for an empty name or one that leaves /dev. Pure: no seam, no
// file system.
std::optional<std::string> DevicePathForName(std::string_view fileName);

// The path for a name as CreateFileA uses it: the seam's mapping if the name has one, else
// DevicePathForName.
std::optional<std::string> ResolveDeviceName(std::string_view fileName);

// Devices never opened: the consoles named in <sysRoot>/class/tty/console/active, plus /dev/console
// and /dev/tty (always; see IsRefusedDevice for the virtual consoles).
std::vector<dev_t> ConsoleDevices(const std::string& sysRoot = "/sys");
// The same for consoles already named (serial_sysfs.h's ActiveConsoleNames), so a caller that also
// needs the names reads them once.
std::vector<dev_t> ConsoleDevices(const std::string& sysRoot, const std::vector<std::string>& activeNames);
bool IsRefusedDevice(dev_t device, const std::vector<dev_t>& consoles);

bool IsPseudoTerminalSlave(dev_t device);

// Which device node a path leads to: device number, inode and change time. A pseudo-terminal made
// later under a reused name is another node.
struct DeviceIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    time_t changedSeconds = 0;
    long changedNanoseconds = 0;
    bool operator==(const DeviceIdentity&) const = default;
};

// The identity of the node `node` describes (a stat() or fstat() result).
DeviceIdentity IdentityOf(const struct stat& node);

struct CheckedDevice {
    std::string path; // resolved, without symbolic links
    dev_t device = 0; // its device number, for comparing with what open() then gives
    DeviceIdentity node;
};

// Resolves and checks `path` as described above. On failure errno says why: the realpath/stat
// error (ENOENT, EACCES, ...), ENOTTY for anything that is not a terminal device, EPERM for a
// console device.
std::optional<CheckedDevice> CheckDevicePath(const std::string& path, const std::vector<dev_t>& consoles);

} // namespace platform::serial

namespace platform::serial_test {
// Test seam, not a product setting: makes the device name `name` (compared without regard to
// case, as it follows "//./") open `path` instead of its usual device. Used by tests and the
// benchmark to point "com1" at a pseudo-terminal before any worker starts.
void MapDeviceName(const std::string& name, const std::string& path);
void ClearDeviceNameMap();
} // namespace platform::serial_test
