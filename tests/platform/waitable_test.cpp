// Events and thread handles as waitable objects: what a wait consumes, and polls without a
// time-out that must see a change made on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel/events.h"
#include "platform/kernel/threads.h"

namespace {

constexpr DWORD kSignalled = WAIT_OBJECT_0;
constexpr DWORD kNotSignalled = WAIT_TIMEOUT;

struct EventCase {
    const char* name;
    BOOL manualReset;
    BOOL initiallySet;
    DWORD firstPoll;  // after creation
    DWORD secondPoll; // right after the first
};

const EventCase kEventCases[] = {
    {"manual, set at creation", TRUE, TRUE, kSignalled, kSignalled},
    {"manual, clear at creation", TRUE, FALSE, kNotSignalled, kNotSignalled},
    {"auto, set at creation: one wait takes it", FALSE, TRUE, kSignalled, kNotSignalled},
    {"auto, clear at creation", FALSE, FALSE, kNotSignalled, kNotSignalled},
};

TEST(Waitable, EventsKeepOrConsumeTheirSignal)
{
    for (const EventCase& c : kEventCases) {
        SCOPED_TRACE(c.name);
        HANDLE event = CreateEventA(nullptr, c.manualReset, c.initiallySet, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.firstPoll);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.secondPoll);

        ASSERT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), kSignalled);
        EXPECT_EQ(WaitForSingleObject(event, 10), c.manualReset ? kSignalled : kNotSignalled);
        ASSERT_TRUE(SetEvent(event));
        ASSERT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), kNotSignalled);
        EXPECT_TRUE(CloseHandle(event));
    }
}

TEST(Waitable, ThreadHandleIsSignalledOnceTheThreadHasEnded)
{
    static std::atomic<bool> release{false};
    release = false;
    unsigned id = 0;
    const auto thread = reinterpret_cast<HANDLE>(BeginThreadEx(
        nullptr, 0,
        [](void*) -> unsigned {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        },
        nullptr, 0, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 0), kNotSignalled);
    release = true;
    EXPECT_EQ(WaitForSingleObject(thread, 10000), kSignalled);
    EXPECT_EQ(WaitForSingleObject(thread, 0), kSignalled); // ending is not consumed
    EXPECT_FALSE(SetEvent(thread));                        // a thread is no event
    EXPECT_TRUE(CloseHandle(thread));
}

// A poll without a time-out takes no lock when nothing is signalled; it must still see a signal
// set on another thread, and an auto-reset event must hand each signal to one poller only.
TEST(Waitable, PollsSeeSignalsFromOtherThreadsAndShareNone)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    constexpr int kSignals = 2000;
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    auto poller = [&] {
        while (!stop.load()) {
            if (WaitForSingleObject(event, 0) == kSignalled)
                taken.fetch_add(1);
        }
    };
    std::thread first(poller);
    std::thread second(poller);
    for (int i = 0; i < kSignals; ++i) {
        const int before = taken.load();
        SetEvent(event);
        // Wait until one of the pollers has taken it, so that no signal is merged with the next.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (taken.load() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(taken.load(), before + 1) << "signal " << i;
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(taken.load(), kSignals);
    EXPECT_EQ(WaitForSingleObject(event, 0), kNotSignalled);
    CloseHandle(event);
}

TEST(Waitable, HandlesThatCannotBeWaitedFor)
{
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(ResetEvent(INVALID_HANDLE_VALUE));
}

} // namespace
