// The user-interface queue: rings of posted messages, the ready list the user-interface thread
// takes from, the wake protocol and the hold-back of flooding posters.
//
// Posting is made to cost a few stores and one exchange, because a worker posts one message per
// received byte:
// - Every thread but the user-interface thread posts into a ring of its own (one producer, one
//   consumer, a list of fixed-size chunks). A post writes a slot and publishes it with a release
//   store: no lock.
// - The user-interface thread takes what the rings have published into its "ready" list (ranges
//   of ring slots, no copying) and takes one message at a time from it; nested loops (message
//   boxes) take from the same list, so the order holds through them. Its own posts are appended
//   to the ready list after whatever the rings have published by then, so a post that follows a
//   worker's post in time also follows it in the queue.
// - Rings are read newest first and queued oldest first: whatever an older worker posted before a
//   newer one started is visible, and dispatched, before the newer one's messages.
//
// The wake protocol. `engaged` says that the user-interface thread will look at the queue again
// without being told. A post publishes its message and then reads the flag: true costs nothing
// more; a post that reads false exchanges it to true, and the one that wins sends the drain event
// (one per batch of posts, not one per message). Disengage clears the flag and then looks at the
// queue. Each side must order its write before its read, or a post could miss the cleared flag
// while the reader misses the message. The post is the hot side (one per received byte) and
// Disengage the rare one, so the order is bought asymmetrically: the reader issues a process-wide
// barrier (membarrier), which makes every other thread's earlier writes visible, and a post needs
// only to keep the compiler from reordering. Where the kernel refuses membarrier, every post
// exchanges the flag instead of reading it: all writes of the flag are then exchanges, which the
// flag orders among themselves, so either the post's exchange comes second and finds false, or
// the reader's exchange reads the post's true and sees its message. (Measured: an exchange per
// post, a full barrier, costs a flood about a tenth of its throughput; docs/performance.md.)
#include "platform/messages/internal/ui_queue.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/kernel/waitable.h"
#include "platform/messages/internal/window_table.h"
#include "platform/messages/queue_limits.h"

namespace platform::ui_queue {
namespace {

// A chunk stays below the allocator's mmap threshold, so that chunks come from and go back to the
// heap rather than being mapped, faulted in and unmapped over and over.
constexpr std::size_t kChunkSlots = 2048;
constexpr std::size_t kPooledChunks = 16;

struct Chunk {
    Posted items[kChunkSlots];
    std::atomic<Chunk*> next{nullptr};
};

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
// user-interface thread or through the locked list (ring == null).
struct ReadyEntry {
    Ring* ring;
    Posted* begin;
    Posted* end;
    Posted single;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable roomForPosters;
    std::vector<Ring*> rings;                    // guarded by mutex, oldest first
    std::vector<Chunk*> chunkPool;               // guarded by mutex
    std::deque<Posted> lockedIncoming;           // guarded by mutex: posts of threads without a ring
    std::atomic<std::size_t> singlesWaiting{0};  // single entries in the ready list
    std::atomic<int> heldPosters{0};

    // Read by every post: a line of its own.
    alignas(64) std::atomic<bool> engaged{false};
    // Set once, when the queue is made: Disengage's process-wide barrier is available.
    std::atomic<bool> asymmetricBarrier{false};
    std::atomic<QObject*> drainReceiver{nullptr};
    std::atomic<std::size_t> lockedCount{0};
    std::atomic<std::uint64_t> ringsVersion{0};

