#include "platform/desktop/shell.h"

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

// Starts xdg-open on the address without waiting for it. The opener gets no descriptor of ours
// beyond the standard three, and a session of its own, so the browser it starts neither holds
// our files nor goes down with our terminal. A detached thread reaps it so no zombie is left.
bool SpawnXdgOpen(const std::string& address)
{
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    const bool prepared = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
    pid_t pid = 0;
    const bool started =
        prepared && posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

// An address that begins with "-" would reach the opener as an option, not as an address.
bool IsOpenableAddress(LPCSTR file)
{
    return file != nullptr && *file != '\0' && *file != '-';
}

} // namespace

namespace shell_test {
void SetOpener(std::function<bool(const std::string& address)> opener)
{
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}
} // namespace shell_test

} // namespace platform

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int)
{
    constexpr HINSTANCE kFileNotFound = 2;
    constexpr HINSTANCE kStarted = 42;
    if (!platform::IsOpenableAddress(file) || (verb != nullptr && std::strcmp(verb, "open") != 0))
        return kFileNotFound;
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard lock(platform::g_openerMutex);
        opener = platform::g_opener;
    }
    const bool started = opener ? opener(file) : platform::SpawnXdgOpen(file);
    return started ? kStarted : kFileNotFound;
}
