#include "tests/support/process_census.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace tarvelo_test {
namespace {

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

} // namespace

int OpenDescriptors()
{
    // Less the one that reading the directory holds. The toolkit's own data files (fonts it opens
    // the first time a glyph needs them, their caches) are not the program's: not counted.
    return CountEntries("/proc/self/fd", [](const char* fd) {
               char target[4096];
               const ssize_t length =
                   readlink((std::string("/proc/self/fd/") + fd).c_str(), target, sizeof target - 1);
               if (length <= 0)
                   return true;
               const std::string path(target, static_cast<std::size_t>(length));
               return path.rfind("/usr/", 0) != 0 && path.rfind("/var/cache/", 0) != 0;
           }) -
           1;
}

int ProcessThreads()
{
    // Qt's pooled threads come and go with Qt's own work (they end after 30 s idle): not a leak,
    // so not counted.
    return CountEntries("/proc/self/task", [](const char* task) {
        std::ifstream comm(std::string("/proc/self/task/") + task + "/comm");
        std::string name;
        std::getline(comm, name);
        return name != "Thread (pooled)";
    });
}

} // namespace tarvelo_test
