// The user-interface message queue: the window registry, posting from any thread, sending, and
// dispatching on the user-interface thread, with posters held back while the queue floods.
//
// Posting is made to cost a few stores, because a worker posts one message per received byte:
// - Every thread but the user-interface thread posts into a ring of its own (one producer, one
//   consumer, a list of fixed-size chunks). A post writes a slot and publishes it with a release
//   store: no lock and no atomic read-modify-write. The user-interface thread is woken only when
//   it is not already due to drain (one queued call per batch).
// - The user-interface thread takes what the rings have published into its "ready" list (ranges
//   of ring slots, no copying) and dispatches one message at a time from it; nested loops (message
//   boxes) take from the same list, so the order holds through them. Its own posts are appended
//   to the ready list after whatever the rings have published by then, so a post that follows a
//   worker's post in time also follows it in the queue.
// - Rings are read newest first and queued oldest first: whatever an older worker posted before a
//   newer one started is visible, and dispatched, before the newer one's messages.
// - A wake can be missed when a poster sees "drain due" just as the user-interface thread finds
//   the rings empty (store-to-load ordering is not paid for per post). So whenever a drain finds
//   nothing left, one late look follows a couple of milliseconds later.
#include "platform/messages/window_messages.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/messages/ui_bounded_wait.h"
#include "platform/messages/ui_timers.h"
#include "platform/kernel/waitable.h"

namespace platform {
namespace {

// 24 bytes: a flood holds up to kQueueHighWater of them. Window handles are numbered from 0x10000
// up and never reach 2^32; a larger one is no window and is refused before it gets here.
struct Posted {
    std::uint32_t hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A chunk stays below the allocator's mmap threshold, so that chunks come from and go back to the
// heap rather than being mapped, faulted in and unmapped over and over.
constexpr std::size_t kChunkSlots = 2048;
constexpr std::size_t kPooledChunks = 16;
constexpr auto kDrainBudget = std::chrono::milliseconds(5);
constexpr int kPollMs = 1;
constexpr int kLateLookMs = 2;

struct Chunk {
    Posted items[kChunkSlots];
    std::atomic<Chunk*> next{nullptr};
};

// A worker writes a ring's slots right after the user-interface thread read the same memory (chunks
// are reused) and that thread reads them right after the worker wrote them: each line crosses
// between the cores. Asking for the lines a few slots ahead keeps either side from stalling on
// every line it reaches (a store waits in the store buffer, a load for the other core's copy).
constexpr std::size_t kPrefetchSlots = 16;

inline void PrefetchForWrite(const void* address)
{
#if defined(__x86_64__)
    // Executes as a no-op on the few x86-64 processors without it.
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address, 1);
#endif
}

// One posting thread's messages. The producer fields and the consumer fields sit on separate
// cache lines: each side writes only its own.
struct Ring {
    // Producer (the posting thread).
    alignas(64) std::atomic<std::uint64_t> published{0};
    std::uint64_t written = 0;
    Chunk* writeChunk = nullptr;
    std::uint64_t consumedSeen = 0;  // a recent value of `consumed`, for the flood test
    // Consumer (the user-interface thread).
    alignas(64) std::atomic<std::uint64_t> consumed{0};  // dispatched or dropped
    std::atomic<bool> closed{false};                       // the posting thread has ended
    std::uint64_t consumedCount = 0;
    std::uint64_t absorbed = 0;      // taken into the ready list
    Chunk* absorbChunk = nullptr;    // holds slot `absorbed`, or ends just before it
    std::size_t absorbOffset = 0;
    Chunk* oldestChunk = nullptr;    // the first chunk not yet given back
    std::uint64_t oldestFirst = 0;   // number of its first slot
};

// An entry of the ready list: a range of a ring's slots, or one message posted on the
// user-interface thread (ring == null).
struct ReadyEntry {
    Ring* ring;
    Posted* begin;
    Posted* end;
    Posted single;
};

struct UiQueue {
    std::mutex mutex;
    std::condition_variable roomForPosters;
    std::unordered_set<HWND> alive;              // guarded by mutex
    std::vector<Ring*> rings;                    // guarded by mutex, oldest first
    std::vector<Chunk*> chunkPool;               // guarded by mutex
    std::deque<Posted> lockedIncoming;           // guarded by mutex: posts of threads without a ring
    std::atomic<std::size_t> singlesWaiting{0};  // user-interface posts in the ready list
    std::atomic<int> heldPosters{0};

