/*
 * Creates the Qt application first, then sets up the user-interface thread and registers the
 * target.
 */
#include "tests/support/ui_window.h"

#include "tests/support/qt_app.h"

namespace tarvelo_test {

HWND RegisterUiWindow(platform::WindowTarget* target)
{
    EnsureQtApplication();
    platform::InitUiThread();
    return platform::RegisterWindow(target);
}

} // namespace tarvelo_test
