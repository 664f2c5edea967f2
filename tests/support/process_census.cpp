#include "tests/support/process_census.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace tarvelo_test {

int OpenDescriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count - 1; // the one reading the directory holds
}

int ProcessThreads()
{
    // Qt's pooled threads come and go with Qt's own work (they end after 30 s idle); they are
    // not ours to leak, so they are not counted.
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Thread (pooled)")
            ++count;
    }
    closedir(dir);
    return count;
}

} // namespace tarvelo_test
