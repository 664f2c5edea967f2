/*
 * Shows message boxes with a single OK button from any thread and returns IDOK whatever happens.
 * The user-interface thread runs its box in a nested event loop. Another thread queues the box's
 * creation to the application object's thread, then sleeps until the box is destroyed or the
 * application is going away. The user-interface thread must have been marked as such first, or it
 * would queue a box to itself and wait for it.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/thread_queue.h"
#include "platform/waitable.h"

namespace platform {
namespace {

const char* const kWorkerBoxProperty = "tarveloWorkerMessageBox";

QMessageBox::Icon IconFor(UINT type)
{
    // Only the icon bits count: 0x31 is masked to 0x30 and gives Warning.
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
    // Keeps text that looks like markup from being rendered as rich text.
    box->setTextFormat(Qt::PlainText);
    return box;
}

// Shared by the waiting worker and the box's destroyed handler, since the worker may give up first
// when the application goes.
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

int ShowWorkerBox(const QString& text, const QString& caption, UINT type)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || g_uiGone.load())
        return IDOK;
    static std::once_flag watchApp;
    std::call_once(watchApp, [app] {
        QObject::connect(app, &QObject::destroyed, [] { g_uiGone.store(true); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { g_uiGone.store(true); });
    });

    // Built on the worker itself, because it acts on the calling thread's queue, and kept until
    // this function returns.
    ThreadMessageDropScope dropThreadMessages;
    auto dismissal = std::make_shared<Dismissal>();
    const bool queued = QMetaObject::invokeMethod(
        app,
        [text, caption, type, dismissal] {
            QMessageBox* box = MakeBox(nullptr, text, caption, type);
            box->setProperty(kWorkerBoxProperty, true);
            // Window-modal and unowned: usable beside an application-modal dialog, blocks nothing.
            box->setWindowModality(Qt::WindowModal);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Closing deletes the box, so its destruction releases the worker however the box went
            // away.
            QObject::connect(box, &QObject::destroyed, [dismissal] { dismissal->Signal(); });
            box->show();
        },
        Qt::QueuedConnection);
    if (!queued)
        return IDOK;
    std::unique_lock lock(dismissal->mutex);
    // Setting g_uiGone notifies nobody, so the wait wakes every 100 ms to look at it.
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
    // The owner may be destroyed while exec runs and take the box with it; the pointer is then
    // null and the delete below does nothing.
    QPointer<QMessageBox> box = MakeBox(owner, text, caption, type);
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->exec();
    delete box.data();
    return IDOK;
}

bool IsWorkerMessageBox(const QWidget* window)
{
    // A window without the property yields an invalid value, which reads as false.
    return window != nullptr && window->property(kWorkerBoxProperty).toBool();
}

}  // namespace platform
