#include "tests/support/process_census.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <chrono>
#include <functional>
#include <string>

#include "tests/support/event_pump.h"

namespace tarvelo_test {
namespace {

// The toolkit's own data files (fonts it opens the first time a glyph needs them, their caches)
// are not the program's.
bool IsProgramDescriptor(const char* fd, std::string* target)
{
    char buffer[4096];
    const ssize_t length = readlink((std::string("/proc/self/fd/") + fd).c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        *target = "?";
        return true;
    }
    target->assign(buffer, static_cast<std::size_t>(length));
    return target->rfind("/usr/", 0) != 0 && target->rfind("/var/cache/", 0) != 0;
}

// Counts the entries of a /proc directory for which `counts` holds.
int CountEntries(const char* directory, const std::function<bool(const char* name)>& counts)
{
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && counts(entry->d_name))
            ++count;
    }
    closedir(dir);
    return count;
}

bool IsPooledThread(const char* task)
{
    std::ifstream comm(std::string("/proc/self/task/") + task + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "Thread (pooled)";
}

int PooledThreads()
{
    return CountEntries("/proc/self/task", IsPooledThread);
}

} // namespace

int OpenDescriptors()
{
    // Less the one that reading the directory holds.
    std::string target;
    return CountEntries("/proc/self/fd", [&](const char* fd) { return IsProgramDescriptor(fd, &target); }) - 1 -
           PooledThreads();
}

int SteadyOpenDescriptors()
{
    int count = OpenDescriptors();
    for (int same = 1, looks = 0; same < 3 && looks < 100; ++looks) {
        PumpFor(std::chrono::milliseconds(100));
        const int again = OpenDescriptors();
        same = again == count ? same + 1 : 1;
        count = again;
    }
    return count;
}

std::string DescribeOpenDescriptors()
{
    std::string described;
    std::string target;
    CountEntries("/proc/self/fd", [&](const char* fd) {
        if (IsProgramDescriptor(fd, &target))
            described += std::string(fd) + " -> " + target + "\n";
        return true;
    });
    return described;
}

int ProcessThreads()
{
    // Qt's pooled threads come and go with Qt's own work (they end after 30 s idle): not a leak,
    // so not counted.
    return CountEntries("/proc/self/task", [](const char* task) { return !IsPooledThread(task); });
}

} // namespace tarvelo_test
