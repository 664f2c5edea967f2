#include "tests/support/qt_app.h"

#include <QApplication>

namespace tarvelo_test {

QApplication* EnsureQtApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv: they must outlive it.
    static int argc = 1;
    static char name[] = "tarvelo_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

}  // namespace tarvelo_test
