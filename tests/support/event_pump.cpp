/*
 * Runs the Qt event loop in short slices until a condition holds or time runs out, and picks the
 * visible message boxes from the top-level widgets.
 */
#include "tests/support/event_pump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

namespace tarvelo_test {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        // The condition is asked once more, since the last slice of events may have fulfilled it.
        if (elapsed.elapsed() > timeout.count())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void PumpFor(std::chrono::milliseconds duration)
{
    // A condition that never holds makes the pump run for the whole duration.
    PumpUntil([] { return false; }, duration);
}

std::vector<QMessageBox*> VisibleMessageBoxes()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            boxes.push_back(box);
    }
    return boxes;
}

} // namespace tarvelo_test
