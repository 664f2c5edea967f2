// EnsureQtApplication: the one QApplication of a test process, made on first use and deleted
// after the last test (by a GoogleTest environment, before static destruction, so sanitizer
// builds see Qt release its state). Widget tests call it before creating widgets; it picks the
// offscreen platform when none is set.
#pragma once

class QApplication;

namespace tarvelo_test {

QApplication* EnsureQtApplication();

} // namespace tarvelo_test