    // User-interface thread only.
    alignas(64) std::vector<Ring*> ringsSeen;
    std::uint64_t ringsSeenVersion = ~std::uint64_t{0};
    std::deque<ReadyEntry> ready;
    Ring* curRing = nullptr;  // the ring of g_front, the range taken out of `ready`
    bool drainQueued = false;
};

Queue& queue()
{
    static auto* instance = [] {
        auto* q = new Queue;  // leaked: late workers may post during static destruction
        q->asymmetricBarrier.store(
            syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0,
            std::memory_order_relaxed);
        return q;
    }();
    return *instance;
}

// ---- Chunks ----------------------------------------------------------------------------------

Chunk* NewChunk(Queue& q)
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

void GiveBackChunk(Queue& q, Chunk* chunk)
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

// Gives back the chunks whose every slot has been taken and that both the producer and the
// absorbing side have left (the latter still needs a used-up chunk's link to the next one).
void GiveBackConsumedChunks(Queue& q, Ring& ring)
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

// ---- Waking the user-interface thread -----------------------------------------------------------

bool SendDrainEvent(Queue& q)
{
    QObject* receiver = q.drainReceiver.load();
    if (receiver != nullptr)
        QCoreApplication::postEvent(receiver, new QEvent(kDrainEvent));
    return receiver != nullptr;
}

// Any thread, after its message is published. Without a receiver nobody can be woken: the flag
// goes back, so that the first post after set-up wakes the reader.
void Wake(Queue& q)
{
    if (q.asymmetricBarrier.load(std::memory_order_relaxed)) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (q.engaged.load(std::memory_order_relaxed))
            return;
    }
    if (!q.engaged.exchange(true, std::memory_order_acq_rel) && !SendDrainEvent(q))
        q.engaged.exchange(false, std::memory_order_acq_rel);
}

// ---- Posting threads' rings ------------------------------------------------------------------

thread_local Ring* t_ring = nullptr;
thread_local bool t_ringGone = false;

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

Ring* CreateRing(Queue& q)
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
std::size_t WaitingLocked(Queue& q)
{
    std::size_t waiting = q.lockedIncoming.size() + q.singlesWaiting.load(std::memory_order_relaxed);
    for (const Ring* ring : q.rings)
        waiting += ring->published.load(std::memory_order_acquire) - ring->consumed.load(std::memory_order_acquire);
    return waiting;
}

// Holds a poster back while the queue floods; false if the window went away meanwhile.
bool WaitForRoom(Queue& q, Ring& ring, HWND hwnd)
{
    std::unique_lock lock(q.mutex);
    auto mustWait = [&] {
        return WaitingLocked(q) >= kQueueLowWater && !g_suspended.load() && window_table::IsAlive(hwnd);
    };
    if (WaitingLocked(q) >= kQueueHighWater && mustWait()) {
        q.heldPosters.fetch_add(1);
        // Waits in slices so that a dispatcher that has gone away cannot hold us forever.
        while (mustWait())
            q.roomForPosters.wait_for(lock, std::chrono::milliseconds(50));
        q.heldPosters.fetch_sub(1);
    }
    ring.consumedSeen = ring.consumed.load(std::memory_order_relaxed);
    return window_table::IsAlive(hwnd);
}

bool PostToRing(Queue& q, Ring& ring, const Posted& message)
{
    if (!window_table::IsAliveForPoster(message.hwnd))
        return false;
    const std::uint64_t index = ring.written;
    if (index - ring.consumedSeen >= kQueueHighWater) [[unlikely]] {
        ring.consumedSeen = ring.consumed.load(std::memory_order_relaxed);
        if (index - ring.consumedSeen >= kQueueHighWater && !WaitForRoom(q, ring, message.hwnd))
            return false;
    }
    const std::size_t slot = static_cast<std::size_t>(index % kChunkSlots);
    if (slot == 0 && index != 0) {
        Chunk* next = NewChunk(q);
        ring.writeChunk->next.store(next, std::memory_order_release);
        ring.writeChunk = next;
    }
    if (slot + kPrefetchSlots < kChunkSlots)
        __builtin_prefetch(&ring.writeChunk->items[slot + kPrefetchSlots], 1);
    ring.writeChunk->items[slot] = message;
    ring.written = index + 1;
    ring.published.store(index + 1, std::memory_order_release);
    Wake(q);
    return true;
}

// A post of a thread whose ring is gone (it is ending): through the locked list.
bool PostLocked(Queue& q, const Posted& message)
{
    {
        std::lock_guard lock(q.mutex);
        if (!window_table::IsAlive(message.hwnd))
            return false;
        q.lockedIncoming.push_back(message);
        q.lockedCount.store(q.lockedIncoming.size(), std::memory_order_release);
    }
    Wake(q);
    return true;
}

// ---- The user-interface side -----------------------------------------------------------------

void RefreshRingList(Queue& q)
{
    if (q.ringsVersion.load(std::memory_order_acquire) == q.ringsSeenVersion)
        return;
    std::lock_guard lock(q.mutex);
    q.ringsSeen = q.rings;
    q.ringsSeenVersion = q.ringsVersion.load(std::memory_order_relaxed);
}

// Frees the rings of ended threads that hold nothing any more. Only while no range of theirs is
// in the ready list (it is empty when this runs).
void ForgetFinishedRings(Queue& q)
{
    auto finished = [](const Ring* ring) {
        return ring->closed.load(std::memory_order_acquire) &&
               ring->consumedCount == ring->published.load(std::memory_order_acquire);
    };
    if (std::none_of(q.ringsSeen.begin(), q.ringsSeen.end(), finished))
        return;
    std::vector<Ring*> gone;
    {
        std::lock_guard lock(q.mutex);
        std::erase_if(q.rings, [&](Ring* ring) {
            const bool done = finished(ring);
            if (done)
                gone.push_back(ring);
            return done;
        });
        q.ringsVersion.fetch_add(1, std::memory_order_release);
    }
    for (Ring* ring : gone) {
        for (Chunk* chunk = ring->oldestChunk; chunk != nullptr;) {
            Chunk* next = chunk->next.load(std::memory_order_acquire);
            GiveBackChunk(q, chunk);
            chunk = next;
        }
        if (q.curRing == ring) {
            q.curRing = nullptr;
            g_front = FrontRange{};
        }
        delete ring;
    }
    RefreshRingList(q);
}

// Takes what the rings (and the locked list) have published into the ready list. True if
// anything was taken.
bool Absorb(Queue& q)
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

// The user-interface thread's own post: after everything the rings have published so far.
bool PostFromUiThread(Queue& q, const Posted& message)
{
    if (!window_table::IsAlive(message.hwnd))
        return false;
    Absorb(q);
    q.ready.push_back(ReadyEntry{nullptr, nullptr, nullptr, message});
    q.singlesWaiting.fetch_add(1, std::memory_order_relaxed);
    Engage();
    return true;
}

}  // namespace