    // Read by every post: a line of their own, which the user-interface thread seldom writes.
    // `engaged`: the user-interface thread will look at the queue again without being told (a
    // drain call is queued, or it polls while messages keep coming).
    alignas(64) std::atomic<bool> engaged{false};
    std::atomic<bool> suspended{false};
    std::atomic<std::size_t> lockedCount{0};
    std::atomic<std::uint64_t> ringsVersion{0};
    std::atomic<std::uint64_t> deadEpoch{0};  // bumped by every unregistration

    // User-interface thread only.
    alignas(64) std::vector<Ring*> ringsSeen;
    std::uint64_t ringsSeenVersion = ~std::uint64_t{0};
    std::deque<ReadyEntry> ready;
    Posted* cur = nullptr;  // the front range, taken out of `ready`
    Posted* end = nullptr;
    Ring* curRing = nullptr;
    std::unordered_map<HWND, WindowTarget*> targets;
    HWND lastHwnd = 0;
    WindowTarget* lastTarget = nullptr;
    HWND nextHwnd = 0x10000;
    bool drainQueued = false;
};

// Read by posting threads, set and cleared on the user-interface thread.
std::atomic<QObject*> g_dispatcher{nullptr};
// User-interface thread only: the poll while messages keep coming, and the late look after it.
QTimer* g_poll = nullptr;
QTimer* g_lateLook = nullptr;

UiQueue& queue()
{
    static auto* instance = new UiQueue;  // leaked: late workers may post during static destruction
    return *instance;
}

// ---- Chunks ----------------------------------------------------------------------------------

Chunk* NewChunk(UiQueue& q)
{
    {
        std::lock_guard lock(q.mutex);
        if (!q.chunkPool.empty()) {
            Chunk* chunk = q.chunkPool.back();
            q.chunkPool.pop_back();
            chunk->next.store(nullptr, std::memory_order_relaxed);
            return chunk;
        }
    }
    return new Chunk;
}

void GiveBackChunk(UiQueue& q, Chunk* chunk)
{
    {
        std::lock_guard lock(q.mutex);
        if (q.chunkPool.size() < kPooledChunks) {
            q.chunkPool.push_back(chunk);
            return;
        }
    }
    delete chunk;
}

// Gives back the chunks whose every slot has been dispatched and that both the producer and the
// absorbing side have left (the latter still needs a used-up chunk's link to the next one).
void GiveBackConsumedChunks(UiQueue& q, Ring& ring)
{
    while (ring.consumedCount >= ring.oldestFirst + kChunkSlots && ring.oldestChunk != ring.absorbChunk) {
        Chunk* next = ring.oldestChunk->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return;  // still the producer's chunk
        GiveBackChunk(q, ring.oldestChunk);
        ring.oldestChunk = next;
        ring.oldestFirst += kChunkSlots;
    }
}

// ---- Posting threads' rings ------------------------------------------------------------------

thread_local Ring* t_ring = nullptr;
thread_local bool t_ringGone = false;
thread_local HWND t_aliveHwnd = 0;
thread_local std::uint64_t t_aliveEpoch = 0;

// Closes the thread's ring when the thread ends; the user-interface thread frees it once drained.
struct RingCloser {
    Ring* ring = nullptr;
    RingCloser() = default;
    RingCloser(const RingCloser&) = delete;
    RingCloser& operator=(const RingCloser&) = delete;
    ~RingCloser()
    {
        t_ring = nullptr;
        t_ringGone = true;
        if (ring != nullptr)
            ring->closed.store(true, std::memory_order_release);
    }
};

Ring* CreateRing(UiQueue& q)
{
    auto* ring = new Ring;
    Chunk* first = NewChunk(q);
    ring->writeChunk = first;
    ring->absorbChunk = first;
    ring->oldestChunk = first;
    {
        std::lock_guard lock(q.mutex);
        q.rings.push_back(ring);
        q.ringsVersion.fetch_add(1, std::memory_order_release);
    }
    static thread_local RingCloser closer;
    closer.ring = ring;
    t_ring = ring;
    return ring;
}

// Messages waiting in the whole queue. Under the mutex (for the ring list).
std::size_t WaitingLocked(UiQueue& q)
{
    std::size_t waiting = q.lockedIncoming.size() + q.singlesWaiting.load(std::memory_order_relaxed);
    for (const Ring* ring : q.rings)
        waiting += ring->published.load(std::memory_order_acquire) - ring->consumed.load(std::memory_order_acquire);
    return waiting;
}

// ---- The user-interface side -----------------------------------------------------------------

void Drain();

// Drains when its event arrives. A posted event that carries nothing, rather than a queued
// functor: all that crosses threads is then the queue's own synchronised state, and no object
// built by a worker is read or freed by the user-interface thread behind Qt's locks.
constexpr QEvent::Type kDrainEvent = QEvent::User;

class DrainDispatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    void customEvent(QEvent*) override { Drain(); }
};

// Any thread: makes sure that the user-interface thread will drain.
void Wake()
{
    UiQueue& q = queue();
    if (q.engaged.exchange(true))
        return;
    QObject* dispatcher = g_dispatcher.load();
    if (dispatcher == nullptr)
        q.engaged.store(false);
    else
        QCoreApplication::postEvent(dispatcher, new QEvent(kDrainEvent));
}

// User-interface thread: one drain call queued at a time.
void QueueDrain()
{
    UiQueue& q = queue();
    q.engaged.store(true);
    if (q.drainQueued)
        return;
    if (QObject* dispatcher = g_dispatcher.load()) {
        QCoreApplication::postEvent(dispatcher, new QEvent(kDrainEvent));
        q.drainQueued = true;
    }
}

void RefreshRingList(UiQueue& q)
{
    if (q.ringsVersion.load(std::memory_order_acquire) == q.ringsSeenVersion)
        return;
    std::lock_guard lock(q.mutex);
    q.ringsSeen = q.rings;
    q.ringsSeenVersion = q.ringsVersion.load(std::memory_order_relaxed);
}

// Frees the rings of ended threads that hold nothing any more. Only while no range of theirs is
// in the ready list (it is empty when this runs).
void ForgetFinishedRings(UiQueue& q)
{
    bool any = false;
    for (const Ring* ring : q.ringsSeen) {
        if (ring->closed.load(std::memory_order_acquire) &&
            ring->consumedCount == ring->published.load(std::memory_order_acquire))
            any = true;
    }
    if (!any)
        return;
    std::vector<Ring*> finished;
    {
        std::lock_guard lock(q.mutex);
        std::erase_if(q.rings, [&](Ring* ring) {
            const bool done = ring->closed.load(std::memory_order_acquire) &&
                              ring->consumedCount == ring->published.load(std::memory_order_acquire);
            if (done)
                finished.push_back(ring);
            return done;
        });
        q.ringsVersion.fetch_add(1, std::memory_order_release);
    }
    for (Ring* ring : finished) {
        for (Chunk* chunk = ring->oldestChunk; chunk != nullptr;) {
            Chunk* next = chunk->next.load(std::memory_order_acquire);
            GiveBackChunk(q, chunk);
            chunk = next;
        }
        if (q.curRing == ring)
            q.curRing = nullptr;
        delete ring;
    }
    RefreshRingList(q);
}

// Takes what the rings (and the locked fallback) have published into the ready list. True if
// anything was taken.
bool Absorb(UiQueue& q)
{
    RefreshRingList(q);
    const std::size_t count = q.ringsSeen.size();
    // Newest first: whatever an older ring published before a newer one's message is visible
    // once that message is.
    std::uint64_t published[8];
    std::vector<std::uint64_t> more;
    std::uint64_t* seen = published;
    if (count > std::size(published)) {
        more.resize(count);
        seen = more.data();
    }
    for (std::size_t i = count; i-- > 0;)
        seen[i] = q.ringsSeen[i]->published.load(std::memory_order_acquire);

    bool took = false;
    for (std::size_t i = 0; i < count; ++i) {
        Ring& ring = *q.ringsSeen[i];
        while (ring.absorbed < seen[i]) {
            if (ring.absorbOffset == kChunkSlots) {
                ring.absorbChunk = ring.absorbChunk->next.load(std::memory_order_acquire);
                ring.absorbOffset = 0;
            }
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(seen[i] - ring.absorbed, kChunkSlots - ring.absorbOffset));
            Posted* first = ring.absorbChunk->items + ring.absorbOffset;
            q.ready.push_back(ReadyEntry{&ring, first, first + take, {}});
            ring.absorbOffset += take;
            ring.absorbed += take;
            took = true;
        }
    }
    if (q.lockedCount.load(std::memory_order_acquire) != 0) {
        std::lock_guard lock(q.mutex);
        for (const Posted& m : q.lockedIncoming)
            q.ready.push_back(ReadyEntry{nullptr, nullptr, nullptr, m});
        q.singlesWaiting.fetch_add(q.lockedIncoming.size(), std::memory_order_relaxed);
        took = took || !q.lockedIncoming.empty();
        q.lockedIncoming.clear();
        q.lockedCount.store(0, std::memory_order_relaxed);
    }
    return took;
}

