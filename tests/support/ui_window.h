// A window of the test on the user-interface thread: the test process's Qt application and the
// user-interface thread (the calling one) set up, and the target registered, as a dialog is.
// Library tarvelo_test_ui_window.
#pragma once

#include "platform/messages/window_messages.h"

namespace tarvelo_test {

// Makes sure of the Qt application and the user-interface thread, then registers `target`; the
// test unregisters it (platform::UnregisterWindow) when it is done.
HWND RegisterUiWindow(platform::WindowTarget* target);

} // namespace tarvelo_test
