// The one wait over several objects: which source ends it, what a satisfied wait takes (an
// auto-reset event's signal, the queue's news), and that it ends at once when another thread
// raises an event or posts to the waiting thread's queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/events.h"
#include "platform/kernel/multiple_wait.h"
#include "platform/kernel/thread_queue.h"
#include "platform/kernel/threads.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Lies in the range from WM_USER up, which is left to applications, so no system message has this
// number.
constexpr UINT kRequest = WM_USER + 3;

// Runs `body` on a thread with a queue, as the listen worker runs, and waits for its end.
template <typename Body> void OnQueueThread(Body body, DWORD* threadId = nullptr)
{
    // A lambda without captures converts to the plain thread function, so the body, with whatever
    // it captures, travels through the void pointer inside this struct.
    struct Start {
        Body body;
    } start{body};
    unsigned id = 0;
    const auto thread = reinterpret_cast<HANDLE>(BeginThreadEx(
        nullptr, 0,
        [](void* s) -> unsigned {
            static_cast<Start*>(s)->body();
            return 0;
        },
        &start, 0, &id));
    ASSERT_NE(thread, nullptr);
    // Written only after the thread has started, so the body cannot count on it; the test below
    // has its body publish its own id instead.
    if (threadId != nullptr)
        *threadId = id;
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST(MultipleWait, TheFirstReadySourceWinsAndAWaitTakesWhatItConsumes)
{
    HANDLE autoReset = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE both[] = {autoReset, manual};
    // A time-out of 0 only polls: nothing is signalled yet, so the call returns without waiting.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, 0), WAIT_TIMEOUT);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 30, 0), WAIT_TIMEOUT);
    // The bound is 25 ms for a wait of 30 ms, which leaves room for timer rounding.
    EXPECT_GE(Clock::now() - start, 25ms);

    SetEvent(manual);
    SetEvent(autoReset);
    // Both events are signalled, and the lower index wins. That wait takes only the auto-reset
    // event's signal, so the next one finds index 1, and finds it again because a manual-reset
    // event stays set until ResetEvent.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, 0), WAIT_OBJECT_0) << "the first in order";
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, 0), WAIT_OBJECT_0 + 1) << "auto-reset taken";
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, 0), WAIT_OBJECT_0 + 1) << "manual kept";
    ResetEvent(manual);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, 0), WAIT_TIMEOUT);

    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, TRUE, 0, 0), WAIT_FAILED) << "waitAll is not offered";
    HANDLE none[] = {INVALID_HANDLE_VALUE};
    EXPECT_EQ(MsgWaitForMultipleObjects(1, none, FALSE, 0, 0), WAIT_FAILED);
    CloseHandle(autoReset);
    CloseHandle(manual);
}

TEST(MultipleWait, AnotherThreadsEventOrPostEndsTheWaitAtOnce)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    std::atomic<DWORD> ownId{0};
    std::atomic<int> phase{0};
    std::thread other([&] {
        // The post needs the waiting thread's id, which exists only once that thread runs, so 0
        // stands for not yet known.
        while (ownId.load() == 0)
            std::this_thread::sleep_for(1ms);
        // Gives the other thread time to enter its wait, so that the event ends a wait in
        // progress. Should it come early, the auto-reset event stays signalled and the result is
        // the same.
        std::this_thread::sleep_for(50ms);
        SetEvent(event);
        // The post is held back until the first wait has returned, so each wait has exactly one
        // possible cause.
        while (phase.load() < 1)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);
        PostThreadMessageA(ownId.load(), kRequest, 7, 0);
    });
    OnQueueThread(
        [&] {
            ownId.store(GetCurrentThreadId());
            Clock::time_point start = Clock::now();
            EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0);
            EXPECT_LT(Clock::now() - start, 2s);
            phase.store(1);
            start = Clock::now();
            // With one handle, index 1 means the queue. The event cannot answer again, because the
            // first wait took its signal.
            EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
            EXPECT_LT(Clock::now() - start, 2s);
            // The message is new no longer: the wait does not end for it again, yet it waits to be
            // taken.
            EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_POSTMESSAGE), WAIT_TIMEOUT);
            MSG message;
            EXPECT_TRUE(PeekMessageA(&message, 0, kRequest, kRequest, PM_REMOVE));
            EXPECT_EQ(message.wParam, 7u);
        },
        &id);
    // The other thread uses the event, so it has to end before the handle is closed.
    other.join();
    CloseHandle(event);
}

TEST(MultipleWait, ADescriptorOfTheCallersOwnForInputOrOutput)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    platform::DescriptorHandle reader(ends[0]);
    platform::DescriptorHandle writer(ends[1]);
    const platform::WaitItem items[] = {{&reader, platform::Readiness::Input},
                                        {&writer, platform::Readiness::Output}};
    // The span covers only the reader, since an empty pipe is writable at once and the second item
    // would end the wait.
    EXPECT_EQ(platform::WaitForAny(std::span(items, 1), 0, false), WAIT_TIMEOUT) << "nothing to read";
    EXPECT_EQ(platform::WaitForAny(std::span(items), 0, false), 1u) << "room to write";
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    // Now both items are ready, and the lower index is reported.
    EXPECT_EQ(platform::WaitForAny(std::span(items), 0, false), 0u);
    close(ends[0]);
    close(ends[1]);
}

} // namespace
