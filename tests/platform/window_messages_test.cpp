// The user-interface message queue: posting order from workers and from the user-interface thread
// (also across chunks, across an ended worker and its successor, and through nested loops), the
// wake of an idle queue, holding back a poster that floods it, and a window that goes away.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/waitable.h"
#include "platform/messages/window_messages.h"
#include "tests/support/event_pump.h"
#include "tests/support/ui_window.h"

namespace {

using tarvelo_test::PumpFor;
using tarvelo_test::PumpUntil;
using tarvelo_test::VisibleMessageBoxes;

using namespace std::chrono_literals;

constexpr UINT kNumbered = WM_USER + 40;  // wParam: the sender's running number

// A window that records what it is given, in order.
class Recorder final : public platform::WindowTarget {
public:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({message, wParam, lParam});
        if (onMessage)
            onMessage(message, wParam);
        return 0;
    }
    QWidget* Widget() const override { return nullptr; }

    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Entry> received;
    std::function<void(UINT, WPARAM)> onMessage;
};


class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwnd = tarvelo_test::RegisterUiWindow(&window);
    }

    void TearDown() override
    {
        platform::UnregisterWindow(hwnd);
        PumpUntil([] { return platform::PendingMessageCount() == 0; }, 2s);
    }

    // The numbers (wParam) of the messages received with `message`, in order.
    std::vector<WPARAM> Numbers(UINT message = kNumbered) const
    {
        std::vector<WPARAM> numbers;
        for (const Recorder::Entry& e : window.received) {
            if (e.message == message)
                numbers.push_back(e.wParam);
        }
        return numbers;
    }

    static std::vector<WPARAM> Sequence(WPARAM from, WPARAM count)
    {
        std::vector<WPARAM> numbers;
        for (WPARAM i = 0; i < count; ++i)
            numbers.push_back(from + i);
        return numbers;
    }

    Recorder window;
    HWND hwnd = 0;
};

// A worker's messages arrive complete and in order, over many chunks of the queue, and an ended
// worker's messages come before those of a worker started after it, with the user-interface
// thread's own post in between.
TEST_F(WindowMessagesTest, OrderHoldsAcrossChunksWorkersAndTheUserInterfaceThread)
{
    constexpr WPARAM kCount = 20000;
    std::thread first([&] {
        for (WPARAM i = 0; i < kCount; ++i)
            ASSERT_TRUE(PostMessageA(hwnd, kNumbered, i, 1));
    });
    first.join();
    ASSERT_TRUE(PostMessageA(hwnd, kNumbered, kCount, 2));  // from this (the user-interface) thread
    std::thread second([&] {
        for (WPARAM i = kCount + 1; i < 2 * kCount; ++i)
            ASSERT_TRUE(PostMessageA(hwnd, kNumbered, i, 3));
    });
    second.join();
    EXPECT_EQ(platform::PendingMessageCount(), 2 * kCount);

    ASSERT_TRUE(PumpUntil([&] { return window.received.size() == 2 * kCount; }));
    EXPECT_EQ(Numbers(), Sequence(0, 2 * kCount));
    EXPECT_EQ(window.received[kCount].lParam, 2);
    EXPECT_EQ(platform::PendingMessageCount(), 0u);
}

// A posted message carries its poster's input time (the read time of what it reports), or the
// time of posting from a thread that has taken no input; GetMessageTime gives it to the handler.
TEST_F(WindowMessagesTest, APostedMessageCarriesThePostersInputTime)
{
    std::vector<LONG> times;
    window.onMessage = [&](UINT, WPARAM) { times.push_back(GetMessageTime()); };
    const DWORD before = GetTickCount();
    std::thread reader([&] {
        ASSERT_TRUE(PostMessageA(hwnd, kNumbered, 0, 0));  // no input yet: the present
        platform::NoteInputTime(before - 5000);
        ASSERT_TRUE(PostMessageA(hwnd, kNumbered, 1, 0));
        ASSERT_TRUE(PostMessageA(hwnd, kNumbered, 2, 0));  // still that input's time
        platform::NoteInputTime(before - 100);
        ASSERT_TRUE(PostMessageA(hwnd, kNumbered, 3, 0));
    });
    reader.join();
    ASSERT_TRUE(PumpUntil([&] { return times.size() == 4; }));
    EXPECT_LT(static_cast<DWORD>(times[0]) - before, 1000u);
    EXPECT_EQ(static_cast<DWORD>(times[1]), before - 5000);
    EXPECT_EQ(static_cast<DWORD>(times[2]), before - 5000);
    EXPECT_EQ(static_cast<DWORD>(times[3]), before - 100);
    // A message sent, not posted, leaves the time as it was.
    SendMessageA(hwnd, kNumbered, 4, 0);
    EXPECT_EQ(static_cast<DWORD>(times[4]), before - 100);
}

// Messages posted while the user-interface thread drains keep their order with those it posts
// itself in its handlers, and a handler's nested loop dispatches the following messages in order.
TEST_F(WindowMessagesTest, NestedLoopsAndOwnPostsKeepTheOrder)
{
    constexpr WPARAM kCount = 5000;
    std::vector<WPARAM> started;
    window.onMessage = [&](UINT message, WPARAM number) {
        if (message != kNumbered)
            return;
        started.push_back(number);
        if (number == 100) {
            QEventLoop nested;  // as a message box's loop does
            QTimer::singleShot(20, &nested, &QEventLoop::quit);
            nested.exec();
        }
    };
    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go.load())
            std::this_thread::yield();
        for (WPARAM i = 0; i < kCount; ++i)
            PostMessageA(hwnd, kNumbered, i, 0);
    });
    go.store(true);
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return started.size() == kCount; }));
    EXPECT_EQ(started, Sequence(0, kCount));
}

