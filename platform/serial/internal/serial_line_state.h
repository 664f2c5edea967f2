// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// The line state of a serial device in both forms, DCB and termios, and the pure mapping between
// them. Nothing here touches a device; serial_line_control.h applies the result.
//
// DCB -> termios (TermiosFromDcb):
// - Raw binary transfer (the cfmakeraw set of flags), receiver on (CREAD), modem status lines
//   ignored (CLOCAL), no hang-up on close (HUPCL off). VMIN=1, VTIME=0: the device is kept in
//   non-blocking mode, where this combination makes an empty read fail with EAGAIN and a read of 0
//   bytes mean hang-up (VMIN=0 would make both return 0).
// - ByteSize 5..8 -> CS5..CS8. Parity: odd PARENB|PARODD, even PARENB, mark PARENB|CMSPAR|PARODD,
//   space PARENB|CMSPAR. StopBits ONE5STOPBITS (5 data bits only) and TWOSTOPBITS -> CSTOPB.
// - Error visibility: INPCK when fParity is set, and also when fAbortOnError is set with no parity
//   (INPCK then only makes framing errors reported). PARMRK whenever INPCK or fAbortOnError is set:
//   line errors and breaks then arrive in-band as 0xFF 0x00 x and a data byte 0xFF as 0xFF 0xFF
//   (see serial_line_marks.h). IGNPAR, IGNBRK, BRKINT are always off, so nothing is dropped
//   silently and a break never flushes the queues.
// - Flow control: IXON from fOutX, IXOFF from fInX (XonChar/XoffChar -> VSTART/VSTOP), never IXANY;
//   CRTSCTS when fOutxCtsFlow or fRtsControl == RTS_CONTROL_HANDSHAKE (the kernel has one bit for
//   both directions).
// - Rate: a standard rate as its B-code (cfsetispeed/cfsetospeed); any other rate is flagged for
//   termios2 (BOTHER), and the B-code field keeps B38400 as a placeholder until then.
//
// termios -> DCB (DcbFromTermios) reads the same fields back; what termios cannot hold (the DTR and
// RTS modes, fAbortOnError, the limits and the error/event characters) comes from the DCB last
// applied to the handle.
#pragma once

#include <termios.h>

#include <cstdint>

#include "platform/serial/serial_types.h"

namespace platform::serial {

enum class DcbCheck {
    Ok,
    BadRate,      // BaudRate 0
    BadByteSize,  // outside 5..8
    BadParity,    // outside NOPARITY..SPACEPARITY
    BadStopBits,  // outside ONESTOPBIT..TWOSTOPBITS, 1.5 with other than 5 data bits, 2 with 5
    BadFlowChars, // software flow control with XonChar == XoffChar
    NotSupported, // DSR flow or sensitivity, DTR handshake, RTS toggle, fNull, fErrorChar
};

DcbCheck CheckDcb(const DCB& dcb);

struct LineTermios {
    termios attrs{};
    std::uint32_t rate = 0;    // bits per second
    bool standardRate = false; // attrs carries the rate; otherwise set it through termios2
};

// The terminal state for `dcb`, built on `current` (the line discipline and the control characters
// the DCB does not govern are kept). Requires CheckDcb(dcb) == DcbCheck::Ok.
LineTermios TermiosFromDcb(const DCB& dcb, const termios& current);

// The DCB that describes `attrs` running at `rate` bits per second. `lastApplied` is the DCB most
// recently applied to the handle, or nullptr (then DTR and RTS read as enabled, which is how the
// kernel leaves them at open, and fAbortOnError as 0).
DCB DcbFromTermios(const termios& attrs, std::uint32_t rate, const DCB* lastApplied);

// Binary transfer without touching rate, framing or flow control: applied when a device is opened,
// so reads and writes pass bytes unchanged even before the first SetCommState.
void MakeBinary(termios* attrs);

// Whether the device kept what was asked: the rate (within 1%, the tolerance of an asynchronous
// line), CSTOPB, PARODD, CMSPAR, INPCK, PARMRK, CRTSCTS, IXON and IXOFF always, CSIZE and PARENB
// except on a pseudo-terminal, which silently forces CS8 and clears PARENB.
bool DeviceKept(const LineTermios& wanted, const termios& got, std::uint32_t gotRate, bool pseudoTerminal);

// The standard rates: the B-code for a rate (B0 when there is none), and back (0 for BOTHER or an
// unknown code).
speed_t SpeedCodeForRate(std::uint32_t rate);
std::uint32_t RateForSpeedCode(speed_t code);

} // namespace platform::serial
