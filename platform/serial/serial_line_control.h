// Applying a line state to an open terminal and reading it back, and the modem control lines.
// Calls retry EINTR and return false with errno set on failure.
#pragma once

#include <termios.h>

#include <cstdint>

#include "platform/serial/serial_line_state.h"

namespace platform::serial {

// The terminal state and its real output rate (termios2; the B-code table where that is missing).
bool ReadLineState(int fd, termios* attrs, std::uint32_t* rate);

// Applies `line` at once (TCSANOW), then its rate through termios2 when it is not a standard one.
bool ApplyLineState(int fd, const LineTermios& line);

enum class ModemLine { Dtr, Rts };

// Raises or drops a modem control line. A device without modem lines (a pseudo-terminal) counts
// as success: there is nothing to hold off.
bool SetModemLine(int fd, ModemLine line, bool raised);

} // namespace platform::serial
