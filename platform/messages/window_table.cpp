// The live windows. The set of handles is read by posting threads under a lock; the targets are
// the user-interface thread's alone, so dispatch finds them without one.
#include "platform/messages/internal/window_table.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace platform::window_table {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_set<HWND> alive;        // guarded by mutex
    std::atomic<std::uint64_t> removals{0};  // bumped by every Remove, so posters' answers expire
    // User-interface thread only.
    std::unordered_map<HWND, WindowTarget*> targets;
    HWND nextHwnd = 0x10000;
};

Table& table()
{
    static auto* instance = new Table;  // leaked: late workers may post during static destruction
    return *instance;
}

thread_local HWND t_aliveHwnd = 0;
thread_local std::uint64_t t_aliveRemovals = 0;

}  // namespace

HWND Add(WindowTarget* target)
{
    Table& t = table();
    const HWND hwnd = t.nextHwnd++;
    t.targets[hwnd] = target;
    g_lastAsked = LastAsked{};
    std::lock_guard lock(t.mutex);
    t.alive.insert(hwnd);
    return hwnd;
}

void Remove(HWND hwnd)
{
    Table& t = table();
    t.targets.erase(hwnd);
    g_lastAsked = LastAsked{};
    std::lock_guard lock(t.mutex);
    t.alive.erase(hwnd);
    t.removals.fetch_add(1, std::memory_order_release);
}

LastAsked g_lastAsked;

WindowTarget* FindTarget(HWND hwnd)
{
    Table& t = table();
    auto it = t.targets.find(hwnd);
    return it == t.targets.end() ? nullptr : it->second;
}

bool IsAlive(HWND hwnd)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.alive.count(hwnd) != 0;
}

bool IsAliveForPoster(HWND hwnd)
{
    Table& t = table();
    // A removal after this load bumps the count under the lock, so the answer below is at most
    // as old as the count it is stored with.
    if (hwnd == t_aliveHwnd && t.removals.load(std::memory_order_acquire) == t_aliveRemovals)
        return true;
    std::lock_guard lock(t.mutex);
    if (t.alive.count(hwnd) == 0)
        return false;
    t_aliveHwnd = hwnd;
    t_aliveRemovals = t.removals.load(std::memory_order_relaxed);
    return true;
}

}  // namespace platform::window_table
