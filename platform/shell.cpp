/*
 * Opens a file or address with the desktop's xdg-open, behind the ShellExecuteA call. An opener
 * installed through SetOpener takes the place of the spawn; an empty one brings the spawn back. A
 * started result says only that xdg-open was launched, since its exit status is reaped and
 * dropped.
 */
#include "platform/shell.h"

#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {
namespace {

std::mutex g_openerMutex;
std::function<bool(const std::string&)> g_opener;

// Starts xdg-open without waiting for it; a detached thread reaps it so no zombie is left.
bool SpawnXdgOpen(const std::string& address)
{
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace

namespace shell_test {
void SetOpener(std::function<bool(const std::string& address)> opener)
{
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}
}  // namespace shell_test

}  // namespace platform

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int)
{
    // Callers of the Windows function test for a result above 32, so 42 reads as success and 2 as
    // failure.
    constexpr HINSTANCE kFileNotFound = 2;
    constexpr HINSTANCE kStarted = 42;
    if (file == nullptr || *file == '\0' || (verb != nullptr && std::strcmp(verb, "open") != 0))
        return kFileNotFound;
    std::function<bool(const std::string&)> opener;
    {
        // Copied under the lock but called outside it, so an opener may itself call SetOpener
        // without deadlock.
        std::lock_guard lock(platform::g_openerMutex);
        opener = platform::g_opener;
    }
    const bool started = opener ? opener(file) : platform::SpawnXdgOpen(file);
    return started ? kStarted : kFileNotFound;
}
