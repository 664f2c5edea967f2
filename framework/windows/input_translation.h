// Feeds the user's input to the owning dialog before Qt delivers it, as the platform's message
// loop does:
// - key presses and mouse button presses, releases and double clicks go to the dialog's
//   PreTranslateMessage as a message with the cursor's screen position in `pt`, once per user
//   action (not again as Qt hands an unhandled event on to a widget's parents); input the dialog
//   uses (its dialog manager keys) goes no further. A key with Alt (and no Ctrl) is a system key
//   (WM_SYSKEYDOWN); Alt+Space not used by the dialog posts WM_SYSCOMMAND(SC_KEYMENU) to it,
//   which opens its system menu, and so do the context-menu keys (Shift+F10, the Menu key),
//   which window managers leave to the window, whatever control has the focus;
// - a right click on the dialog's free client area (not on a control) opens its system menu;
// - mouse moves with no button held send WM_SETCURSOR to the dialog (framework/windows/internal/cursor_translation.h);
//   leaving the window or hiding it brings back the usual cursors;
// - a disabled dialog (one with a modal box open over it) gets none of this.
#pragma once

// Installs the application-wide translation once; later calls do nothing.
void InstallInputTranslation();
// True while Shift is held in the input being translated.
bool IsShiftDown();
// True while Ctrl is held in the input being translated.
bool IsControlDown();