// The current range is used up: give back its chunks and move to the next ready entry.
bool TakeNextSlow(UiQueue& q, Posted* out)
{
    if (q.curRing != nullptr) {
        GiveBackConsumedChunks(q, *q.curRing);
        q.curRing = nullptr;
    }
    q.cur = q.end = nullptr;
    if (q.ready.empty()) {
        ForgetFinishedRings(q);
        if (!Absorb(q))
            return false;
    }
    ReadyEntry& front = q.ready.front();
    if (front.ring == nullptr) {
        *out = front.single;
        q.ready.pop_front();
        q.singlesWaiting.store(q.singlesWaiting.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        return true;
    }
    q.curRing = front.ring;
    q.cur = front.begin;
    q.end = front.end;
    q.ready.pop_front();
    Ring& ring = *q.curRing;
    *out = *q.cur++;
    ring.consumed.store(++ring.consumedCount, std::memory_order_relaxed);
    return true;
}

// The next message in posting order, or false when none is waiting.
inline bool TakeNext(UiQueue& q, Posted* out)
{
    if (q.cur != q.end) [[likely]] {
        // By address, not by pointer arithmetic: the slot may lie past the range (a prefetch never
        // faults), and a pointer may not.
        __builtin_prefetch(
            reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(q.cur) + kPrefetchSlots * sizeof(Posted)));
        *out = *q.cur++;
        Ring& ring = *q.curRing;
        ring.consumed.store(++ring.consumedCount, std::memory_order_relaxed);
        return true;
    }
    return TakeNextSlow(q, out);
}

