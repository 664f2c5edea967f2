// The object behind a serial HANDLE: one open terminal device (or, for tests, a plain byte
// stream), its saved original state, its time-outs, its read-ahead buffer and its error state.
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
#include "platform/serial/serial_error_counters.h"
#include "platform/serial/serial_line_marks.h"
#include "platform/serial/termios2_linux.h"

namespace platform::serial {

// Which device node a terminal handle has open: number, inode and change time.
struct DeviceIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    time_t changedSeconds = 0;
    long changedNanoseconds = 0;
    bool operator==(const DeviceIdentity&) const = default;
};

class SerialDevice final : public KernelObject {
public:
    // Opens the device a CreateFileA name stands for (serial_device_names.h), exclusively, in
    // binary mode. nullptr on failure, with errno set (EBUSY when another holder has it).
    static std::unique_ptr<SerialDevice> OpenTerminal(const char* fileName);

    // Wraps a connected byte stream (pipe, socket) that stands in for a device: reads and writes go
    // through the same paths, with no terminal state, no lock, no error counters. Takes `fd`.
    static std::unique_ptr<SerialDevice> AdoptStream(int fd, bool lineMarks, bool abortOnError);

    ~SerialDevice() override;
    SerialDevice* AsSerialDevice() override { return this; }

    bool GetState(DCB* dcb);
    bool SetState(const DCB& dcb);
    const COMMTIMEOUTS& timeouts() const { return m_timeouts; }
    void SetTimeouts(const COMMTIMEOUTS& timeouts) { m_timeouts = timeouts; }

    bool Read(void* buffer, DWORD toRead, DWORD* read)
    {
        // The common case, kept inline and free of system calls: bytes already read ahead.
        if (m_head != m_tail && toRead != 0) {
            *read = TakeBuffered(static_cast<std::uint8_t*>(buffer), toRead);
            return true;
        }
        return ReadSlowly(static_cast<std::uint8_t*>(buffer), toRead, read);
    }
    bool Write(const void* buffer, DWORD toWrite, DWORD* written);

private:
    enum class Fill { Data, Empty, Gone };

    SerialDevice(int fd, bool terminal);
    DWORD TakeBuffered(std::uint8_t* out, DWORD toRead);
    bool ReadSlowly(std::uint8_t* out, DWORD toRead, DWORD* read);
    // Reads at most `limit` bytes of the device's queue into the read-ahead buffer; `taken` gets
    // how many were read from the device (marks included).
    Fill FillBuffer(std::size_t limit, std::size_t* taken = nullptr);
    // Hands out first what the last handle on this device read ahead and left (see the .cpp).
    void TakeLeftovers();
    void CheckErrorCounters();
    bool ApplyModemLines(const DCB& dcb, bool rtsCts);
    // Restores the line state the device had before this handle and keeps every byte queued
    // under this handle's marking, decoded, for the next handle.
    std::string RestoreAndKeepQueued();

    const int m_fd;
    const bool m_terminal;
    bool m_pseudoTerminal = false;
    DeviceIdentity m_device{}; // a terminal's node
    bool m_socket = false;
    std::optional<termios2::Snapshot> m_original;

    COMMTIMEOUTS m_timeouts{};
    std::optional<DCB> m_applied; // the DCB of the last successful SetState
    bool m_abortOnError = false;
    bool m_parityChecked = false;

    // Read-ahead: m_buffer[m_head, m_tail) holds decoded bytes not yet returned. Raw input is read
    // to m_buffer + 1 and decoded in place (see LineMarkDecoder).
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
    bool m_marking = false; // the device delivers PARMRK marks
    // Bytes at the head of the device's queue that were taken in before marking was switched on
    // (between two handles, say): read as they are, not decoded.
    std::size_t m_unmarkedQueued = 0;
    LineMarkDecoder m_decoder;
    std::optional<LineErrorCounts> m_counts; // baseline; nothing when the device has no counters

    bool m_lineError = false; // abort-on-error tripped: writes fail, reads fail once drained
    bool m_gone = false;      // hang-up, EIO or another permanent failure
};

} // namespace platform::serial

namespace platform::serial_test {

// Test seam: a serial handle over a connected pipe or socket (see SerialDevice::AdoptStream),
// so that line-error marks, which a pseudo-terminal cannot produce, can be fed to the read path.
// `lineMarks` makes the handle decode PARMRK marks; `abortOnError` is the DCB flag of that name.
// The handle owns `fd`; CloseHandle closes it.
HANDLE AdoptByteStream(int fd, bool lineMarks, bool abortOnError);

} // namespace platform::serial_test
