// Child processes of the test program.
#include "tests/support/child_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvelo_test {

std::optional<std::string> ChildRole(const char* variable)
{
    const char* value = std::getenv(variable);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

int RunThisTestInChild(const char* variable, const std::string& value, std::chrono::milliseconds timeout)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return -1;
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string self = "/proc/self/exe";
    std::vector<char*> argv{self.data(), filter.data(), nullptr};

    std::string assignment = std::string(variable) + "=" + value;
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
        env.push_back(*entry);
    env.push_back(assignment.data());
    env.push_back(nullptr);

    pid_t child = 0;
    if (const int error = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), env.data())) {
        ADD_FAILURE() << "posix_spawn: " << std::strerror(error);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the child did not end in time";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tarvelo_test
