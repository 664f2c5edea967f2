// Device name mapping, the name-mapping test seam, and the checks made before a device is opened.
#include "platform/serial/serial_device_names.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/serial/internal/serial_sysfs.h"

namespace platform::serial {
namespace {

// Turns a requested device name into a path, then decides from the node behind that path whether
// it may be opened. ResolveDeviceName looks the name up in a mutex-guarded map first and falls
// back to DevicePathForName, which works on the text alone. CheckDevicePath takes the resulting
// path plus a console list built beforehand by ConsoleDevices, and reports refusals through errno.
// The map is the only state kept between calls, and lookups and edits both take its lock.
constexpr std::string_view kPrefixes[] = {"//./", "\\\\.\\"};
constexpr unsigned kPtySlaveFirstMajor = 136; // UNIX98_PTY_SLAVE_MAJOR, 8 majors
constexpr unsigned kPtySlaveLastMajor = 143;
constexpr unsigned kTtyMajor = 4; // virtual consoles (minors 0..63) and ttyS (64..)
constexpr unsigned kVirtualConsoleMinors = 64;

char AsciiLower(char c)
{
    // Converts only A to Z, so the result doesn't depend on the process locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = AsciiLower(c);
    return lowered;
}

// Strips at most one prefix, and only when it matches exactly; the result is a view into the
// caller's text.
std::string_view WithoutPrefix(std::string_view name)
{
    for (std::string_view prefix : kPrefixes) {
        if (name.substr(0, prefix.size()) == prefix)
            return name.substr(prefix.size());
    }
    return name;
}

// N of "comN" (N >= 1, decimal, no leading zero, small enough to be a port), or 0.
unsigned ComPortNumber(std::string_view name)
{
    // The length cap leaves at most nine digits, so the largest number, 999999999, fits in
    // unsigned without an overflow check below.
    if (name.size() < 4 || name.size() > 3 + 9 || Lowered(name.substr(0, 3)) != "com" || name[3] == '0')
        return 0;
    unsigned number = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

// Whether a path relative to /dev stays inside it, judged on its components alone.
bool StaysInsideDev(std::string_view relative)
{
    int depth = 0;
    while (!relative.empty()) {
        // For "a/../../b" the depth goes 1, 0, -1, so the name is refused at the second "..", even
        // though a later component would descend again.
        const std::size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else {
            ++depth;
        }
    }
    return true;
}

struct NameMap {
    std::mutex mutex;
    std::map<std::string, std::string> paths; // lower-case name -> path
};

NameMap& TheNameMap()
{
    // Initialization of a local static is thread-safe, so the first callers may race here.
    static NameMap* map = new NameMap; // never destroyed: usable from any thread until exit
    return *map;
}

bool IsTerminalClass(dev_t device)
{
    if (IsPseudoTerminalSlave(device))
        return true;
    struct stat sysfs {};
    if (stat("/sys/dev/char", &sysfs) != 0)
        return true; // no sysfs to ask: the isatty() check after open() has to do
    // For device 4:64 this asks for /sys/dev/char/4:64/subsystem, a link that resolves to a path
    // ending in /class/tty for a terminal. A number sysfs doesn't list fails to resolve and counts
    // as not a terminal.
    const std::string link =
        "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/subsystem";
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(link.c_str(), nullptr), &std::free);
    if (!resolved)
        return false;
    const std::string_view subsystem(resolved.get());
    constexpr std::string_view kTtyClass = "/class/tty";
    return subsystem.size() >= kTtyClass.size() &&
           subsystem.substr(subsystem.size() - kTtyClass.size()) == kTtyClass;
}

} // namespace

std::optional<std::string> DevicePathForName(std::string_view fileName)
{
    const std::string_view name = WithoutPrefix(fileName);
    if (name.empty())
        return std::nullopt;
    // "COM3" gives /dev/ttyS2. A zero result isn't an error: "com0" and "com01" fall through and
    // become /dev/com0 and /dev/com01.
    if (const unsigned port = ComPortNumber(name); port != 0)
        return "/dev/ttyS" + std::to_string(port - 1);
    if (name.front() == '/')
        return std::string(name);
    if (!StaysInsideDev(name))
        return std::nullopt;
    return "/dev/" + std::string(name);
}

std::optional<std::string> ResolveDeviceName(std::string_view fileName)
{
    {
        NameMap& map = TheNameMap();
        std::lock_guard lock(map.mutex);
        // The key is built exactly as MapDeviceName builds it, so "//./COM1" finds an entry stored
        // as "com1". The path is copied out while the lock is still held.
        const auto found = map.paths.find(Lowered(WithoutPrefix(fileName)));
        if (found != map.paths.end())
            return found->second;
    }
    return DevicePathForName(fileName);
}

std::vector<dev_t> ConsoleDevices(const std::string& sysRoot)
{
    return ConsoleDevices(sysRoot, ActiveConsoleNames(sysRoot));
}

std::vector<dev_t> ConsoleDevices(const std::string& sysRoot, const std::vector<std::string>& activeNames)
{
    std::vector<dev_t> devices = {makedev(5, 0), makedev(5, 1)}; // /dev/tty, /dev/console
    // A name whose device number can't be read is left out; the two fixed entries are present
    // regardless.
    for (const std::string& name : activeNames)
        if (const std::optional<dev_t> number = ReadDeviceNumber(sysRoot + "/class/tty/" + name + "/dev"))
            devices.push_back(*number);
    return devices;
}

bool IsRefusedDevice(dev_t device, const std::vector<dev_t>& consoles)
{
    // Virtual consoles are never serial ports, and tty0 stands for whichever one is in front.
    if (major(device) == kTtyMajor && minor(device) < kVirtualConsoleMinors)
        return true;
    for (dev_t console : consoles) {
        if (console == device)
            return true;
    }
    return false;
}

bool IsPseudoTerminalSlave(dev_t device)
{
    return major(device) >= kPtySlaveFirstMajor && major(device) <= kPtySlaveLastMajor;
}

std::optional<CheckedDevice> CheckDevicePath(const std::string& path, const std::vector<dev_t>& consoles)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    struct stat node {};
    if (stat(resolved.get(), &node) != 0)
        return std::nullopt;
    // The file type is tested first because st_rdev means something only for device nodes. ENOTTY
    // is set explicitly, replacing whatever errno the sysfs lookup left.
    if (!S_ISCHR(node.st_mode) || !IsTerminalClass(node.st_rdev)) {
        errno = ENOTTY;
        return std::nullopt;
    }
    if (IsRefusedDevice(node.st_rdev, consoles)) {
        errno = EPERM;
        return std::nullopt;
    }
    // Number and identity come from the same stat result, so they describe one node.
    return CheckedDevice{resolved.get(), node.st_rdev, IdentityOf(node)};
}

DeviceIdentity IdentityOf(const struct stat& node)
{
    // The change time tells apart two nodes that reuse the same number and inode.
    return DeviceIdentity{node.st_rdev, node.st_ino, node.st_ctim.tv_sec, node.st_ctim.tv_nsec};
}

} // namespace platform::serial

namespace platform::serial_test {

void MapDeviceName(const std::string& name, const std::string& path)
{
    serial::NameMap& map = serial::TheNameMap();
    std::lock_guard lock(map.mutex);
    // Mapping a name again replaces its earlier path.
    map.paths[serial::Lowered(serial::WithoutPrefix(name))] = path;
}

void ClearDeviceNameMap()
{
    serial::NameMap& map = serial::TheNameMap();
    std::lock_guard lock(map.mutex);
    map.paths.clear();
}

} // namespace platform::serial_test
