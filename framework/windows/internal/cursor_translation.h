// Internal to framework/windows, not part of its interface: only the wing and its tests include it.
// The cursor as the platform's windows ask for it: while the mouse moves over a dialog, the
// dialog receives WM_SETCURSOR and decides the cursor; the default processing of that message
// shows the usual cursors (each widget's own).
#pragma once

#include "platform/kernel/win_types.h"

class CWnd;
class QWidget;

// Called for a mouse move with no button held over `under` (a widget of `dialog`'s window) at
// `screenPos`. An enabled dialog receives WM_SETCURSOR at once (SendMessage) with wParam the
// handle of the window under the cursor (the control, the status bar, or the dialog itself)
// and lParam MAKELONG(HTCLIENT, WM_MOUSEMOVE); GetCursorPos reports `screenPos` meanwhile. A
// disabled dialog (one with a modal box open over it) takes no input: the usual cursors show.
void TranslateCursorMove(CWnd* dialog, QWidget* under, POINT screenPos);
// The mouse has left the dialog's window, or the window was hidden: the usual cursors show.
void RestoreUsualCursor();
