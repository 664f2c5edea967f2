// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// The object behind a serial HANDLE: one open terminal device (or, for tests, a plain byte
// stream), its time-outs, its read-ahead and its error state. The device's original line state
// and what a handle leaves unread are kept across handles by serial_line_keeper.h.
// serial_api.cpp forwards the desktop API's calls here; the contract is the one in serial_api.h.
//
// Internal header: program code uses serial_api.h.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/kernel/kernel_object.h"
#include "platform/serial/serial_types.h"
#include "platform/serial/internal/serial_error_counters.h"
#include "platform/serial/serial_device_names.h"
#include "platform/serial/internal/serial_read_ahead.h"

namespace platform::serial {

class SerialDevice final : public KernelObject {
public:
    // Opens the device a CreateFileA name stands for (serial_device_names.h), exclusively, in
    // binary mode; a device whose line a handle of ours left is taken as it was left, read-ahead
    // included (serial_line_keeper.h). nullptr on failure, with errno set (EBUSY when another
    // holder has it).
    static std::unique_ptr<SerialDevice> OpenTerminal(const char* fileName);

    // Wraps a connected byte stream (pipe, socket) that stands in for a device: reads and writes go
    // through the same paths, with no terminal state, no lock, no error counters. Takes `fd`.
    static std::unique_ptr<SerialDevice> AdoptStream(int fd, bool lineMarks, bool abortOnError);

    ~SerialDevice() override;
    SerialDevice* AsSerialDevice() override { return this; }
    // Input: bytes read ahead, or the device's descriptor to poll; a device failed for good (gone,
    // or a line error with nothing left to hand out) is never ready. Output: room to write, or
    // at once on a failed device (its write fails at once).
    bool GetWaitEntry(Readiness readiness, WaitEntry* entry) override;
    // A hang-up the wait saw is remembered for the next read, which returns at once otherwise.
    bool ConsumeReady(Readiness readiness, short revents) override;

    bool GetState(DCB* dcb);
    bool SetState(const DCB& dcb);
    const COMMTIMEOUTS& timeouts() const { return m_timeouts; }
    void SetTimeouts(const COMMTIMEOUTS& timeouts) { m_timeouts = timeouts; }

    bool Read(void* buffer, DWORD toRead, DWORD* read)
    {
        // The common case, kept inline and free of system calls: bytes already read ahead.
        if (m_input.head != m_input.tail && toRead != 0) {
            *read = TakeBuffered(static_cast<std::uint8_t*>(buffer), toRead);
            return true;
        }
        return ReadSlowly(static_cast<std::uint8_t*>(buffer), toRead, read);
    }
    bool Write(const void* buffer, DWORD toWrite, DWORD* written);
    // A modem line or the break state (EscapeCommFunction's functions).
    bool Escape(DWORD function);
    // The device hung up (serial_presence.h's HasHungUp).
    bool HasHungUp() const { return m_hungUp; }

private:
    enum class Fill { Data, Empty, Gone };

    SerialDevice(int fd, bool terminal);
    DWORD TakeBuffered(std::uint8_t* out, DWORD toRead);
    bool ReadSlowly(std::uint8_t* out, DWORD toRead, DWORD* read);
    // Reads what the device's queue holds (up to kLongestRead bytes) into the empty read-ahead.
    Fill FillBuffer();
    void CheckErrorCounters();
    bool ApplyModemLines(const DCB& dcb, bool rtsCts);
    // A permanent failure; `hangUp` when the device itself went away, which lets go of it at once.
    void MarkGone(bool hangUp);

    const int m_fd;
    const bool m_terminal;
    bool m_pseudoTerminal = false;
    DeviceIdentity m_device{}; // a terminal's node
    bool m_socket = false;

    COMMTIMEOUTS m_timeouts{};
    std::optional<DCB> m_applied; // the DCB of the last successful SetState
    bool m_abortOnError = false;
    bool m_parityChecked = false;

    ReadAhead m_input;      // a terminal's is the device's, taken over from the last handle
    bool m_marking = false; // the device delivers PARMRK marks
    std::optional<LineErrorCounts> m_counts; // baseline; nothing when the device has no counters

    bool m_lineError = false; // abort-on-error tripped: writes fail, reads fail once drained
    bool m_gone = false;      // hang-up, EIO or another permanent failure
    bool m_hungUp = false;    // the device went away (poll's hang-up, EIO, ENXIO, ENODEV)
    bool m_lastFillHungUp = false; // FillBuffer's error was the device going away
    bool m_waitSawHangUp = false;  // a wait's poll reported a hang-up
};

} // namespace platform::serial

namespace platform::serial_test {

// Test seam: a serial handle over a connected pipe or socket (see SerialDevice::AdoptStream),
// so that line-error marks, which a pseudo-terminal cannot produce, can be fed to the read path.
// `lineMarks` makes the handle decode PARMRK marks; `abortOnError` is the DCB flag of that name.
// The handle owns `fd`; CloseHandle closes it.
HANDLE AdoptByteStream(int fd, bool lineMarks, bool abortOnError);

} // namespace platform::serial_test
