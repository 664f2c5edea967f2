// What a test process holds, for leak checks: its open file descriptors (the toolkit's data files
// under /usr and /var/cache left out) and its threads.
#pragma once

namespace tarvelo_test {

int OpenDescriptors();
// Threads of the process; Qt's pooled worker threads not counted.
int ProcessThreads();

} // namespace tarvelo_test