bool AnythingWaiting(UiQueue& q)
{
    if (q.cur != q.end || !q.ready.empty() || q.lockedCount.load(std::memory_order_acquire) != 0)
        return true;
    RefreshRingList(q);
    for (const Ring* ring : q.ringsSeen) {
        if (ring->absorbed != ring->published.load(std::memory_order_acquire))
            return true;
    }
    return false;
}

void ReleaseHeldPosters(UiQueue& q)
{
    if (q.heldPosters.load() == 0)
        return;
    std::lock_guard lock(q.mutex);
    if (WaitingLocked(q) < kQueueLowWater)
        q.roomForPosters.notify_all();
}

void DispatchOne(UiQueue& q, const Posted& message)
{
    if (message.message == WM_TIMER && !TakeTimerTick(message.hwnd, message.wParam))
        return;
    WindowTarget* target = nullptr;
    if (message.hwnd == q.lastHwnd) {
        target = q.lastTarget;
    } else {
        target = FindWindowTarget(message.hwnd);
        q.lastHwnd = message.hwnd;
        q.lastTarget = target;
    }
    if (target != nullptr)
        target->HandleMessage(message.message, message.wParam, message.lParam);
}

// Takes messages one at a time until the queue is empty, the budget is spent (so paint, input
// and timers get their turn) or a bounded wait suspends dispatching.
void DrainFor(std::size_t maxMessages, bool withBudget)
{
    UiQueue& q = queue();
    if (!AnythingWaiting(q))
        return;
    // One drain call stays queued while messages are handled, so a nested loop started by a
    // handler goes on dispatching from the same queue.
    QueueDrain();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t handled = 0; handled < maxMessages && !q.suspended.load(std::memory_order_relaxed); ++handled) {
        if ((handled & 1023) == 1023) {
            ReleaseHeldPosters(q);
            if (withBudget && std::chrono::steady_clock::now() - start > kDrainBudget)
                break;
        }
        Posted message;
        if (!TakeNext(q, &message))
            break;
        DispatchOne(q, message);
    }
    ReleaseHeldPosters(q);
}

void StartTimer(QTimer* timer)
{
    if (timer != nullptr && !timer->isActive())
        timer->start();
}

// While messages keep coming the user-interface thread polls for them (one timer tick per
// millisecond) instead of being woken for each: a poster that finds it engaged does nothing.
void Drain()
{
    UiQueue& q = queue();
    q.drainQueued = false;
    if (q.suspended.load())
        return;  // the end of the bounded wait queues a drain
    if (AnythingWaiting(q))
        DrainFor(static_cast<std::size_t>(-1), true);
    else
        StartTimer(g_poll);
}

