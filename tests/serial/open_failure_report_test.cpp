// An open that fails keeps its box ("串口(com1)打开失败!") and, before the box shows, writes one
// line on standard error with the device, the reason and a hint. The worker runs as the dialog
// runs it (ListenThreadProc with a ListenWorkerStart); its standard error goes to a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QMessageBox>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/sync/event.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/waitable.h"
#include "platform/messages/window_messages.h"
#include "platform/serial/serial_api.h"
#include "serial/ListenThread.h"
#include "serial/PortMessages.h"
#include "serial/SendState.h"
#include "tests/support/event_pump.h"
#include "tests/support/pty_pair.h"
#include "tests/support/qt_app.h"

namespace {

using namespace std::chrono_literals;
using tarvelo_test::PtyPair;
using tarvelo_test::PumpFor;
using tarvelo_test::PumpUntil;
using tarvelo_test::VisibleMessageBoxes;

// "串口(com1)打开失败!"
const char* const kOpenFailedCom1 =
    "\xe4\xb8\xb2\xe5\x8f\xa3(com1)\xe6\x89\x93\xe5\xbc\x80\xe5\xa4\xb1\xe8\xb4\xa5!";

class ExitCounter : public platform::WindowTarget {
public:
    LRESULT HandleMessage(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_PORT_WORKER_EXIT)
            ++exits;
        return 0;
    }
    QWidget* Widget() const override { return nullptr; }
    int exits = 0;
};

// Standard error into a pipe while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_saved = dup(STDERR_FILENO);
        dup2(m_pipe[1], STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
        for (int fd : m_pipe) {
            if (fd >= 0)
                close(fd);
        }
    }
    // What has been written so far.
    std::string Text()
    {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(m_pipe[0], buffer, sizeof buffer)) > 0)
            m_text.append(buffer, static_cast<std::size_t>(got));
        return m_text;
    }
    // The lines written that contain `part`.
    std::vector<std::string> LinesWith(const std::string& part)
    {
        std::vector<std::string> lines;
        const std::string text = Text();
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line =
                text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (line.find(part) != std::string::npos)
                lines.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    std::string m_text;
};

class OpenFailureReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        tarvelo_test::EnsureQtApplication();
        platform::InitUiThread();
        hwnd = platform::RegisterWindow(&window);
    }

    void TearDown() override
    {
        for (int round = 0; round < 50 && !VisibleMessageBoxes().empty(); ++round) {
            for (QMessageBox* box : VisibleMessageBoxes())
                box->done(QMessageBox::Ok);
            PumpFor(20ms);
        }
        if (thread != nullptr) {
            stop.SetEvent();
            EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
            CloseHandle(thread);
        }
        PumpFor(20ms);
        platform::UnregisterWindow(hwnd);
        platform::serial_test::ClearDeviceNameMap();
    }

    // Starts a worker on com1, pointed at `path`, waits for its open-failure box and dismisses
    // it; the line that reached standard error by the time the box showed.
    std::string FailToOpen(const std::string& path)
    {
        platform::serial_test::MapDeviceName("com1", path);
        StandardErrorCapture capture;
        auto* start = new ListenWorkerStart;
        start->portName = "com1";
        start->baudRate = 9600;
        start->dataBits = 8;
        start->dialog = hwnd;
        start->stop = stop;
        start->sendState = std::make_shared<SendState>();
        unsigned id = 0;
        thread = reinterpret_cast<HANDLE>(BeginThreadEx(nullptr, 0, &ListenThreadProc, start, 0, &id));
        EXPECT_NE(thread, nullptr);
        QMessageBox* box = nullptr;
        EXPECT_TRUE(PumpUntil([&] {
            for (QMessageBox* shown : VisibleMessageBoxes()) {
                if (shown->text() == QString::fromUtf8(kOpenFailedCom1))
                    box = shown;
            }
            return box != nullptr;
        })) << "no open-failure box";
        const std::vector<std::string> lines = capture.LinesWith("cannot open");
        EXPECT_EQ(lines.size(), 1u) << capture.Text();
        if (box != nullptr)
            box->done(QMessageBox::Ok);
        EXPECT_TRUE(PumpUntil([&] { return window.exits == 1; }));
        EXPECT_EQ(capture.LinesWith("cannot open").size(), 1u) << "one line per failure";
        return lines.empty() ? std::string() : lines.front();
    }

    ExitCounter window;
    HWND hwnd = 0;
    CEvent stop{FALSE, FALSE};
    HANDLE thread = nullptr;
};

// The line starts with the program's name, as the box's caption does (the test program's here).
std::string Program()
{
    return "tarvelo: ";
}

// The reasons themselves are DescribeOpenFailure's (serial_open_failure_test.cpp); here, the
// worker's wiring: the whole line, with the name the dialog gave and the error its own open left.
TEST_F(OpenFailureReportTest, AMissingDevice)
{
    EXPECT_EQ(FailToOpen("/dev/pts/no-such-terminal"),
              Program() +
                  "cannot open /dev/pts/no-such-terminal (com1): no such device; the port list offers the "
                  "serial ports present");
}

TEST_F(OpenFailureReportTest, APortAnotherProgramHoldsExclusively)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const int holder = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
    const std::string line = FailToOpen(pty.slavePath());
    close(holder);
    EXPECT_EQ(line, Program() + "cannot open " + pty.slavePath() +
                        " (com1): held by another program; close it first "
                        "(fuser -v " +
                        pty.slavePath() + " names it)");
}

} // namespace
