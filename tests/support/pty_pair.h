// A pseudo-terminal pair: the serial device of the tests. The slave side is what the code under
// test opens (by slavePath(), for example through platform::serial_test::MapDeviceName); the test
// plays the far end of the line on the master side.
//
// The slave starts in raw mode (no echo, no line editing, no translations). The fixture keeps a
// slave descriptor of its own open, so the pair stays alive when the code under test closes its
// handle, and the slave's state can be read back at any time. Never use /dev/ttyS0 in tests: it
// is the kernel console on the project's machines. The benchmark floods the dialog through the
// same pair (library tarvelo_pty_pair).
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo_test {

class PtyPair {
public:
    // Opens the pair; check ok() (or ASSERT_TRUE(pty.ok()) << pty.error()) before use.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return m_master >= 0 && m_slave >= 0; }
    const std::string& error() const { return m_error; }

    // /dev/pts/N of the slave.
    const std::string& slavePath() const { return m_slavePath; }
    // The master descriptor (non-blocking), -1 once closed.
    int masterFd() const { return m_master; }
    // The fixture's own slave descriptor, -1 once closed.
    int slaveFd() const { return m_slave; }

    // Closing the master hangs the line up: the slave's readers see POLLHUP and EIO or 0-byte reads,
    // and the /dev/pts node disappears.
    void CloseMaster();
    void CloseSlave();

    // Writes every byte to the master, waiting for room while the pty's buffer is full (the code
    // under test must be reading, or this waits until `timeout`). False on error or time-out.
    bool WriteToMaster(const void* data, std::size_t size,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WriteToMaster(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return WriteToMaster(bytes.data(), bytes.size(), timeout);
    }

    // Reads from the master until `count` bytes have arrived or `timeout` has passed; returns what
    // arrived (fewer than `count` on time-out or hang-up).
    std::vector<std::uint8_t> ReadFromMaster(std::size_t count, std::chrono::milliseconds timeout);

    // Puts the slave in the state a fresh terminal has (canonical input, echo, CR to NL, output
    // processing, signals, hang-up on close, 38400 baud): how a pseudo-terminal made by another
    // program starts, and what a program that changed it must give back. False on failure.
    bool MakeSlaveCooked();
    // For tests only (they report through GoogleTest and live in the test support library).
    // The slave's whole line state (termios2, rates included) as bytes, for comparing two moments.
    std::string SlaveLineState() const;

    // The slave's terminal state as the kernel keeps it now, and its real rates (termios2, so also
    // a rate set with BOTHER). Both fail the current test (ADD_FAILURE) if the state cannot be read.
    termios SlaveTermios() const;
    std::uint32_t SlaveOutputRate() const;
    std::uint32_t SlaveInputRate() const;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_error;
};

} // namespace tarvelo_test
