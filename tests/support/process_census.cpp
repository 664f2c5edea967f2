#include "tests/support/process_census.h"

#include <dirent.h>

namespace tarvelo_test {
namespace {

// Entries of a /proc directory, not counting the descriptor that reading it holds.
int CountEntries(const char* directory, int heldWhileReading)
{
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count - heldWhileReading;
}

} // namespace

int OpenDescriptors()
{
    return CountEntries("/proc/self/fd", 1);
}

int ProcessThreads()
{
    return CountEntries("/proc/self/task", 0);
}

} // namespace tarvelo_test
