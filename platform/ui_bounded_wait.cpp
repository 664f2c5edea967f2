/*
 * Lets the user-interface thread wait for an object while its windows go on painting. The
 * installed hook runs a nested Qt event loop, in which a short timer polls the object and quits
 * the loop on its signal or the time-out. Meanwhile an application-wide filter drops input, and
 * posted window messages stay queued.
 */
#include "platform/ui_bounded_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "platform/message_box.h"
#include "platform/waitable.h"
#include "platform/window_messages.h"

namespace platform {
namespace {

bool IsInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    // Close counts as input, so a user cannot close a window in the middle of a wait.
    case QEvent::Close:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Drops input aimed at anything but a worker's message box.
class InputBlocker final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsInputEvent(event->type()) || !watched->isWidgetType())
            return false;
        return !IsWorkerMessageBox(static_cast<QWidget*>(watched)->window());
    }
};

DWORD WaitOnUiThread(const std::shared_ptr<WaitableState>& state, DWORD milliseconds)
{
    if (TryWait(*state) == WAIT_OBJECT_0)
        return WAIT_OBJECT_0;
    if (QCoreApplication::instance() == nullptr)
        return WAIT_TIMEOUT;

    InputBlocker blocker;
    QCoreApplication::instance()->installEventFilter(&blocker);
    // Suspending also wakes posters held back by a full queue and lets them post past the limit;
    // otherwise a worker stuck there could never finish and signal the object.
    detail::SetDispatchSuspended(true);

    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    DWORD result = WAIT_TIMEOUT;
    // A short poll keeps this simple and ends the wait within a few ms of the object's signal.
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The signal is tested before the clock, so an object signalled by the last tick still
        // counts as signalled.
        if (TryWait(*state) == WAIT_OBJECT_0) {
            result = WAIT_OBJECT_0;
            loop.quit();
        } else if (milliseconds != INFINITE && elapsed.elapsed() >= static_cast<qint64>(milliseconds)) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();

    detail::SetDispatchSuspended(false);
    QCoreApplication::instance()->removeEventFilter(&blocker);
    return result;
}

}  // namespace

void InstallUiBoundedWait()
{
    SetUiWaitHook(&WaitOnUiThread);
}

}  // namespace platform
