/*
 * Runs window timers on QTimers and turns their timeouts into posted WM_TIMER messages. A timeout
 * marks its entry pending when it posts, and later timeouts are skipped until the dispatcher calls
 * TakeTimerTick, which clears the mark just before delivery. A slow handler therefore does not
 * fill the queue with ticks.
 */
#include "platform/ui_timers.h"

#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>

#include "platform/window_messages.h"

namespace platform {
namespace {

struct WindowTimer {
    std::unique_ptr<QTimer> timer;
    bool tickPending = false;
};

// User-interface thread only.
std::map<std::pair<HWND, UINT_PTR>, WindowTimer>& timers()
{
    static auto* instance = new std::map<std::pair<HWND, UINT_PTR>, WindowTimer>;
    return *instance;
}

}  // namespace

bool TakeTimerTick(HWND hwnd, UINT_PTR id)
{
    auto it = timers().find({hwnd, id});
    // The timer was killed after this tick was queued; false makes the dispatcher drop the
    // message.
    if (it == timers().end())
        return false;
    it->second.tickPending = false;
    return true;
}

void KillWindowTimers(HWND hwnd)
{
    std::erase_if(timers(), [hwnd](const auto& entry) { return entry.first.first == hwnd; });
}

int ActiveTimerCount()
{
    return static_cast<int>(timers().size());
}

}  // namespace platform

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, void* callback)
{
    if (callback != nullptr || !platform::IsWindowAlive(hwnd))
        return 0;
    const UINT period = std::clamp(periodMs, platform::kMinimumTimerPeriod, platform::kMaximumTimerPeriod);
    platform::WindowTimer& entry = platform::timers()[{hwnd, id}];
    if (!entry.timer) {
        entry.timer = std::make_unique<QTimer>();
        QObject::connect(entry.timer.get(), &QTimer::timeout, [hwnd, id] {
            auto it = platform::timers().find({hwnd, id});
            if (it == platform::timers().end() || it->second.tickPending)
                return;  // one tick waits already: coalesce
            // A failed post leaves the mark clear, so the next timeout tries again.
            it->second.tickPending = PostMessageA(hwnd, WM_TIMER, id, 0) != FALSE;
        });
    }
    entry.tickPending = false;
    // Setting an id that already runs reuses its QTimer and restarts it with the new period.
    entry.timer->start(static_cast<int>(period));
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    return platform::timers().erase({hwnd, id}) ? TRUE : FALSE;
}