FrontRange g_front;
std::atomic<bool> g_suspended{false};

bool Post(const Posted& message)
{
    Queue& q = queue();
    if (IsUiThread())
        return PostFromUiThread(q, message);
    Ring* ring = t_ring;
    if (ring == nullptr) [[unlikely]] {
        if (t_ringGone)
            return PostLocked(q, message);
        ring = CreateRing(q);
    }
    return PostToRing(q, *ring, message);
}

void SetDrainReceiver(QObject* receiver)
{
    queue().drainReceiver.store(receiver);
}

void Engage()
{
    Queue& q = queue();
    if (q.drainReceiver.load() == nullptr)
        return;
    q.engaged.exchange(true, std::memory_order_acq_rel);
    if (!q.drainQueued)
        q.drainQueued = SendDrainEvent(q);
}

void DrainEventTaken()
{
    queue().drainQueued = false;
}

bool Disengage()
{
    Queue& q = queue();
    q.engaged.exchange(false, std::memory_order_acq_rel);
    if (q.asymmetricBarrier.load(std::memory_order_relaxed))
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    if (!AnythingWaiting())
        return false;
    Engage();
    return true;
}

// The current range is used up: give back its chunks and move to the next ready entry.
bool TakeNextSlow(Posted* out)
{
    Queue& q = queue();
    if (q.curRing != nullptr) {
        GiveBackConsumedChunks(q, *q.curRing);
        q.curRing = nullptr;
    }
    g_front = FrontRange{};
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
    Ring& ring = *front.ring;
    q.curRing = &ring;
    g_front = FrontRange{front.begin, front.end, &ring.consumed, &ring.consumedCount};
    q.ready.pop_front();
    *out = *g_front.cur++;
    ring.consumed.store(++ring.consumedCount, std::memory_order_relaxed);
    return true;
}

bool AnythingWaiting()
{
    Queue& q = queue();
    if (g_front.cur != g_front.end || !q.ready.empty() || q.lockedCount.load(std::memory_order_acquire) != 0)
        return true;
    RefreshRingList(q);
    for (const Ring* ring : q.ringsSeen) {
        if (ring->absorbed != ring->published.load(std::memory_order_acquire))
            return true;
    }
    return false;
}

// Rare (a window goes away): the waiting messages are copied into single entries, the ranges
// counted as taken.
void DropWindow(HWND hwnd)
{
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        q.roomForPosters.notify_all();
    }
    Absorb(q);
    auto forWindow = [hwnd](const Posted& m) { return m.hwnd == hwnd; };
    bool any = std::any_of(g_front.cur, g_front.end, forWindow);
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
    if (g_front.cur != g_front.end)
        consumeRange(q.curRing, g_front.cur, g_front.end);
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
    g_front = FrontRange{};
    q.curRing = nullptr;
    q.ready.swap(kept);
    q.singlesWaiting.store(singles, std::memory_order_relaxed);
}

void ReleaseHeldPosters()
{
    Queue& q = queue();
    if (q.heldPosters.load() == 0)
        return;
    std::lock_guard lock(q.mutex);
    if (WaitingLocked(q) < kQueueLowWater)
        q.roomForPosters.notify_all();
}

std::size_t WaitingCount()
{
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    return WaitingLocked(q);
}

void SetSuspended(bool suspended)
{
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        g_suspended.store(suspended);
        q.roomForPosters.notify_all();
    }
    if (!suspended)
        Engage();
}


}  // namespace platform::ui_queue
