// The serial ports present: sysfs's class/tty read without opening a device, and the
// /dev/serial/by-id links that lead to them.
#include "platform/serial/serial_ports.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "platform/serial/serial_device_names.h"
#include "platform/serial/internal/serial_sysfs.h"

namespace platform::serial {
namespace {

constexpr const char kRealDev[] = "/dev";
constexpr const char kById[] = "/serial/by-id";
constexpr const char kUnknownUartType[] = "0"; // PORT_UNKNOWN: no chip behind the port
constexpr std::string_view kBluetoothSerial = "rfcomm";

// The entries of a directory, without "." and "..": none when it cannot be read.
std::vector<std::string> Entries(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> ReadLink(const std::string& path)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

bool Exists(const std::string& path)
{
    struct stat node {};
    return lstat(path.c_str(), &node) == 0;
}

// A name the port field and the list take as it is: printable ASCII without blanks (an item's
// text goes through the code page, and a name with other bytes would come back another).
bool IsPlainName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Whether class/tty/<entry> is a serial port with something behind it.
bool HasHardware(const std::string& ttyDirectory, std::string_view entry)
{
    if (entry.substr(0, kBluetoothSerial.size()) == kBluetoothSerial)
        return true;
    if (!ReadLink(ttyDirectory + "/device/driver"))
        return false;
    const std::optional<std::string> type = ReadAttribute(ttyDirectory + "/type");
    return !type || *type != kUnknownUartType;
}

// The device names (relative to /dev) of the serial ports in `roots`.
std::vector<std::string> KernelPorts(const SerialPortRoots& roots)
{
    const std::string classTty = roots.sys + "/class/tty";
    const std::vector<std::string> activeConsoles = ActiveConsoleNames(roots.sys);
    const std::set<std::string> consoleNames(activeConsoles.begin(), activeConsoles.end());
    const std::vector<dev_t> consoles = ConsoleDevices(roots.sys, activeConsoles);
    std::vector<std::string> ports;
    for (const std::string& entry : Entries(classTty)) {
        const std::string ttyDirectory = classTty + "/" + entry;
        if (consoleNames.count(entry) != 0 || !HasHardware(ttyDirectory, entry))
            continue;
        if (const std::optional<dev_t> number = ReadDeviceNumber(ttyDirectory + "/dev");
            number && IsRefusedDevice(*number, consoles))
            continue;
        std::string name = entry;
        std::replace(name.begin(), name.end(), '!', '/');
        if (IsPlainName(name) && Exists(roots.dev + "/" + name))
            ports.push_back(name);
    }
    return ports;
}

// The links under <dev>/serial/by-id that lead to one of `ports`, as absolute paths under /dev.
std::vector<std::string> StableNames(const std::string& devRoot, const std::vector<std::string>& ports)
{
    namespace fs = std::filesystem;
    const std::string byId = devRoot + kById;
    std::vector<std::string> names;
    for (const std::string& entry : Entries(byId)) {
        const std::optional<std::string> target = ReadLink(byId + "/" + entry);
        if (!target || !IsPlainName(entry))
            continue;
        const fs::path leadsTo = (fs::path(byId) / *target).lexically_normal();
        const fs::path inDev = leadsTo.lexically_relative(fs::path(devRoot).lexically_normal());
        if (std::find(ports.begin(), ports.end(), inDev.generic_string()) != ports.end())
            names.push_back(std::string(kRealDev) + kById + "/" + entry);
    }
    return names;
}

// Names compared as people count: a run of digits by its value, so ttyUSB2 comes before
// ttyUSB10; everything else byte by byte.
bool NaturalLess(const std::string& a, const std::string& b)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Leading zeros do not count towards the value; the digits then compare by length
            // first, so a run of any length compares without overflow.
            std::size_t startA = i;
            std::size_t startB = j;
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            const std::string_view digitsA(a.data() + startA, endA - startA);
            const std::string_view digitsB(b.data() + startB, endB - startB);
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size();
            if (digitsA != digitsB)
                return digitsA < digitsB;
            if (endA - i != endB - j) // 01 and 1: the shorter spelling first, for a strict order
                return endA - i < endB - j;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

struct RootsSeam {
    std::mutex mutex;
    std::optional<SerialPortRoots> roots;
};

RootsSeam& TheRootsSeam()
{
    static RootsSeam* seam = new RootsSeam; // never destroyed: usable until exit
    return *seam;
}

} // namespace

std::vector<std::string> ListSerialPorts(const SerialPortRoots& roots)
{
    std::vector<std::string> ports = KernelPorts(roots);
    std::vector<std::string> stable = StableNames(roots.dev, ports);
    for (std::vector<std::string>* names : {&ports, &stable}) {
        std::sort(names->begin(), names->end(), NaturalLess);
        names->erase(std::unique(names->begin(), names->end()), names->end());
    }
    ports.insert(ports.end(), stable.begin(), stable.end());
    return ports;
}

std::vector<std::string> ListSerialPorts()
{
    SerialPortRoots roots;
    {
        RootsSeam& seam = TheRootsSeam();
        std::lock_guard lock(seam.mutex);
        if (seam.roots)
            roots = *seam.roots;
    }
    return ListSerialPorts(roots);
}

} // namespace platform::serial

namespace platform::serial_test {

void SetSerialPortRoots(const std::string& sys, const std::string& dev)
{
    serial::RootsSeam& seam = serial::TheRootsSeam();
    std::lock_guard lock(seam.mutex);
    seam.roots = serial::SerialPortRoots{sys, dev};
}

void ClearSerialPortRoots()
{
    serial::RootsSeam& seam = serial::TheRootsSeam();
    std::lock_guard lock(seam.mutex);
    seam.roots.reset();
}

} // namespace platform::serial_test
