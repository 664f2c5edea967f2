// Child processes of the test program.
#include "tests/support/child_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace tarvelo_test {

ProgramRun RunProgram(const std::string& program, std::vector<std::string> arguments,
                      const std::vector<std::string>& environment, std::chrono::milliseconds timeout)
{
    ProgramRun run;
    int out[2];
    int err[2];
    if (pipe(out) != 0)
        return run;
    // Each early return must close what was opened so far; the result then keeps its initial exit
    // code of -1.
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added: the write ends become its
    // standard output and error, then it drops the read ends.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    std::string path = program;
    // posix_spawn wants arrays of writable char pointers ended by a null. They point into the
    // strings themselves, so path, arguments and assignments must not change until the spawn call
    // is done.
    std::vector<char*> argv{path.data()};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> assignments = environment;
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view current(*entry);
        bool replaced = false;
        // Names are compared with their '=' included: the assignment "A=1" gives "A=", which drops
        // an inherited "A=2" but leaves "AB=2" alone.
        for (const std::string& assignment : assignments)
            replaced = replaced || current.substr(0, current.find('=') + 1) ==
                                       std::string_view(assignment).substr(0, assignment.find('=') + 1);
        if (!replaced)
            env.push_back(*entry);
    }
    for (std::string& assignment : assignments)
        env.push_back(assignment.data());
    env.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends, or the reads below would never see end of file
    // after the child is gone.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        // posix_spawn returns the error number itself, so errno is not consulted.
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // Both pipes are watched together, so a child that fills one is not stuck while the other
        // is read. The 100 ms limit brings the loop back to the deadline test even when the child
        // is silent.
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data also sets revents; the read then returns 0 and the pipe is
            // closed below.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, and the clean-up after the loop knows by this
                // that the pipe is already closed.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    // A pipe still open here means that the deadline passed first. The kill lets the waitpid below
    // return, and that call is needed in either case so that no zombie stays behind.
    if (open > 0) {
        kill(child, SIGKILL);
        ADD_FAILURE() << program << " did not end in time";
    }
    waitpid(child, &status, 0);
    if (open == 0 && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// A variable that is set but empty still counts as a role and gives an empty string, not nullopt.
std::optional<std::string> ChildRole(const char* variable)
{
    const char* value = std::getenv(variable);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

// Finds the running test's name and this program's own path, then hands both to RunProgram: test B
// of suite A is started with --gtest_filter=A.B. Outside a running test there is no name, and the
// result is -1.
int RunThisTestInChild(const char* variable, const std::string& value, std::chrono::milliseconds timeout)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return -1;
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[4096];
    // readlink writes no terminating null, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;
    const ProgramRun run = RunProgram(std::string(self, static_cast<std::size_t>(length)), {filter},
                                      {std::string(variable) + "=" + value}, timeout);
    std::cout << run.out;
    std::cerr << run.err;
    return run.exitCode;
}

} // namespace tarvelo_test
