// Child processes of the test program: a program run with its output captured, and the current
// test run again in a child process, for what only a process's end shows (what its exit handlers
// do, with threads still running). Such a child is this test program started anew with a filter
// for the current test and one variable added to its environment; the test asks ChildRole() first
// and, in the child, plays its part and ends the process itself.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvelo_test {

struct ProgramRun {
    int exitCode = -1; // -1: a signal ended it, it could not start, or it did not end in time
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` and this process's environment, in which each "NAME=value" of
// `environment` replaces or adds its variable; waits for its end (killing it after `timeout`) and
// returns its exit code and what it wrote on standard output and error.
ProgramRun RunProgram(const std::string& program, std::vector<std::string> arguments,
                      const std::vector<std::string>& environment = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The value of `variable` when this process is such a child, else nothing.
std::optional<std::string> ChildRole(const char* variable);

// Runs the current test in a child with `variable`=`value` and waits for its end: its exit code,
// or -1 when a signal ended it or it was still running after `timeout` (it is then killed). What
// the child wrote is passed on to this process's output.
int RunThisTestInChild(const char* variable, const std::string& value,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace tarvelo_test
