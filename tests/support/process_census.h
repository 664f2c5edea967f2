// What a test process holds, for leak checks: its open file descriptors (the toolkit's data files
// under /usr and /var/cache left out) and its threads.
#pragma once

#include <string>

namespace tarvelo_test {

// Less one per Qt pooled thread: every Qt thread holds its event dispatcher's eventfd, and pooled
// threads come and go with Qt's own work (see ProcessThreads).
int OpenDescriptors();
// The count once it holds still: the same in three looks 100 ms apart, events pumped between them
// (the toolkit reads its configuration files for a while after it first needs a fallback font).
int SteadyOpenDescriptors();
// What the counted descriptors are, one "fd -> target" per line, for a failure message.
std::string DescribeOpenDescriptors();
// Threads of the process; Qt's pooled worker threads not counted.
int ProcessThreads();

} // namespace tarvelo_test
