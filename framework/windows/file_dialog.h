// Asking the user for a file to write to or to read from.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "framework/strings/cstring.h"

class CWnd;

struct SaveFileChoice {
    std::string path;    // the system's bytes for the file name: what opens it
    CString displayName; // the same name in GBK, for messages (characters GBK lacks show as '?')
};

// Shows a modal save dialog over `owner` (its window stays blocked until the choice) with the
// caption `title` (GBK). An existing file may be chosen without a question about replacing it:
// the caller appends to it. Returns the choice, or nothing when the user cancels. Received
// messages and timers go on being handled meanwhile. User-interface thread only.
std::optional<SaveFileChoice> ChooseSaveFile(CWnd* owner, const CString& title);

// The same for a file to read: shows a modal open dialog, in which only an existing file can be
// chosen.
using OpenFileChoice = SaveFileChoice;
std::optional<OpenFileChoice> ChooseOpenFile(CWnd* owner, const CString& title);

namespace framework_test {
// Test seam: while set, ChooseSaveFile calls `chooser` instead of showing a dialog; it returns
// the path (the system's bytes) or nothing for a cancel. An empty function restores the dialog.
void SetSaveFileChooser(std::function<std::optional<std::string>()> chooser);
// The same for ChooseOpenFile.
void SetOpenFileChooser(std::function<std::optional<std::string>()> chooser);
} // namespace framework_test
