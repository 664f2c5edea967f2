#include "platform/messages/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/kernel/thread_queue.h"
#include "platform/kernel/waitable.h"

namespace platform {
namespace {

const char* const kWorkerBoxProperty = "tarveloWorkerMessageBox";

QMessageBox::Icon IconFor(UINT type)
{
    switch (type & 0xF0) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox* MakeBox(QWidget* owner, const QString& text, const QString& caption, UINT type)
{
    auto* box = new QMessageBox(IconFor(type), caption, text, QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    return box;
}

struct Dismissal {
    std::mutex mutex;
    std::condition_variable done;
    bool dismissed = false;

    void Signal()
    {
        {
            std::lock_guard lock(mutex);
            dismissed = true;
        }
        done.notify_all();
    }
};

// Set once the application object is going away: a late worker's box request then returns.
std::atomic<bool> g_uiGone{false};

// A worker's request for a box. The worker fills it in and hands it over under the lock; the
// user-interface thread reads it only after taking it from the list under the same lock.
struct BoxRequest {
    QString text;
    QString caption;
    UINT type = 0;
    std::shared_ptr<Dismissal> dismissal;
};

std::mutex g_requestsMutex;
std::deque<BoxRequest> g_requests;

// The window a worker's box stands over: the modal window on top, if any (it blocks the windows
// beneath it, and with them a box that stands over one of them), else the active window, else any
// visible window of the program's own; never another worker's box.
QWidget* WindowToStandOver()
{
    const auto fits = [](QWidget* w) {
        return w != nullptr && w->isVisible() && w->isWindow() && !IsWorkerMessageBox(w) &&
               (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
    };
    if (QWidget* modal = QApplication::activeModalWidget(); fits(modal))
        return modal;
    if (QWidget* active = QApplication::activeWindow(); fits(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (fits(w))
            return w;
    }
    return nullptr;
}

void ShowRequestedBoxes()
{
    std::deque<BoxRequest> taken;
    {
        std::lock_guard lock(g_requestsMutex);
        taken.swap(g_requests);
    }
    for (BoxRequest& request : taken) {
        QMessageBox* box = MakeBox(nullptr, request.text, request.caption, request.type);
        box->setProperty(kWorkerBoxProperty, true);
        // Unowned and not modal, so the main window stays usable; but transient for the window
        // it stands over, so the window manager keeps it above that window (a click there no
        // longer covers it) and lists it as that window's dialog. Only the window system learns of
        // the tie: for Qt the box keeps no parent, so nothing is disabled or blocked by it.
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QObject::destroyed, [dismissal = request.dismissal] { dismissal->Signal(); });
        if (QWidget* over = WindowToStandOver()) {
            box->winId();
            if (QWindow* handle = box->windowHandle())
                handle->setTransientParent(over->windowHandle());
        }
        box->show();
        box->raise();
        box->activateWindow();
    }
}

// Lives on the user-interface thread and shows the waiting requests when its event arrives. The
// event carries nothing: what crosses threads is only the request list, under its lock.
class WorkerBoxHost final : public QObject {
public:
    using QObject::QObject;

protected:
    void customEvent(QEvent*) override { ShowRequestedBoxes(); }
};

std::atomic<WorkerBoxHost*> g_host{nullptr};

int ShowWorkerBox(const QString& text, const QString& caption, UINT type)
{
    if (g_uiGone.load())
        return IDOK;
    ThreadMessageDropScope dropThreadMessages;
    auto dismissal = std::make_shared<Dismissal>();
    {
        std::lock_guard lock(g_requestsMutex);
        WorkerBoxHost* host = g_host.load();
        if (host == nullptr)
            return IDOK;
        g_requests.push_back(BoxRequest{text, caption, type, dismissal});
        QCoreApplication::postEvent(host, new QEvent(QEvent::User));
    }
    std::unique_lock lock(dismissal->mutex);
    while (!dismissal->dismissed && !g_uiGone.load())
        dismissal->done.wait_for(lock, std::chrono::milliseconds(100));
    return IDOK;
}

}  // namespace

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, UINT type)
{
    if (!IsUiThread())
        return ShowWorkerBox(text, caption, type);
    if (QApplication::instance() == nullptr)
        return IDOK;
    QPointer<QMessageBox> box = MakeBox(owner, text, caption, type);
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->exec();
    delete box.data();
    return IDOK;
}

void PrepareWorkerMessageBoxes()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || g_host.load() != nullptr)
        return;
    // Built here, on the user-interface thread: the host is then never an object that a worker
    // made and this thread reads behind Qt's own locks, which the thread checker cannot see.
    g_uiGone.store(false);
    g_host.store(new WorkerBoxHost);
    auto end = [] {
        g_uiGone.store(true);
        std::lock_guard lock(g_requestsMutex); // no worker is posting to the host meanwhile
        delete g_host.exchange(nullptr);
    };
    QObject::connect(app, &QObject::destroyed, end);
    QObject::connect(app, &QCoreApplication::aboutToQuit, end);
}

bool IsWorkerMessageBox(const QWidget* window)
{
    return window != nullptr && window->property(kWorkerBoxProperty).toBool();
}

}  // namespace platform
