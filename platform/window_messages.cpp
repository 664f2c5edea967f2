#include "platform/window_messages.h"

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/ui_bounded_wait.h"
#include "platform/ui_timers.h"
#include "platform/waitable.h"

namespace platform {
namespace {

struct Posted {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Two stages keep posting order through nested loops: posters append to `incoming` under the
// lock; the user-interface thread moves it into `ready` and takes one message at a time, and a
// nested loop takes from the same `ready`.
struct UiQueue {
    std::mutex mutex;
    std::condition_variable roomForPosters;
    std::deque<Posted> incoming;      // guarded by mutex
    std::unordered_set<HWND> alive;   // guarded by mutex
    std::atomic<std::size_t> readySize{0};
    std::atomic<bool> wakePending{false};
    std::atomic<bool> suspended{false};
    std::atomic<int> heldPosters{0};

    // User-interface thread only.
    std::deque<Posted> ready;
    std::unordered_map<HWND, WindowTarget*> targets;
    HWND nextHwnd = 0x10000;
};

// Read by posting threads, set and cleared on the user-interface thread.
std::atomic<QObject*> g_dispatcher{nullptr};

UiQueue& queue()
{
    static auto* instance = new UiQueue;  // leaked: late workers may post during static destruction
    return *instance;
}

constexpr auto kDrainBudget = std::chrono::milliseconds(5);

void Drain();

void ScheduleWake()
{
    UiQueue& q = queue();
    if (q.wakePending.exchange(true))
        return;
    QObject* dispatcher = g_dispatcher.load();
    if (dispatcher == nullptr || !QMetaObject::invokeMethod(dispatcher, &Drain, Qt::QueuedConnection))
        q.wakePending.store(false);
}

void MoveIncoming(UiQueue& q)
{
    std::lock_guard lock(q.mutex);
    if (q.incoming.empty())
        return;
    if (q.ready.empty()) {
        q.ready.swap(q.incoming);
    } else {
        q.ready.insert(q.ready.end(), q.incoming.begin(), q.incoming.end());
        q.incoming.clear();
    }
    q.readySize.store(q.ready.size());
}

void ReleaseHeldPosters(UiQueue& q)
{
    if (q.heldPosters.load() == 0)
        return;
    std::lock_guard lock(q.mutex);
    if (q.incoming.size() + q.readySize.load() < kQueueLowWater)
        q.roomForPosters.notify_all();
}

void DispatchOne(const Posted& message)
{
    if (message.message == WM_TIMER && !TakeTimerTick(message.hwnd, message.wParam))
        return;
    WindowTarget* target = FindWindowTarget(message.hwnd);
    if (target != nullptr)
        target->HandleMessage(message.message, message.wParam, message.lParam);
}

// Takes messages one at a time until the queue is empty, the budget is spent (so paint, input
// and timers get their turn) or a bounded wait suspends dispatching.
void DrainFor(std::size_t maxMessages, bool withBudget)
{
    UiQueue& q = queue();
    MoveIncoming(q);
    if (q.ready.empty())
        return;
    // One wake stays armed while messages are handled, so a nested loop started by a handler
    // goes on dispatching from the same queue.
    ScheduleWake();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t handled = 0; handled < maxMessages && !q.suspended.load(); ++handled) {
        if (q.ready.empty()) {
            MoveIncoming(q);
            if (q.ready.empty())
                break;
        }
        if ((handled & 1023) == 1023) {
            ReleaseHeldPosters(q);
            if (withBudget && std::chrono::steady_clock::now() - start > kDrainBudget)
                break;
        }
        const Posted message = q.ready.front();
        q.ready.pop_front();
        q.readySize.store(q.ready.size());
        DispatchOne(message);
    }
    ReleaseHeldPosters(q);
}

void Drain()
{
    UiQueue& q = queue();
    q.wakePending.store(false);
    if (q.suspended.load())
        return;
    DrainFor(static_cast<std::size_t>(-1), true);
}

}  // namespace

void InitUiThread()
{
    MarkCurrentThreadAsUiThread();
    if (g_dispatcher.load() == nullptr) {
        auto* dispatcher = new QObject(QCoreApplication::instance());
        dispatcher->setObjectName(QStringLiteral("tarvelo-window-message-dispatcher"));
        QObject::connect(dispatcher, &QObject::destroyed, [] { g_dispatcher.store(nullptr); });
        g_dispatcher.store(dispatcher);
    }
    InstallUiBoundedWait();
}

HWND RegisterWindow(WindowTarget* target)
{
    UiQueue& q = queue();
    const HWND hwnd = q.nextHwnd++;
    q.targets[hwnd] = target;
    std::lock_guard lock(q.mutex);
    q.alive.insert(hwnd);
    return hwnd;
}

void UnregisterWindow(HWND hwnd)
{
    UiQueue& q = queue();
    q.targets.erase(hwnd);
    KillWindowTimers(hwnd);
    auto forWindow = [hwnd](const Posted& m) { return m.hwnd == hwnd; };
    std::erase_if(q.ready, forWindow);
    q.readySize.store(q.ready.size());
    std::lock_guard lock(q.mutex);
    q.alive.erase(hwnd);
    std::erase_if(q.incoming, forWindow);
    q.roomForPosters.notify_all();
}

WindowTarget* FindWindowTarget(HWND hwnd)
{
    UiQueue& q = queue();
    auto it = q.targets.find(hwnd);
    return it == q.targets.end() ? nullptr : it->second;
}

bool IsWindowAlive(HWND hwnd)
{
    UiQueue& q = queue();
    std::lock_guard lock(q.mutex);
    return q.alive.count(hwnd) != 0;
}

std::size_t PendingMessageCount()
{
    UiQueue& q = queue();
    std::lock_guard lock(q.mutex);
    return q.incoming.size() + q.readySize.load();
}

void DispatchPendingMessages(std::size_t maxMessages)
{
    if (!queue().suspended.load())
        DrainFor(maxMessages, false);
}

bool InBoundedWait()
{
    return queue().suspended.load();
}

namespace detail {
void SetDispatchSuspended(bool suspended)
{
    UiQueue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        q.suspended.store(suspended);
        q.roomForPosters.notify_all();
    }
    if (!suspended)
        ScheduleWake();
}
}  // namespace detail

}  // namespace platform

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    platform::UiQueue& q = platform::queue();
    {
        std::unique_lock lock(q.mutex);
        if (q.alive.count(hwnd) == 0)
            return FALSE;
        if (!platform::IsUiThread()) {
            auto mustWait = [&] {
                return q.incoming.size() + q.readySize.load() >= platform::kQueueHighWater &&
                       !q.suspended.load() && q.alive.count(hwnd) != 0;
            };
            if (mustWait()) {
                q.heldPosters.fetch_add(1);
                // Waits in slices so that a dispatcher that has gone away cannot hold us forever.
                while (mustWait())
                    q.roomForPosters.wait_for(lock, std::chrono::milliseconds(50));
                q.heldPosters.fetch_sub(1);
                if (q.alive.count(hwnd) == 0)
                    return FALSE;
            }
        }
        q.incoming.push_back(platform::Posted{hwnd, message, wParam, lParam});
    }
    platform::ScheduleWake();
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!platform::IsUiThread())
        return 0;
    platform::WindowTarget* target = platform::FindWindowTarget(hwnd);
    return target ? target->HandleMessage(message, wParam, lParam) : 0;
}