void Poll()
{
    UiQueue& q = queue();
    if (q.suspended.load())
        return;
    if (AnythingWaiting(q)) {
        DrainFor(static_cast<std::size_t>(-1), true);
        return;
    }
    // Nothing came for a while: from now on posters wake us.
    q.engaged.store(false);
    if (AnythingWaiting(q))
        QueueDrain();
    else
        StartTimer(g_lateLook);  // a poster may have seen `engaged` just before it was cleared
}

void LookLate()
{
    UiQueue& q = queue();
    if (!q.suspended.load() && AnythingWaiting(q))
        Wake();
}

// Drops every waiting message for `hwnd`. Rare (a window goes away): the waiting messages are
// copied into single entries, the ranges counted as dispatched.
void DropWaitingFor(UiQueue& q, HWND hwnd)
{
    Absorb(q);
    auto forWindow = [hwnd](const Posted& m) { return m.hwnd == hwnd; };
    bool any = std::any_of(q.cur, q.end, forWindow);
    for (auto e = q.ready.begin(); e != q.ready.end() && !any; ++e)
        any = e->ring == nullptr ? forWindow(e->single) : std::any_of(e->begin, e->end, forWindow);
    if (!any)
        return;
    std::deque<ReadyEntry> kept;
    std::size_t singles = 0;
    auto keep = [&](const Posted& m) {
        if (m.hwnd == hwnd)
            return;
        kept.push_back(ReadyEntry{nullptr, nullptr, nullptr, m});
        ++singles;
    };
    auto consumeRange = [&](Ring* ring, Posted* first, Posted* last) {
        for (Posted* m = first; m != last; ++m)
            keep(*m);
        ring->consumedCount += static_cast<std::uint64_t>(last - first);
        ring->consumed.store(ring->consumedCount, std::memory_order_relaxed);
    };
    if (q.cur != q.end)
        consumeRange(q.curRing, q.cur, q.end);
    for (const ReadyEntry& e : q.ready) {
        if (e.ring == nullptr)
            keep(e.single);
        else
            consumeRange(e.ring, e.begin, e.end);
    }
    if (q.curRing != nullptr)
        GiveBackConsumedChunks(q, *q.curRing);
    for (Ring* ring : q.ringsSeen)
        GiveBackConsumedChunks(q, *ring);
    q.cur = q.end = nullptr;
    q.curRing = nullptr;
    q.ready.swap(kept);
    q.singlesWaiting.store(singles, std::memory_order_relaxed);
}

}  // namespace

void InitUiThread()
{
    MarkCurrentThreadAsUiThread();
    if (g_dispatcher.load() == nullptr) {
        auto* dispatcher = new DrainDispatcher(QCoreApplication::instance());
        dispatcher->setObjectName(QStringLiteral("tarvelo-window-message-dispatcher"));
        auto makeTimer = [dispatcher](int ms, void (*call)()) {
            auto* timer = new QTimer(dispatcher);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(ms);
            QObject::connect(timer, &QTimer::timeout, dispatcher, call);
            return timer;
        };
        g_poll = makeTimer(kPollMs, &Poll);
        g_lateLook = makeTimer(kLateLookMs, &LookLate);
        QObject::connect(dispatcher, &QObject::destroyed, [] {
            g_dispatcher.store(nullptr);
            g_poll = nullptr;
            g_lateLook = nullptr;
        });
        g_dispatcher.store(dispatcher);
    }
    InstallUiBoundedWait();
}

HWND RegisterWindow(WindowTarget* target)
{
    UiQueue& q = queue();
    const HWND hwnd = q.nextHwnd++;
    q.targets[hwnd] = target;
    q.lastHwnd = 0;
    q.lastTarget = nullptr;
    std::lock_guard lock(q.mutex);
    q.alive.insert(hwnd);
    return hwnd;
}

void UnregisterWindow(HWND hwnd)
{
    UiQueue& q = queue();
    q.targets.erase(hwnd);
    q.lastHwnd = 0;
    q.lastTarget = nullptr;
    KillWindowTimers(hwnd);
    {
        std::lock_guard lock(q.mutex);
        q.alive.erase(hwnd);
        q.deadEpoch.fetch_add(1, std::memory_order_release);
        q.roomForPosters.notify_all();
    }
    // A post that passed its check just before this lands after it and is dropped at dispatch.
    DropWaitingFor(q, hwnd);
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
    return WaitingLocked(q);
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
        QueueDrain();
}
}  // namespace detail

}  // namespace platform

