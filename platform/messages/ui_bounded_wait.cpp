#include "platform/messages/ui_bounded_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/messages/message_box.h"
#include "platform/kernel/waitable.h"
#include "platform/messages/internal/ui_queue.h"

namespace platform {
namespace {

enum class HeldInput { NotInput, Replay, Drop, Close };

HeldInput Classify(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
        return HeldInput::Replay;
    // Stale pointer positions and shortcut probes mean nothing afterwards; touch sequences
    // cannot be replayed in part.
    case QEvent::MouseMove:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return HeldInput::Drop;
    case QEvent::Close:
        return HeldInput::Close;
    default:
        return HeldInput::NotInput;
    }
}

// Holds back input aimed at anything but a worker's message box, as the system keeps input
// queued for a thread that waits: nothing is handled during the wait and nothing typed or
// clicked meanwhile is lost. Replay() delivers it afterwards in arrival order. A close request
// (the close box) is refused for now and repeated afterwards, so the window closes the usual way.
class InputHoldBack final : public QObject {
public:
    void Replay()
    {
        for (Held& held : m_held) {
            if (held.target.isNull())
                continue;
            if (held.event) {
                QCoreApplication::postEvent(held.target, held.event.release());
            } else {
                QPointer<QWidget> window = held.target;
                QMetaObject::invokeMethod(
                    held.target,
                    [window] {
                        if (window)
                            window->close();
                    },
                    Qt::QueuedConnection);
            }
        }
        m_held.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Input goes to widgets. Events for other objects (among them the empty wake-up events that
        // worker threads post) are not even looked at.
        if (!watched->isWidgetType())
            return false;
        const HeldInput kind = Classify(event->type());
        if (kind == HeldInput::NotInput)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (IsWorkerMessageBox(widget->window()))
            return false;
        switch (kind) {
        case HeldInput::Replay:
            m_held.push_back({widget, std::unique_ptr<QEvent>(event->clone())});
            break;
        case HeldInput::Close:
            // Refused, or the window would be hidden without its owner hearing of it.
            event->ignore();
            m_held.push_back({widget, nullptr});
            break;
        default:
            break;
        }
        return true;
    }

private:
    struct Held {
        QPointer<QWidget> target;
        std::unique_ptr<QEvent> event; // null: a close request
    };
    std::vector<Held> m_held;
};

DWORD WaitOnUiThread(const std::shared_ptr<WaitableState>& state, DWORD milliseconds)
{
    if (TryWait(*state) == WAIT_OBJECT_0)
        return WAIT_OBJECT_0;
    if (QCoreApplication::instance() == nullptr)
        return WAIT_TIMEOUT;

    InputHoldBack heldInput;
    QCoreApplication::instance()->installEventFilter(&heldInput);
    ui_queue::SetSuspended(true);

    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    DWORD result = WAIT_TIMEOUT;
    // A short poll keeps this simple and ends the wait within a few ms of the object's signal.
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (TryWait(*state) == WAIT_OBJECT_0) {
            result = WAIT_OBJECT_0;
            loop.quit();
        } else if (milliseconds != INFINITE && elapsed.elapsed() >= static_cast<qint64>(milliseconds)) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();

    ui_queue::SetSuspended(false);
    QCoreApplication::instance()->removeEventFilter(&heldInput);
    heldInput.Replay();
    return result;
}

}  // namespace

void InstallUiBoundedWait()
{
    SetUiWaitHook(&WaitOnUiThread);
}

}  // namespace platform