// A single post into an idle queue is dispatched promptly, again and again (no wake is lost when a
// post meets the user-interface thread just going idle).
TEST_F(WindowMessagesTest, EveryLonePostIsDispatched)
{
    constexpr WPARAM kPosts = 300;
    std::atomic<WPARAM> posted{0};
    std::thread worker([&] {
        for (WPARAM i = 0; i < kPosts; ++i) {
            PostMessageA(hwnd, kNumbered, i, 0);
            posted.store(i + 1);
            // Irregular gaps, so that posts meet the drain in every phase.
            std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 3000));
        }
    });
    const bool all = PumpUntil([&] { return window.received.size() == kPosts; }, 30s);
    worker.join();
    ASSERT_TRUE(all) << window.received.size() << " of " << posted.load();
    EXPECT_EQ(Numbers(), Sequence(0, kPosts));
}

// Several workers post small bursts, each after an irregular pause, while the user-interface
// thread goes idle between them: every burst must arrive without a later post to carry it, so a
// wake lost between a post and the user-interface thread stopping its poll leaves a round
// undelivered. Each worker's messages keep their order.
TEST_F(WindowMessagesTest, BurstsFromManyPostersAfterPausesAreAllDelivered)
{
    constexpr int kPosters = 4;
    constexpr int kRounds = 300;
    auto burstOf = [](int poster, int round) { return 1 + (round * 7 + poster * 3) % 5; };
    std::atomic<int> round{-1};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            WPARAM next = 0;
            for (int r = 0; r < kRounds; ++r) {
                while (round.load() < r && !stop.load())
                    std::this_thread::sleep_for(50us);
                if (stop.load())
                    return;
                // Pauses of 0 to 2.4 ms meet the drain, the poll and the idle state in every phase.
                std::this_thread::sleep_for(std::chrono::microseconds(((r + 1) * 7919 + p * 104729) % 2400));
                for (int i = 0; i < burstOf(p, r); ++i)
                    PostMessageA(hwnd, kNumbered, next++, p);
            }
        });
    }
    std::size_t expected = 0;
    int stalled = -1;
    for (int r = 0; r < kRounds && stalled < 0; ++r) {
        for (int p = 0; p < kPosters; ++p)
            expected += static_cast<std::size_t>(burstOf(p, r));
        round.store(r);
        if (!PumpUntil([&] { return window.received.size() >= expected; }, 10s))
            stalled = r;
    }
    stop.store(true);
    for (std::thread& poster : posters)
        poster.join();
    ASSERT_EQ(stalled, -1) << window.received.size() << " of " << expected << " delivered";
    std::vector<WPARAM> next(kPosters, 0);
    for (const Recorder::Entry& e : window.received) {
        ASSERT_EQ(e.wParam, next[static_cast<std::size_t>(e.lParam)]) << "poster " << e.lParam;
        ++next[static_cast<std::size_t>(e.lParam)];
    }
}

// A worker that posts faster than anything is dispatched is held back near the high-water mark
// (memory stays bounded) and goes on once the queue drains: nothing is lost.
TEST_F(WindowMessagesTest, AFloodHoldsThePosterBackAndLosesNothing)
{
    const WPARAM total = platform::kQueueHighWater + platform::kQueueHighWater / 2;
    std::atomic<WPARAM> posted{0};
    std::thread worker([&] {
        for (WPARAM i = 0; i < total; ++i) {
            PostMessageA(hwnd, kNumbered, i, 0);
            posted.store(i + 1);
        }
    });
    // Nothing is dispatched meanwhile: the worker stops at the mark.
    QElapsedTimer elapsed;
    elapsed.start();
    while (posted.load() < platform::kQueueHighWater && elapsed.elapsed() < 10000)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_GE(posted.load(), platform::kQueueHighWater);
    EXPECT_LT(posted.load(), total);
    EXPECT_LE(platform::PendingMessageCount(), platform::kQueueHighWater + 1);

    const bool all = PumpUntil([&] { return window.received.size() == total; }, 30s);
    worker.join();
    ASSERT_TRUE(all) << window.received.size();
    EXPECT_EQ(Numbers(), Sequence(0, total));
}

// A window that goes away takes its waiting messages with it (others keep theirs, in order), and
// posting to it fails from then on, on any thread.
TEST_F(WindowMessagesTest, AWindowThatGoesAwayDropsItsMessages)
{
    Recorder other;
    const HWND otherHwnd = platform::RegisterWindow(&other);
    std::thread worker([&] {
        for (WPARAM i = 0; i < 6000; ++i)
            PostMessageA(i % 2 == 0 ? hwnd : otherHwnd, kNumbered, i, 0);
    });
    worker.join();
    PostMessageA(otherHwnd, kNumbered, 6000, 0);
    EXPECT_EQ(platform::PendingMessageCount(), 6001u);

    platform::UnregisterWindow(otherHwnd);
    EXPECT_EQ(platform::PendingMessageCount(), 3000u);
    EXPECT_FALSE(PostMessageA(otherHwnd, kNumbered, 0, 0));
    bool postedFromWorker = true;
    std::thread late([&] { postedFromWorker = PostMessageA(otherHwnd, kNumbered, 0, 0) != FALSE; });
    late.join();
    EXPECT_FALSE(postedFromWorker);

    ASSERT_TRUE(PumpUntil([&] { return window.received.size() == 3000; }));
    EXPECT_TRUE(other.received.empty());
    std::vector<WPARAM> even;
    for (WPARAM i = 0; i < 6000; i += 2)
        even.push_back(i);
    EXPECT_EQ(Numbers(), even);
}

}  // namespace
