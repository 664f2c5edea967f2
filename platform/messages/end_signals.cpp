#include "platform/messages/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace platform {
namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, for the signal handler; -1 when no handler is installed. Lock-free, so
// the handler may read it.
std::atomic<int> g_wakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int)
{
    // Only async-signal-safe calls: one byte into the pipe wakes the user-interface thread.
    const int savedErrno = errno;
    const int fd = g_wakeFd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void RestoreDefaults()
{
    for (int signal : kEndSignals)
        std::signal(signal, SIG_DFL);
}

// Reads the pipe on the user-interface thread and calls the handler once per byte.
class EndSignalReader final : public QObject {
public:
    EndSignalReader(int readFd, int writeFd, std::function<void()> handler)
        : QObject(QCoreApplication::instance()), m_readFd(readFd), m_writeFd(writeFd),
          m_handler(std::move(handler)), m_notifier(readFd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
    }

    ~EndSignalReader() override
    {
        g_reader = nullptr;
        g_wakeFd = -1;
        RestoreDefaults();
        close(m_readFd);
        close(m_writeFd);
    }

private:
    void Drain()
    {
        char bytes[16];
        ssize_t count = 0;
        while ((count = read(m_readFd, bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count; ++i)
                m_handler();
        }
    }

    int m_readFd;
    int m_writeFd;
    std::function<void()> m_handler;
    QSocketNotifier m_notifier;

public:
    // The one installed (user-interface thread only).
    static inline EndSignalReader* g_reader = nullptr;
};

} // namespace

void OnEndSignals(std::function<void()> handler)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    delete EndSignalReader::g_reader;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    EndSignalReader::g_reader = new EndSignalReader(fds[0], fds[1], std::move(handler));
    g_wakeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second delivery takes the default action. SA_RESTART: no call of the
    // program's is broken off with EINTR by a request to end.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int signal : kEndSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace platform
