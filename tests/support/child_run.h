// Running the current test again in a child process, for what only a process's end shows (what
// its exit handlers do, with threads still running). The child is this test program started anew
// with a filter for the current test and one variable added to its environment; the test asks
// ChildRole() first and, in the child, plays its part and ends the process itself.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tarvelo_test {

// The value of `variable` when this process is such a child, else nothing.
std::optional<std::string> ChildRole(const char* variable);

// Runs the current test in a child with `variable`=`value` and waits for its end: its exit code,
// or -1 when a signal ended it or it was still running after `timeout` (it is then killed).
int RunThisTestInChild(const char* variable, const std::string& value,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace tarvelo_test
