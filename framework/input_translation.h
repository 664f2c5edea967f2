// Feeds the user's keyboard and mouse input to the owning dialog's PreTranslateMessage before Qt
// delivers it, as a message with the cursor's screen position; input the dialog uses (its dialog
// manager keys) goes no further.
#pragma once

// Installs the application-wide translation once; later calls do nothing.
void InstallInputTranslation();
// True while Shift is held in the input being translated.
bool IsShiftDown();
