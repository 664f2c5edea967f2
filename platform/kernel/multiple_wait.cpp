/*
 * Waits in a loop around poll() until a handle or the calling thread's queue is ready. Each pass
 * asks the handles afresh for their wait entries: one that is ready can end the wait at once, the
 * others go into a pollfd array, with a second array leading from each slot back to its item.
 * ConsumeReady has the last word on a polled handle, and when it refuses, the loop goes round
 * again under the same deadline.
 */
#include "platform/kernel/multiple_wait.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "platform/kernel/thread_queue.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// More than the worker ever waits on (stop, device, its other source, the queue).
constexpr std::size_t kMostItems = 8;

// Rounds up: with 0.3 ms left the result is 1, where rounding down to 0 would end the wait early.
// A deadline already past gives 0, and the upper clamp keeps the value within poll()'s int.
int PollTimeout(bool forever, Clock::time_point deadline)
{
    if (forever)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
}

} // namespace

// A negative descriptor makes the whole wait fail at once, unlike an entry with fd -1 and a true
// result, which is just never ready.
bool DescriptorHandle::GetWaitEntry(Readiness readiness, WaitEntry* entry)
{
    entry->fd = m_fd;
    entry->events = readiness == Readiness::Input ? POLLIN : POLLOUT;
    entry->readyNow = false;
    return m_fd >= 0;
}

DWORD WaitForAny(std::span<const WaitItem> items, DWORD milliseconds, bool threadQueue)
{
    if (items.size() > kMostItems)
        return WAIT_FAILED;
    // The queue counts as the item after the last one: with three handles its index is 3.
    const DWORD queueIndex = static_cast<DWORD>(items.size());
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    std::array<pollfd, kMostItems + 1> polled{};
    std::array<DWORD, kMostItems + 1> polledIndex{};
    for (;;) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const WaitItem& item = items[i];
            if (item.handle == nullptr || item.handle == INVALID_HANDLE_VALUE)
                return WAIT_FAILED;
            WaitEntry entry;
            if (!item.handle->GetWaitEntry(item.readiness, &entry))
                return WAIT_FAILED;
            if (entry.readyNow) {
                if (item.handle->ConsumeReady(item.readiness, 0))
                    return static_cast<DWORD>(i);
                continue;
            }
            // An entry without a descriptor gets no slot, so slot and item numbers can differ;
            // polledIndex keeps the match.
            if (entry.fd >= 0) {
                polled[count] = pollfd{entry.fd, entry.events, 0};
                polledIndex[count++] = static_cast<DWORD>(i);
            }
        }
        // Looked at after the handles, so a handle that is ready wins over a waiting message. A
        // thread without a queue waits on its handles alone.
        if (threadQueue) {
            WaitEntry entry;
            if (OwnQueueWaitEntry(&entry)) {
                if (entry.readyNow) {
                    MarkOwnQueueSeen();
                    return queueIndex;
                }
                polled[count] = pollfd{entry.fd, entry.events, 0};
                polledIndex[count++] = queueIndex;
            }
        }
        // Worked out anew on each pass, so interruptions and refused signals do not lengthen the
        // wait.
        const int timeout = PollTimeout(forever, deadline);
        const int rc = poll(polled.data(), count, timeout);
        // An interrupted poll is no failure: with rc -1 the loop over the results is skipped, and
        // the deadline check below decides whether to go round again.
        if (rc < 0 && errno != EINTR)
            return WAIT_FAILED;
        if (rc == 0 && timeout == 0)
            return WAIT_TIMEOUT;
        for (std::size_t p = 0; rc > 0 && p < count; ++p) {
            if (polled[p].revents == 0)
                continue;
            const DWORD index = polledIndex[p];
            if (index == queueIndex) {
                MarkOwnQueueSeen();
                return queueIndex;
            }
            // An event taken by another waiter between the poll and now: the wait goes on.
            if (items[index].handle->ConsumeReady(items[index].readiness, polled[p].revents))
                return index;
        }
        if (!forever && Clock::now() >= deadline)
            return WAIT_TIMEOUT;
    }
}

} // namespace platform

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask)
{
    // The count is checked before the copy, which has room for eight handles. The null check
    // applies only when there are handles to read.
    if (waitAll || (wakeMask != 0 && wakeMask != QS_POSTMESSAGE) || count > 8 ||
        (count > 0 && handles == nullptr))
        return WAIT_FAILED;
    std::array<platform::WaitItem, 8> items{};
    for (DWORD i = 0; i < count; ++i)
        items[i].handle = handles[i];
    const DWORD result = platform::WaitForAny(std::span(items.data(), count), milliseconds, wakeMask != 0);
    // The two failure codes are not indexes and pass through unchanged.
    return result == WAIT_TIMEOUT || result == WAIT_FAILED ? result : WAIT_OBJECT_0 + result;
}
