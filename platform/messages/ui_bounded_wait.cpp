#include "platform/messages/internal/ui_bounded_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>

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
// clicked meanwhile is lost. After the wait the held input is handled in arrival order, one event
// at a time and each to its end (the notifications it causes included) before the next, as the
// system hands queued input to the thread. Input that arrives before the held input has been
// handled joins the end of the line; so does input held by a wait that a replayed event starts.
// A close request (the close box) is refused for now and repeated in its turn, so the window
// closes the usual way.
class InputHoldBack final : public QObject {
public:
    void BeginWait()
    {
        ++m_waits;
        // Installed (again) at every wait: the newest filter sees input first, before the
        // framework's own translation of it.
        QCoreApplication::instance()->installEventFilter(this);
    }

    void EndWait()
    {
        --m_waits;
        if (m_held.empty()) {
            StopHoldingIfIdle();
            return;
        }
        // The code that started the wait runs on to its end first; replaying now would run the
        // next input's handlers in the middle of the current one's.
        QMetaObject::invokeMethod(this, &InputHoldBack::Replay, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Input goes to widgets. Events for other objects (among them the empty wake-up events that
        // worker threads post) are not even looked at.
        if (!watched->isWidgetType() || !Holding())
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

    // While a replayed event is handled, input that reaches a loop of its handler (a menu, a
    // modal box) is that loop's; only a wait holds it.
    bool Holding() const { return m_waits > 0 || (!m_held.empty() && !m_replaying); }

    void Replay()
    {
        // A wait ended inside a replayed event's handler: the replay under way goes on with it.
        if (m_replaying || m_waits > 0)
            return;
        m_replaying = true;
        while (!m_held.empty() && m_waits == 0) {
            Held held = std::move(m_held.front());
            m_held.pop_front();
            if (held.target.isNull())
                continue;
            if (held.event)
                QCoreApplication::sendEvent(held.target, held.event.get());
            else
                held.target->close();
        }
        m_replaying = false;
        StopHoldingIfIdle();
    }

    void StopHoldingIfIdle()
    {
        if (m_waits == 0 && m_held.empty() && QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeEventFilter(this);
    }

    std::deque<Held> m_held;
    int m_waits = 0;
    bool m_replaying = false;
};

// User-interface thread only; lives as long as the application.
InputHoldBack* HeldInputOfUiThread()
{
    static QPointer<InputHoldBack> holdBack;
    if (holdBack.isNull() && QCoreApplication::instance() != nullptr) {
        holdBack = new InputHoldBack;
        holdBack->setParent(QCoreApplication::instance());
    }
    return holdBack.data();
}

DWORD WaitOnUiThread(const std::shared_ptr<WaitableState>& state, DWORD milliseconds)
{
    if (TryWait(*state) == WAIT_OBJECT_0)
        return WAIT_OBJECT_0;
    if (QCoreApplication::instance() == nullptr)
        return WAIT_TIMEOUT;

    InputHoldBack* heldInput = HeldInputOfUiThread();
    heldInput->BeginWait();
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
    heldInput->EndWait();
    return result;
}

}  // namespace

void InstallUiBoundedWait()
{
    SetUiWaitHook(&WaitOnUiThread);
}

}  // namespace platform
