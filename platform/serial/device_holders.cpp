// Other processes holding a device, found through /proc.
#include "platform/serial/internal/device_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string_view>
#include <vector>

#include "platform/serial/serial_device_names.h"

namespace platform::serial {
namespace {

// Walks the numbered entries of /proc and, for each process, its open descriptors, comparing the
// device number behind each with the one asked about. FindOtherHolder leaves this process out, so
// ExclusiveFlagWithoutHolder scans its own descriptors first and then asks about the rest. Nothing
// is cached: an answer is a snapshot that may be outdated once it returns.
constexpr unsigned kPtyMasterMajor = 5; // /dev/ptmx and /dev/pts/ptmx are 5:2
constexpr unsigned kPtyMasterMinor = 2;
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveMinorsPerMajor = 256;

bool IsNumber(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A directory that can't be opened, such as that of a process that has just exited, gives an empty
// list, so the process counts as holding nothing.
std::vector<std::string> NumberedEntries(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (IsNumber(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// The pseudo-terminal index a master fd serves (fdinfo's "tty-index"), or -1.
long MasterIndex(const std::string& fdinfo)
{
    std::ifstream in(fdinfo);
    std::string key;
    while (in >> key) {
        if (key == "tty-index:") {
            long index = -1;
            in >> index;
            return index;
        }
    }
    return -1;
}

std::string ProcessName(const std::string& process)
{
    std::ifstream in(process + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace

std::optional<DeviceHolder> FindOtherHolder(dev_t device)
{
    const std::string self = std::to_string(getpid());
    // Slave numbers run on across majors: major 137, minor 4 gives (137 - 136) * 256 + 4 = 260, to
    // be compared with tty-index. For other devices -1 turns the master test off.
    const long slaveIndex =
        IsPseudoTerminalSlave(device)
            ? static_cast<long>((major(device) - kPtySlaveFirstMajor) * kPtySlaveMinorsPerMajor +
                                minor(device))
            : -1;
    for (const std::string& pid : NumberedEntries("/proc")) {
        if (pid == self)
            continue;
        const std::string process = "/proc/" + pid;
        bool holds = false;
        bool madeThePair = false;
        for (const std::string& fd : NumberedEntries(process + "/fd")) {
            struct stat node {};
            // stat follows the link to the open node; a descriptor closed since the listing is
            // skipped.
            if (stat((process + "/fd/" + fd).c_str(), &node) != 0 || !S_ISCHR(node.st_mode))
                continue;
            if (node.st_rdev == device)
                holds = true;
            else if (slaveIndex >= 0 && major(node.st_rdev) == kPtyMasterMajor &&
                     minor(node.st_rdev) == kPtyMasterMinor &&
                     MasterIndex(process + "/fdinfo/" + fd) == slaveIndex)
                madeThePair = true;
        }
        // Decided only after the whole list, since the master may come after the slave.
        if (holds && !madeThePair)
            return DeviceHolder{static_cast<pid_t>(std::stol(pid)), ProcessName(process)};
    }
    return std::nullopt;
}

bool ExclusiveFlagWithoutHolder(dev_t device, int ownFd)
{
    if (!IsPseudoTerminalSlave(device))
        return false;
    for (const std::string& fd : NumberedEntries("/proc/self/fd")) {
        // With ownFd -1 nothing is skipped, as listed names are never negative.
        if (std::stoi(fd) == ownFd)
            continue;
        struct stat node {};
        if (stat(("/proc/self/fd/" + fd).c_str(), &node) == 0 && S_ISCHR(node.st_mode) && node.st_rdev == device)
            return false;
    }
    return !FindOtherHolder(device);
}

} // namespace platform::serial
