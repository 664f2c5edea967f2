// Message boxes. Texts are shown as plain text, never as markup.
#pragma once

#include <QString>

#include "platform/kernel/win_types.h"

class QWidget;

namespace platform {

// On the user-interface thread: a box modal to `owner` (or to the application when null) that
// returns once dismissed; the queue keeps being dispatched meanwhile, as in any modal loop.
// On any other thread: an unowned box shown by the user-interface thread; the main window stays
// usable (the box is not modal), the calling thread waits until the box is dismissed, and thread
// messages that wait in or reach its queue meanwhile are dropped. The box is a dialog window of
// its own that the window manager lists, transient for the program's window it appears over
// (the modal one on top, else the active one), so that window cannot cover it; it is raised and
// activated when it appears. Returns IDOK (also when no box could be shown).
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, UINT type);

// User-interface thread, once a QApplication exists: makes boxes for other threads possible.
// Until it has run, a box asked for by another thread is not shown and the call returns IDOK.
void PrepareWorkerMessageBoxes();

// True for a box opened for a thread other than the user-interface thread.
bool IsWorkerMessageBox(const QWidget* window);

}  // namespace platform
