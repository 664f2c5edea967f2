#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace tarvelo_test {

namespace {

// Deletes the application after the last test and before static destruction: Qt cannot be
// torn down from an exit handler.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    explicit QtApplicationEnvironment(QApplication* app) : m_app(app) {}
    void TearDown() override { delete m_app; }

private:
    QApplication* m_app;
};

} // namespace

QApplication* EnsureQtApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    if (QCoreApplication::instance() != nullptr)
        qFatal("EnsureQtApplication: this test process already made a non-widget application object");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv: they must outlive it.
    static int argc = 1;
    static char name[] = "tarvelo_test";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment(app));
    return app;
}

} // namespace tarvelo_test
