/*
 * Makes a device name appear and vanish through a symbolic link, and counts this process's
 * descriptors on a device. DeviceNumber turns a path into the number that DescriptorsOn compares
 * with each open descriptor. A DeviceFolder owns a temporary folder, and its Place relies on
 * PlaceLink for the switch.
 */
#include "tests/support/device_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tarvelo_test {

int DescriptorsOn(dev_t device)
{
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return 0;
    // Reading the folder needs a descriptor of its own, which is left out of the count.
    const int own = dirfd(fds);
    while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        struct stat node {};
        const std::string proc = std::string("/proc/self/fd/") + entry->d_name;
        // stat follows the entry to the open file itself, so a device still counts after its name
        // has been removed.
        if (stat(proc.c_str(), &node) == 0 && S_ISCHR(node.st_mode) && node.st_rdev == device)
            ++count;
    }
    closedir(fds);
    return count;
}

dev_t DeviceNumber(const std::string& path)
{
    struct stat node {};
    return stat(path.c_str(), &node) == 0 && S_ISCHR(node.st_mode) ? node.st_rdev : 0;
}

DeviceFolder::DeviceFolder(const std::string& linkName) : m_linkName(linkName)
{
    char folder[] = "/tmp/tarvelo-dev-XXXXXX";
    if (mkdtemp(folder) != nullptr)
        m_folder = folder;
}

DeviceFolder::~DeviceFolder()
{
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool PlaceLink(const std::string& target, const std::string& path)
{
    const std::string fresh = (std::filesystem::path(path).parent_path() / ".fresh").string();
    // A leftover from an earlier failed rename would make symlink fail.
    unlink(fresh.c_str());
    return symlink(target.c_str(), fresh.c_str()) == 0 && rename(fresh.c_str(), path.c_str()) == 0;
}

bool DeviceFolder::Place(const std::string& target) const
{
    return PlaceLink(target, LinkPath());
}

void DeviceFolder::Remove() const
{
    unlink(LinkPath().c_str());
}

} // namespace tarvelo_test
