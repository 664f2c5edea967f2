// What a test process holds, for leak checks: its open file descriptors and its threads.
#pragma once

namespace tarvelo_test {

int OpenDescriptors();
int ProcessThreads();

} // namespace tarvelo_test
