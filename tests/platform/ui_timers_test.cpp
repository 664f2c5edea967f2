// Window timers: ticks through the window's queue, the period limits (0 and "negative" periods
// neither spin nor misbehave), coalescing while the user-interface thread is busy, and ticks that
// waited for a stopped or restarted timer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <string>

#include "platform/kernel/events.h"
#include "platform/kernel/kernel_object.h"
#include "platform/messages/ui_timers.h"
#include "platform/kernel/waitable.h"
#include "platform/messages/window_messages.h"
#include "tests/support/event_pump.h"
#include "tests/support/ui_window.h"

namespace {

using tarvelo_test::PumpFor;
using tarvelo_test::PumpUntil;
using tarvelo_test::VisibleMessageBoxes;

using namespace std::chrono_literals;

constexpr UINT_PTR kTimerId = 1;

// A window that counts the ticks it is given.
class TickCounter final : public platform::WindowTarget {
public:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_TIMER && wParam == kTimerId)
            ++ticks;
        return 0;
    }
    QWidget* Widget() const override { return nullptr; }

    int ticks = 0;
};



// Qt's warnings while a test runs (a QTimer given a negative interval warns and never fires).
QStringList* g_warnings = nullptr;

void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (g_warnings != nullptr && type >= QtWarningMsg)
        g_warnings->append(text);
}

class UiTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwnd = tarvelo_test::RegisterUiWindow(&window);
        g_warnings = &warnings;
        previousHandler = qInstallMessageHandler(&CollectWarnings);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        g_warnings = nullptr;
        platform::UnregisterWindow(hwnd);
        EXPECT_EQ(platform::ActiveTimerCount(), 0);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    }

    TickCounter window;
    HWND hwnd = 0;
    QStringList warnings;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(UiTimerTest, TicksArriveAsTimerMessagesOnePeriodApartAndStopWhenKilled)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_EQ(SetTimer(hwnd, kTimerId, 300, nullptr), kTimerId);
    EXPECT_EQ(platform::ActiveTimerCount(), 1);
    // The first tick comes one period after the start, not at once: none in the first half
    // period (only what is seen before 150 ms counts, however slow the machine).
    int earlyTicks = 0;
    PumpUntil(
        [&] {
            const int ticks = window.ticks;
            if (sinceStart.elapsed() >= 150)
                return true;
            earlyTicks = ticks;
            return false;
        },
        10s);
    EXPECT_EQ(earlyTicks, 0);
    ASSERT_TRUE(PumpUntil([&] { return window.ticks >= 2; }, 10s));

    EXPECT_TRUE(KillTimer(hwnd, kTimerId));
    EXPECT_EQ(platform::ActiveTimerCount(), 0);
    const int ticks = window.ticks;
    PumpFor(700ms);
    EXPECT_EQ(window.ticks, ticks);
    EXPECT_FALSE(KillTimer(hwnd, kTimerId));
}

TEST_F(UiTimerTest, StartingATimerOfAWindowThatIsGoneFails)
{
    EXPECT_EQ(SetTimer(HWND{0x7FFF0000}, kTimerId, 10, nullptr), 0u);
    EXPECT_EQ(platform::ActiveTimerCount(), 0);
}

// A zero period would make a Qt timer fire hundreds of thousands of times a second.
TEST_F(UiTimerTest, ZeroPeriodTicksNoFasterThanTheMinimum)
{
    ASSERT_EQ(SetTimer(hwnd, kTimerId, 0, nullptr), kTimerId);
    QElapsedTimer elapsed;
    elapsed.start();
    PumpFor(500ms);
    const qint64 ms = elapsed.elapsed();
    KillTimer(hwnd, kTimerId);
    EXPECT_GE(window.ticks, 1);
    // One tick per 10 ms at most, with room for early coarse ticks.
    EXPECT_LE(window.ticks, ms / 10 * 3 / 2 + 5) << "over " << ms << " ms";
}

// An interval of -5 reaches the timer as 0xFFFFFFFB ms; passed on as an int it would be negative
// (Qt warns and the timer never fires), and 2^31 ms would wrap negative as well.
TEST_F(UiTimerTest, PeriodsBeyondTheMaximumBecomeTheLongestPeriod)
{
    for (UINT period : {0xFFFFFFFBu, 0x80000000u, 0x7FFFFFFFu}) {
        ASSERT_EQ(SetTimer(hwnd, kTimerId, period, nullptr), kTimerId) << period;
        PumpFor(100ms);
        EXPECT_EQ(window.ticks, 0) << period;
        EXPECT_TRUE(KillTimer(hwnd, kTimerId)) << period;
    }
}

// While the user-interface thread waits for a thread (here an event that is never set), nothing
// is dispatched; the ticks that fall in the wait become one.
TEST_F(UiTimerTest, TicksDuringABoundedWaitCoalesceIntoOne)
{
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(SetTimer(hwnd, kTimerId, 10, nullptr), kTimerId);
    EXPECT_EQ(WaitForSingleObject(never, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    // About 50 periods passed; exactly one tick waits.
    EXPECT_EQ(platform::PendingMessageCount(), 1u);
    platform::DispatchPendingMessages();
    EXPECT_EQ(window.ticks, 1);
    KillTimer(hwnd, kTimerId);
    CloseHandle(never);
}

// A tick that waits in the queue when its timer is stopped, or started again, belongs to the old
// start: it is not delivered, so a restarted timer's first tick still comes one period later.
TEST_F(UiTimerTest, ATickWaitingForAStoppedOrRestartedTimerIsNotDelivered)
{
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    enum class Then { Kill, KillAndStart, Restart };
    for (Then then : {Then::Kill, Then::KillAndStart, Then::Restart}) {
        window.ticks = 0;
        ASSERT_EQ(SetTimer(hwnd, kTimerId, 10, nullptr), kTimerId);
        WaitForSingleObject(never, 300);
        ASSERT_EQ(platform::PendingMessageCount(), 1u);
        if (then != Then::Restart)
            KillTimer(hwnd, kTimerId);
        if (then != Then::Kill)
            SetTimer(hwnd, kTimerId, 300, nullptr);
        platform::DispatchPendingMessages();
        EXPECT_EQ(window.ticks, 0) << static_cast<int>(then);
        EXPECT_EQ(platform::PendingMessageCount(), 0u);
        if (then != Then::Kill) {
            // The new start ticks as usual afterwards.
            ASSERT_TRUE(PumpUntil([&] { return window.ticks == 1; }, 10s)) << static_cast<int>(then);
            KillTimer(hwnd, kTimerId);
        }
    }
    CloseHandle(never);
}

TEST_F(UiTimerTest, AWindowThatGoesAwayTakesItsTimersAndTheirTicks)
{
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    TickCounter other;
    const HWND second = platform::RegisterWindow(&other);
    ASSERT_EQ(SetTimer(second, kTimerId, 10, nullptr), kTimerId);
    ASSERT_EQ(SetTimer(hwnd, kTimerId + 1, 100000, nullptr), kTimerId + 1);
    WaitForSingleObject(never, 300);
    EXPECT_EQ(platform::PendingMessageCount(), 1u);
    platform::UnregisterWindow(second);
    EXPECT_EQ(platform::PendingMessageCount(), 0u);
    EXPECT_EQ(platform::ActiveTimerCount(), 1);
    EXPECT_TRUE(KillTimer(hwnd, kTimerId + 1));
    CloseHandle(never);
}

} // namespace