namespace {

using platform::Posted;
using platform::Ring;
using platform::UiQueue;

// The user-interface thread's own post: after everything the rings have published so far.
BOOL PostFromUiThread(UiQueue& q, const Posted& message)
{
    {
        std::lock_guard lock(q.mutex);
        if (q.alive.count(message.hwnd) == 0)
            return FALSE;
    }
    platform::Absorb(q);
    q.ready.push_back(platform::ReadyEntry{nullptr, nullptr, nullptr, message});
    q.singlesWaiting.fetch_add(1, std::memory_order_relaxed);
    platform::QueueDrain();
    return TRUE;
}

// A post of a thread whose ring is gone (it is ending): through the locked list.
BOOL PostLocked(UiQueue& q, const Posted& message)
{
    {
        std::lock_guard lock(q.mutex);
        if (q.alive.count(message.hwnd) == 0)
            return FALSE;
        q.lockedIncoming.push_back(message);
        q.lockedCount.store(q.lockedIncoming.size(), std::memory_order_release);
    }
    platform::Wake();
    return TRUE;
}

// The window was seen alive by this thread and nothing has been unregistered since.
bool CheckAlive(UiQueue& q, HWND hwnd)
{
    const std::uint64_t epoch = q.deadEpoch.load(std::memory_order_acquire);
    if (hwnd == platform::t_aliveHwnd && epoch == platform::t_aliveEpoch)
        return true;
    std::lock_guard lock(q.mutex);
    if (q.alive.count(hwnd) == 0)
        return false;
    platform::t_aliveHwnd = hwnd;
    platform::t_aliveEpoch = q.deadEpoch.load(std::memory_order_relaxed);
    return true;
}

// Holds a poster back while the queue floods; false if the window went away meanwhile.
bool WaitForRoom(UiQueue& q, Ring& ring, HWND hwnd)
{
    std::unique_lock lock(q.mutex);
    auto mustWait = [&] {
        return platform::WaitingLocked(q) >= platform::kQueueLowWater && !q.suspended.load() &&
               q.alive.count(hwnd) != 0;
    };
    if (platform::WaitingLocked(q) >= platform::kQueueHighWater && mustWait()) {
        q.heldPosters.fetch_add(1);
        // Waits in slices so that a dispatcher that has gone away cannot hold us forever.
        while (mustWait())
            q.roomForPosters.wait_for(lock, std::chrono::milliseconds(50));
        q.heldPosters.fetch_sub(1);
    }
    ring.consumedSeen = ring.consumed.load(std::memory_order_relaxed);
    return q.alive.count(hwnd) != 0;
}

}  // namespace

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd > 0xFFFFFFFFu)
        return FALSE;
    UiQueue& q = platform::queue();
    const Posted posted{static_cast<std::uint32_t>(hwnd), message, wParam, lParam};
    if (platform::IsUiThread())
        return PostFromUiThread(q, posted);
    Ring* ring = platform::t_ring;
    if (ring == nullptr) [[unlikely]] {
        if (platform::t_ringGone)
            return PostLocked(q, posted);
        ring = platform::CreateRing(q);
    }
    if (!CheckAlive(q, hwnd))
        return FALSE;
    const std::uint64_t index = ring->written;
    if (index - ring->consumedSeen >= platform::kQueueHighWater) [[unlikely]] {
        ring->consumedSeen = ring->consumed.load(std::memory_order_relaxed);
        if (index - ring->consumedSeen >= platform::kQueueHighWater && !WaitForRoom(q, *ring, hwnd))
            return FALSE;
    }
    const std::size_t slot = static_cast<std::size_t>(index % platform::kChunkSlots);
    if (slot == 0 && index != 0) {
        platform::Chunk* next = platform::NewChunk(q);
        ring->writeChunk->next.store(next, std::memory_order_release);
        ring->writeChunk = next;
    }
    if (slot + platform::kPrefetchSlots < platform::kChunkSlots)
        platform::PrefetchForWrite(&ring->writeChunk->items[slot + platform::kPrefetchSlots]);
    ring->writeChunk->items[slot] = posted;
    ring->written = index + 1;
    ring->published.store(index + 1, std::memory_order_release);
    if (!q.engaged.load(std::memory_order_relaxed))
        platform::Wake();
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!platform::IsUiThread())
        return 0;
    platform::WindowTarget* target = platform::FindWindowTarget(hwnd);
    return target ? target->HandleMessage(message, wParam, lParam) : 0;
}
