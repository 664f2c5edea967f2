// Dispatch on the user-interface thread: a drain event takes messages from the queue one at a
// time and hands each to its window, within a time budget so that paint, input and timers get
// their turn. While messages keep coming the thread polls for them (a timer tick per millisecond)
// rather than being woken for each; when a poll finds nothing it disengages, and the next post
// wakes it.
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <chrono>

#include "platform/kernel/waitable.h"
#include "platform/messages/internal/timer_ticks.h"
#include "platform/messages/internal/ui_queue.h"
#include "platform/messages/internal/window_table.h"
#include "platform/messages/message_box.h"
#include "platform/messages/internal/ui_bounded_wait.h"
#include "platform/messages/window_messages.h"

namespace platform {
namespace {

constexpr auto kDrainBudget = std::chrono::milliseconds(5);
constexpr int kPollMs = 1;

// User-interface thread only; null until set up and after the application is gone.
QTimer* g_poll = nullptr;
// The time of the message taken last (GetMessageTime).
DWORD g_messageTime = 0;

void DispatchOne(const ui_queue::Posted& message)
{
    if (message.message == WM_TIMER && !timer_ticks::Take(message.hwnd, message.wParam))
        return;
    g_messageTime = message.time;
    if (WindowTarget* target = window_table::TargetOf(message.hwnd))
        target->HandleMessage(message.message, message.wParam, message.lParam);
}

// Takes messages one at a time until the queue is empty, `maxMessages` were handled, the budget
// is spent or a bounded wait suspends dispatching.
void DrainFor(std::size_t maxMessages, bool withBudget)
{
    if (!ui_queue::AnythingWaiting())
        return;
    // One drain event stays queued while messages are handled, so a nested loop started by a
    // handler goes on dispatching from the same queue.
    ui_queue::Engage();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t handled = 0; handled < maxMessages && !ui_queue::IsSuspended(); ++handled) {
        if ((handled & 1023) == 1023) {
            ui_queue::ReleaseHeldPosters();
            if (withBudget && std::chrono::steady_clock::now() - start > kDrainBudget)
                break;
        }
        ui_queue::Posted message;
        if (!ui_queue::TakeNext(&message))
            break;
        DispatchOne(message);
    }
    ui_queue::ReleaseHeldPosters();
}

void Drain()
{
    ui_queue::DrainEventTaken();
    if (ui_queue::IsSuspended())
        return;  // the end of the bounded wait engages the queue again
    if (ui_queue::AnythingWaiting())
        DrainFor(static_cast<std::size_t>(-1), true);
    else if (g_poll != nullptr && !g_poll->isActive())
        g_poll->start();
}

void Poll()
{
    if (ui_queue::IsSuspended())
        return;
    if (ui_queue::AnythingWaiting())
        DrainFor(static_cast<std::size_t>(-1), true);
    else
        ui_queue::Disengage();  // nothing came for a while: from now on posters wake us
}

// Receives the drain events. An event that carries nothing, rather than a queued functor: all
// that crosses threads is the queue's own synchronised state, and no object built by a worker is
// read or freed by the user-interface thread behind Qt's locks.
class DrainDispatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    void customEvent(QEvent*) override { Drain(); }
};

}  // namespace

void InitUiThread()
{
    MarkCurrentThreadAsUiThread();
    if (g_poll == nullptr) {
        auto* dispatcher = new DrainDispatcher(QCoreApplication::instance());
        dispatcher->setObjectName(QStringLiteral("tarvelo-window-message-dispatcher"));
        g_poll = new QTimer(dispatcher);
        g_poll->setSingleShot(true);
        g_poll->setTimerType(Qt::PreciseTimer);
        g_poll->setInterval(kPollMs);
        QObject::connect(g_poll, &QTimer::timeout, dispatcher, &Poll);
        QObject::connect(dispatcher, &QObject::destroyed, [] {
            ui_queue::SetDrainReceiver(nullptr);
            g_poll = nullptr;
        });
        ui_queue::SetDrainReceiver(dispatcher);
        // Whatever was posted before there was anyone to wake is dispatched now.
        ui_queue::Disengage();
    }
    InstallUiBoundedWait();
    PrepareWorkerMessageBoxes();
}

void DispatchPendingMessages(std::size_t maxMessages)
{
    if (!ui_queue::IsSuspended())
        DrainFor(maxMessages, false);
}

}  // namespace platform

LONG GetMessageTime()
{
    return static_cast<LONG>(platform::g_messageTime);
}
