#include "platform/messages/ui_timers.h"

#include "platform/kernel/clock.h"

#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/kernel/clock.h"
#include "platform/messages/internal/timer_ticks.h"
#include "platform/messages/internal/ui_queue.h"
#include "platform/messages/internal/window_table.h"

namespace platform {
namespace {

using TimerKey = std::pair<HWND, UINT_PTR>;

struct WindowTimer {
    std::unique_ptr<QTimer> timer;
    bool tickPending = false;
};

// User-interface thread only.
std::map<TimerKey, WindowTimer>& timers()
{
    static auto* instance = new std::map<TimerKey, WindowTimer>;
    return *instance;
}

// Ticks of a timer that was stopped or restarted while they still waited in the queue. The
// queue is first in, first out, so they come before any tick of the timer started since, and
// each is dropped when it comes: a restarted timer's first tick still waits one full period.
std::map<TimerKey, int>& staleTicks()
{
    static auto* instance = new std::map<TimerKey, int>;
    return *instance;
}

// The timer's waiting tick (if any) no longer belongs to a running timer.
void RetirePendingTick(const TimerKey& key, WindowTimer& entry)
{
    if (entry.tickPending)
        ++staleTicks()[key];
    entry.tickPending = false;
}

}  // namespace

bool timer_ticks::Take(HWND hwnd, UINT_PTR id)
{
    const TimerKey key{hwnd, id};
    if (auto stale = staleTicks().find(key); stale != staleTicks().end()) {
        if (--stale->second == 0)
            staleTicks().erase(stale);
        return false;
    }
    auto it = timers().find(key);
    if (it == timers().end())
        return false;
    it->second.tickPending = false;
    return true;
}

void timer_ticks::KillWindowTimers(HWND hwnd)
{
    // The window's waiting messages go with it, stale ticks included.
    auto ofWindow = [hwnd](const auto& entry) { return entry.first.first == hwnd; };
    std::erase_if(timers(), ofWindow);
    std::erase_if(staleTicks(), ofWindow);
}

int ActiveTimerCount()
{
    return static_cast<int>(timers().size());
}

}  // namespace platform

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, void* callback)
{
    if (callback != nullptr || !platform::window_table::IsAlive(hwnd))
        return 0;
    const UINT period = std::clamp(periodMs, platform::kMinimumTimerPeriod, platform::kMaximumTimerPeriod);
    platform::WindowTimer& entry = platform::timers()[{hwnd, id}];
    if (!entry.timer) {
        entry.timer = std::make_unique<QTimer>();
        QObject::connect(entry.timer.get(), &QTimer::timeout, [hwnd, id] {
            auto it = platform::timers().find({hwnd, id});
            if (it == platform::timers().end() || it->second.tickPending)
                return;  // one tick waits already: coalesce
            const platform::ui_queue::Posted tick{static_cast<std::uint32_t>(hwnd), WM_TIMER, id, 0, GetTickCount()};
            it->second.tickPending = platform::ui_queue::Post(tick);
        });
    }
    platform::RetirePendingTick({hwnd, id}, entry);
    entry.timer->start(static_cast<int>(period));
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto it = platform::timers().find({hwnd, id});
    if (it == platform::timers().end())
        return FALSE;
    platform::RetirePendingTick(it->first, it->second);
    platform::timers().erase(it);
    return TRUE;
}
