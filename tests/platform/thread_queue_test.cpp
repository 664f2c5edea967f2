// Thread message queues: order and filtering, a queue that exists from the thread's creation (so
// a message posted before the thread first looks waits for it), posts to threads that have no
// queue, the bound on a queue, and the drop scope of a worker's message box.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "platform/kernel/events.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/thread_queue.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/waitable.h"

namespace {

constexpr UINT kRequest = WM_USER + 3;
constexpr UINT kOther = WM_USER + 7;

// A thread that runs `body` once `go` is set; the test posts to it meanwhile.
class QueueThread {
public:
    explicit QueueThread(std::function<void()> body) : m_body(std::move(body))
    {
        m_go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        unsigned id = 0;
        m_thread = reinterpret_cast<HANDLE>(BeginThreadEx(nullptr, 0, &Run, this, 0, &id));
        m_id = id;
    }
    ~QueueThread()
    {
        Go();
        EXPECT_EQ(WaitForSingleObject(m_thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
        CloseHandle(m_thread);
        CloseHandle(m_go);
    }

    bool started() const { return m_thread != nullptr; }
    DWORD id() const { return m_id; }
    void Go() { SetEvent(m_go); }
    bool WaitEnd() { return WaitForSingleObject(m_thread, 10000) == WAIT_OBJECT_0; }

private:
    static unsigned Run(void* self)
    {
        auto* t = static_cast<QueueThread*>(self);
        WaitForSingleObject(t->m_go, INFINITE);
        t->m_body();
        return 0;
    }

    std::function<void()> m_body;
    HANDLE m_go = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_id = 0;
};

// Every message of the calling thread's queue in the filter, taken in order.
std::vector<WPARAM> TakeAll(UINT filterMin, UINT filterMax)
{
    std::vector<WPARAM> taken;
    MSG msg;
    while (PeekMessageA(&msg, 0, filterMin, filterMax, PM_REMOVE))
        taken.push_back(msg.wParam);
    return taken;
}

TEST(ThreadQueueTest, MessagesPostedBeforeTheThreadLooksWaitInOrderAndAreFiltered)
{
    std::vector<WPARAM> requests;
    std::vector<WPARAM> others;
    bool peekKeeps = false;
    QueueThread thread([&] {
        MSG msg;
        // Without PM_REMOVE the message stays first.
        peekKeeps = PeekMessageA(&msg, 0, kRequest, kRequest, 0) && msg.wParam == 1 &&
                    PeekMessageA(&msg, 0, kRequest, kRequest, 0) && msg.wParam == 1;
        requests = TakeAll(kRequest, kRequest);
        others = TakeAll(0, 0);
    });
    ASSERT_TRUE(thread.started());
    // The thread has not looked at its queue yet: the posts wait for it.
    for (WPARAM w : {1, 2, 3})
        ASSERT_TRUE(PostThreadMessageA(thread.id(), kRequest, w, 0));
    ASSERT_TRUE(PostThreadMessageA(thread.id(), kOther, 9, 0));
    ASSERT_TRUE(PostThreadMessageA(thread.id(), kRequest, 4, 0));
    thread.Go();
    ASSERT_TRUE(thread.WaitEnd());
    EXPECT_TRUE(peekKeeps);
    EXPECT_EQ(requests, (std::vector<WPARAM>{1, 2, 3, 4}));
    EXPECT_EQ(others, (std::vector<WPARAM>{9}));
}

TEST(ThreadQueueTest, PostsToAThreadWithoutAQueueFail)
{
    EXPECT_FALSE(PostThreadMessageA(0, kRequest, 0, 0));
    EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, kRequest, 0, 0));
    DWORD ended = 0;
    {
        QueueThread thread([] {});
        ASSERT_TRUE(thread.started());
        ended = thread.id();
        thread.Go();
        ASSERT_TRUE(thread.WaitEnd());
    }
    EXPECT_FALSE(PostThreadMessageA(ended, kRequest, 0, 0));
    // A thread that was not started by the thread start has no queue either.
    EXPECT_FALSE(PostThreadMessageA(GetCurrentThreadId(), kRequest, 0, 0));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
}

TEST(ThreadQueueTest, AFullQueueRefusesFurtherPosts)
{
    std::size_t taken = 0;
    QueueThread thread([&] { taken = TakeAll(0, 0).size(); });
    ASSERT_TRUE(thread.started());
    int accepted = 0;
    while (accepted < platform::kThreadQueueLimit + 10 && PostThreadMessageA(thread.id(), kRequest, 0, 0))
        ++accepted;
    EXPECT_EQ(accepted, platform::kThreadQueueLimit);
    thread.Go();
    ASSERT_TRUE(thread.WaitEnd());
    EXPECT_EQ(taken, static_cast<std::size_t>(platform::kThreadQueueLimit));
}

// A worker's message box drops what waits in its queue and what reaches it while the box is
// open; afterwards the queue works as before.
TEST(ThreadQueueTest, TheDropScopeLosesWaitingAndArrivingMessages)
{
    HANDLE scopeOpen = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE leaveScope = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE scopeLeft = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE postedAfter = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<WPARAM> inScope;
    std::vector<WPARAM> afterScope;
    QueueThread thread([&] {
        {
            platform::ThreadMessageDropScope box;
            SetEvent(scopeOpen);
            WaitForSingleObject(leaveScope, INFINITE);
            inScope = TakeAll(0, 0);
        }
        SetEvent(scopeLeft);
        WaitForSingleObject(postedAfter, INFINITE);
        afterScope = TakeAll(0, 0);
    });
    ASSERT_TRUE(thread.started());
    ASSERT_TRUE(PostThreadMessageA(thread.id(), kRequest, 1, 0)); // waits when the box opens
    thread.Go();
    ASSERT_EQ(WaitForSingleObject(scopeOpen, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    // Taken by the box's loop and dropped: the post itself succeeds.
    EXPECT_TRUE(PostThreadMessageA(thread.id(), kRequest, 2, 0));
    SetEvent(leaveScope);
    ASSERT_EQ(WaitForSingleObject(scopeLeft, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(PostThreadMessageA(thread.id(), kRequest, 3, 0));
    SetEvent(postedAfter);
    ASSERT_TRUE(thread.WaitEnd());

    EXPECT_TRUE(inScope.empty());
    EXPECT_EQ(afterScope, (std::vector<WPARAM>{3}));
    for (HANDLE h : {scopeOpen, leaveScope, scopeLeft, postedAfter})
        CloseHandle(h);
}

} // namespace
