// Opening a document or web address with the desktop's default application.
#pragma once

#include <functional>
#include <string>

#include "platform/kernel/win_types.h"

using HINSTANCE = std::uintptr_t;

// With the verb "open" (or none): starts the desktop's opener (xdg-open, found on PATH) on
// `file`, passed as a single argument with no shell in between, and returns at once without
// waiting for it. The opener inherits no descriptor beyond stdin, stdout and stderr and runs in
// a session of its own. Returns a value above 32 on success, as the platform does, and 2 (file
// not found) when no opener could start, for an empty file, for a file beginning with "-"
// (which the opener would take for an option) and for any other verb. The owner, parameters,
// directory and show command are not used.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand);

namespace platform::shell_test {
// Replaces the opener (tests never start a browser); an empty function restores the default.
// The replacement returns whether the opener started.
void SetOpener(std::function<bool(const std::string& address)> opener);
} // namespace platform::shell_test
