// Serial devices behind the desktop API's file and comm calls, over termios.
//
// Contract (what program code may rely on):
// - CreateFileA("//./NAME", GENERIC_READ|GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)
//   opens a serial device exclusively and returns INVALID_HANDLE_VALUE on any failure.
//   NAME "comN" (any case, N >= 1) means /dev/ttyS(N-1); a NAME that starts with "/" is an
//   absolute path; any other NAME means /dev/NAME. Only terminal devices open; a path that
//   leaves /dev through ".." is refused, and so is the kernel's active console. The open never
//   blocks on a carrier line. Exclusive: a second open of the same device, from this process or a
//   cooperating program, fails (flock LOCK_EX|LOCK_NB plus TIOCEXCL), and so does an open of a
//   device that another program holds with TIOCEXCL, also as root.
// - GetCommState/SetCommState map a DCB onto termios. SetCommState fails (FALSE) when the device
//   cannot do what the DCB asks (zero baud rate, data bits outside 5..8, 1.5 stop bits with other
//   than 5 data bits, 2 stop bits with 5 data bits, parity or stop codes out of range) and when the
//   line state read back after applying differs from what was asked in what the device keeps.
//   Applied: raw mode, receiver on, modem control lines ignored, no flow control, DTR and RTS
//   held off (devices without modem lines are tolerated), parity checking per fParity, line errors
//   marked (PARMRK) so that abort-on-error can be honoured.
// - GetCommTimeouts/SetCommTimeouts keep the time-outs per handle. ReadFile waits at most
//   ReadTotalTimeoutMultiplier * n + ReadTotalTimeoutConstant ms for its bytes (0/0/0 = wait for
//   at least one byte), returns TRUE with *read = 0 on a time-out. A failed or vanished device
//   (EIO, hang-up) makes ReadFile return FALSE after waiting out the time-out, so a read loop never
//   spins. WriteFile writes everything and waits as long as the device needs (no time-out).
// - With fAbortOnError set, a line error (parity or framing error, break, overrun) puts the handle
//   in an error state: every later ReadFile and WriteFile fails at once (ReadFile still waits out
//   its time-out) until the handle is closed. A real 0xFF byte is received as one 0xFF.
// - EscapeCommFunction raises (SETDTR, SETRTS) or drops (CLRDTR, CLRRTS) a modem line, or starts
//   (SETBREAK) or ends (CLRBREAK) a break, at once. A device without modem lines (a
//   pseudo-terminal) takes the modem-line calls as done: TRUE. A device without break control (a
//   pseudo-terminal, a driver that refuses it) makes no break: SETBREAK returns FALSE (ENOTTY),
//   so a caller holds nothing; CLRBREAK returns TRUE. The line keeps the state until the next
//   SetCommState, which sets DTR and RTS from its DCB. FALSE for any other function (EINVAL), a
//   handle that is not a terminal, or a device that fails the call.
// - CloseHandle (platform/kernel/kernel_object.h) closes the handle and releases the lock; the
//   line state stays (see below).
// All calls on one handle come from one thread; different handles are independent.
//
// In detail:
// - CreateFileA ignores the access and share arguments (always read/write, always exclusive),
//   accepts only OPEN_EXISTING, and refuses FILE_FLAG_OVERLAPPED and a template handle. On failure
//   errno says why: ENOENT (no such device, an empty name, a name leaving /dev), ENOTTY (not a
//   terminal device), EPERM (a console device), EBUSY (held by another handle or program),
//   kExclusiveWithoutHolder (serial_types.h: a pseudo-terminal marked exclusive that no process holds: the flag
//   outlived the program that set it), EINVAL
//   (bad arguments), or what open() said (EACCES: no permission). serial_open_failure.h puts
//   these in words. A device is checked before it is opened, so a name never reaches the console
//   or a device that is not a terminal. The first open of a device in this process puts it in
//   binary mode at once (rate, framing and flow control untouched).
// - Between handles the line stays as this process last set it: CloseHandle changes nothing on
//   the line, and the next handle on the same device starts with that line and reads on where the
//   last one stopped (what it had read ahead, its place in a mark), exactly as the last one would
//   have read. The line state the device had before this process first opened it is restored
//   once: when a CreateFileA for another device (or for a name that leads to none) finds no handle
//   of this process on it, when the last such handle closes after that, or when the process exits
//   through std::exit or a return from main (handles still open included). A device that vanished
//   meanwhile is skipped quietly. Between handles the process keeps a descriptor of its own on
//   the device, without the lock.
// - GetCommState reads the device; the DTR and RTS modes, fAbortOnError and the fields termios has
//   no place for are those of the last SetCommState on this handle (before it: DTR and RTS enabled,
//   as the kernel leaves them at open, and fAbortOnError 0).
// - SetCommState also refuses what this layer cannot do: DSR flow control or sensitivity, DTR
//   handshake, RTS toggle, fNull, fErrorChar, XON/XOFF with XonChar == XoffChar. A refused or failed
//   call leaves the line as it was. The rate read back may differ from the one asked by 1% at most.
//   A pseudo-terminal always runs 8 data bits without parity; there that is not a failure, and
//   GetCommState reports what the pty keeps.
// - ReadFile returns as soon as at least one byte is there, with as many as are there up to the
//   count. ReadIntervalTimeout 0xFFFFFFFF with both read totals 0 returns at once, and then also
//   fails at once; other interval values are not used. Any other failing read waits out its
//   time-out, or 100 ms when it has none. A serial handle can be waited for with
//   MsgWaitForMultipleObjects (platform/kernel/multiple_wait.h): ready for input when a read
//   would return bytes or report a hang-up, never again once the handle has failed for good;
//   ready for output when a byte can be written without blocking (or the write would fail).
// - Line errors seen with fAbortOnError: parity errors (with fParity and a parity), framing errors
//   and breaks, from the byte stream; overruns, from the driver's counters where the driver keeps
//   them (counted from the last SetCommState). The bytes received before the error are still
//   returned, then the handle fails for good. Without fAbortOnError a byte received with an error
//   is delivered as received and a break as one 0x00.
// - WriteFile with WriteTotalTimeoutMultiplier/Constant set returns TRUE with fewer bytes written
//   when they run out; multiplier 0 with constant 0xFFFFFFFF writes what the device takes now and
//   returns at once (this layer's own setting, the counterpart of the read's). It fails at once after a hang-up and in the error state; *bytesWritten then
//   says how many bytes went out before the failure.
// - Overlapped I/O is not supported: ReadFile and WriteFile with an OVERLAPPED fail.
#pragma once

#include <string>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/win_types.h"
#include "platform/serial/serial_device_names.h"
#include "platform/serial/serial_types.h"

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL GetCommState(HANDLE file, DCB* dcb);
BOOL SetCommState(HANDLE file, DCB* dcb);
BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);
BOOL EscapeCommFunction(HANDLE file, DWORD function);

namespace platform::serial {
// The program lets go of its port for a while: every device whose line this process kept between
// handles and that no handle holds gets its line state back and its kept descriptor closed now; a
// handle still open gives it back when it closes. The next open keeps a line again.
void ReleaseKeptLines();
} // namespace platform::serial

