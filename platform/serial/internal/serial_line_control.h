// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// Applying a line state to an open terminal and reading it back, and the modem control lines.
// Calls retry EINTR and return false with errno set on failure.
#pragma once

#include <termios.h>

#include <cstdint>

#include "platform/serial/internal/serial_line_state.h"

namespace platform::serial {

// The terminal state and its real output rate (termios2; the B-code table where that is missing).
bool ReadLineState(int fd, termios* attrs, std::uint32_t* rate);

// Applies `line` at once (TCSANOW), then its rate through termios2 when it is not a standard one.
bool ApplyLineState(int fd, const LineTermios& line);

enum class ModemLine { Dtr, Rts };

// Raises or drops a modem control line. A device without modem lines (a pseudo-terminal) counts
// as success: there is nothing to hold off.
bool SetModemLine(int fd, ModemLine line, bool raised);

// Puts the line in the break state (on) or ends it (off), at once. A device without break
// control (a pseudo-terminal, a driver that refuses it) makes no break: starting one fails
// (ENOTTY), so nobody waits for it; ending one counts as success.
bool SetBreakState(int fd, bool on);

// What the test seam below sees: a modem line or the break state.
enum class LineSignal { Dtr, Rts, Break };

} // namespace platform::serial

namespace platform::serial_test {

// Test seam: while a recorder is set, every SetModemLine and SetBreakState call (SetCommState's
// included) goes to it instead of the device, on the calling thread, and returns its result. A
// pseudo-terminal has no modem lines, so tests see the calls here. nullptr restores the device
// calls. Set and clear it while no serial handle is in use.
using LineSignalRecorder = bool (*)(platform::serial::LineSignal signal, bool on);
void SetLineSignalRecorder(LineSignalRecorder recorder);

} // namespace platform::serial_test
