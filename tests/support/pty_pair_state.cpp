// Pseudo-terminal pair fixture: the slave's state read back, failing the current test when it
// cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/serial/internal/termios2_linux.h"
#include "tests/support/pty_pair.h"

namespace tarvelo_test {

// A failed read is a non-fatal test failure, so a string of the same size still comes back.
std::string PtyPair::SlaveLineState() const
{
    platform::termios2::Snapshot state{};
    if (!platform::termios2::Save(m_slave, &state))
        ADD_FAILURE() << "TCGETS2 on " << m_slavePath << ": " << std::strerror(errno);
    // The length is passed explicitly because the bytes may include zeros, which would otherwise
    // end the string early.
    return std::string(reinterpret_cast<const char*>(state.bytes), sizeof state.bytes);
}

termios PtyPair::SlaveTermios() const
{
    termios attrs{};
    if (tcgetattr(m_slave, &attrs) != 0)
        ADD_FAILURE() << "tcgetattr on " << m_slavePath << ": " << std::strerror(errno);
    return attrs;
}

// The rates come back through two pointers, input then output; null is passed for the one not
// wanted.
std::uint32_t PtyPair::SlaveOutputRate() const
{
    std::uint32_t rate = 0;
    if (!platform::termios2::ReadRates(m_slave, nullptr, &rate))
        ADD_FAILURE() << "TCGETS2 on " << m_slavePath << ": " << std::strerror(errno);
    return rate;
}

std::uint32_t PtyPair::SlaveInputRate() const
{
    std::uint32_t rate = 0;
    // A failure is reported without ending the test, and the caller still gets a rate.
    if (!platform::termios2::ReadRates(m_slave, &rate, nullptr))
        ADD_FAILURE() << "TCGETS2 on " << m_slavePath << ": " << std::strerror(errno);
    return rate;
}

} // namespace tarvelo_test
