/*
 * Keeps one message queue per thread id in a registry under a mutex; other threads post into a
 * queue and its owner peeks. An eventfd and the unseen flag let the owner's wait notice messages
 * that came since it last looked. Messages change under the queue's own mutex, while size and
 * unseen are atomic so that the owner can check them without it. A queue must be created before
 * its thread first looks for it.
 */
#include "platform/kernel/thread_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/thread_ids.h"

namespace platform {
namespace {

struct ThreadQueue {
    ThreadQueue() : wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~ThreadQueue()
    {
        if (wake >= 0)
            close(wake);
    }
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // Under mutex: a message arrived that the owner has not looked at; `wake` is readable while
    // it is set.
    void MarkUnseen()
    {
        // Only the first post after a look writes to the eventfd: three posts in a row cost one
        // system call.
        if (!unseen.exchange(true) && wake >= 0)
            eventfd_write(wake, 1);
    }
    // Needs the mutex as well: a post slipping in between the exchange and the read would have its
    // wake-up drained while unseen stays set.
    void MarkSeen()
    {
        eventfd_t drained = 0;
        if (unseen.exchange(false) && wake >= 0)
            eventfd_read(wake, &drained);
    }

    std::mutex mutex;
    std::deque<MSG> messages;
    // Lets the owner skip the lock on an empty queue: it peeks once per loop pass.
    std::atomic<std::size_t> size{0};
    std::atomic<bool> unseen{false};
    const int wake;
    // A count, not a flag, so nested drop scopes go on discarding until the outermost one ends.
    int dropDepth = 0;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

Registry& registry()
{
    static auto* instance = new Registry;  // leaked: late workers may outlive static destruction
    return *instance;
}

// Returns a share of the queue, so a poster can finish with it even if DestroyThreadQueue removes
// it meanwhile. The registry lock is gone before the caller takes the queue's mutex.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId)
{
    std::lock_guard lock(registry().mutex);
    auto it = registry().queues.find(threadId);
    return it == registry().queues.end() ? nullptr : it->second;
}

// The calling thread's own queue, looked up once.
ThreadQueue* OwnQueue()
{
    // The result is kept for the thread's life, null included: a thread that gets here before
    // CreateThreadQueue has run for its id never finds its queue.
    thread_local std::shared_ptr<ThreadQueue> own = FindQueue(GetCurrentThreadId());
    return own.get();
}

// The caller holds the queue's mutex. Marking it seen keeps a later wait from waking for messages
// that are gone.
void ClearLocked(ThreadQueue& queue)
{
    queue.messages.clear();
    queue.size.store(0);
    queue.MarkSeen();
}

}  // namespace

void CreateThreadQueue(DWORD threadId)
{
    std::lock_guard lock(registry().mutex);
    registry().queues[threadId] = std::make_shared<ThreadQueue>();
}

void DestroyThreadQueue(DWORD threadId)
{
    std::lock_guard lock(registry().mutex);
    registry().queues.erase(threadId);
}

// What was waiting is discarded here; what is posted while the scope lasts is dropped by
// PostThreadMessageA, which still reports success.
ThreadMessageDropScope::ThreadMessageDropScope() : m_threadId(GetCurrentThreadId())
{
    if (ThreadQueue* queue = OwnQueue()) {
        std::lock_guard lock(queue->mutex);
        ++queue->dropDepth;
        ClearLocked(*queue);
    }
}

ThreadMessageDropScope::~ThreadMessageDropScope()
{
    if (ThreadQueue* queue = OwnQueue()) {
        std::lock_guard lock(queue->mutex);
        --queue->dropDepth;
        ClearLocked(*queue);
    }
}

bool OwnQueueWaitEntry(WaitEntry* entry)
{
    ThreadQueue* queue = OwnQueue();
    if (queue == nullptr)
        return false;
    entry->fd = queue->wake;
    entry->events = POLLIN;
    // Taken from unseen, not from size: a message peeked at but left in the queue does not end the
    // next wait.
    entry->readyNow = queue->unseen.load();
    return true;
}

void MarkOwnQueueSeen()
{
    if (ThreadQueue* queue = OwnQueue()) {
        if (queue->unseen.load()) {
            std::lock_guard lock(queue->mutex);
            queue->MarkSeen();
        }
    }
}

namespace thread_queue_test {
int WaitingMessages(DWORD threadId)
{
    const std::shared_ptr<ThreadQueue> queue = FindQueue(threadId);
    return queue ? static_cast<int>(queue->size.load()) : 0;
}
}  // namespace thread_queue_test

}  // namespace platform

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Declared before the lock, so the mutex is released before this share goes, which may be the
    // last and destroy the queue.
    std::shared_ptr<platform::ThreadQueue> queue = platform::FindQueue(threadId);
    if (!queue)
        return FALSE;
    std::lock_guard lock(queue->mutex);
    if (queue->dropDepth > 0)
        return TRUE;  // taken by the thread's modal loop and discarded
    if (static_cast<int>(queue->messages.size()) >= platform::kThreadQueueLimit)
        return FALSE;
    MSG msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    queue->messages.push_back(msg);
    // Stored before the wake-up, so an owner woken by it does not read size 0 and skip the
    // message.
    queue->size.store(queue->messages.size());
    queue->MarkUnseen();
    return TRUE;
}

BOOL PeekMessageA(MSG* message, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (message == nullptr || hwnd != 0)
        return FALSE;
    platform::ThreadQueue* queue = platform::OwnQueue();
    if (queue == nullptr || queue->size.load() == 0)
        return FALSE;
    std::lock_guard lock(queue->mutex);
    // Done even if the filter then matches nothing, so messages left behind wake no later wait
    // until another post arrives.
    queue->MarkSeen();
    auto& messages = queue->messages;
    // Both bounds 0 mean no filter; otherwise the range includes both ends. The scan starts at the
    // oldest message, and those it passes over keep their place.
    const bool anyNumber = filterMin == 0 && filterMax == 0;
    for (auto m = messages.begin(); m != messages.end(); ++m) {
        if (anyNumber || (m->message >= filterMin && m->message <= filterMax)) {
            *message = *m;
            if (removeFlags & PM_REMOVE) {
                messages.erase(m);
                queue->size.store(messages.size());
            }
            return TRUE;
        }
    }
    return FALSE;
}
