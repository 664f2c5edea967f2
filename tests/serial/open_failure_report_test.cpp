// An open that fails keeps its box ("串口(com1)打开失败!") and, before the box shows, writes one
// line on standard error with the device, the reason and a hint. The worker runs as the dialog
// runs it (ListenThreadProc with a ListenWorkerStart); its standard error goes to a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QMessageBox>
#include <string>
#include <vector>

#include "platform/serial/serial_api.h"
#include "tests/support/event_pump.h"
#include "tests/support/listen_worker.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stderr_capture.h"

namespace {

using tarvelo_test::PtyPair;
using tarvelo_test::PumpUntil;
using tarvelo_test::StandardErrorCapture;

class OpenFailureReportTest : public tarvelo_test::ListenWorkerTest {
protected:
    // Starts a worker on com1, pointed at `path`, waits for its open-failure box and dismisses
    // it; the line that reached standard error by the time the box showed.
    std::string FailToOpen(const std::string& path)
    {
        platform::serial_test::MapDeviceName("com1", path);
        StandardErrorCapture capture;
        StartWorker();
        QMessageBox* box = WaitForOpenFailureBox();
        EXPECT_NE(box, nullptr) << "no open-failure box";
        const std::vector<std::string> lines = capture.LinesWith("cannot open");
        EXPECT_EQ(lines.size(), 1u) << capture.Text();
        if (box != nullptr)
            box->done(QMessageBox::Ok);
        EXPECT_TRUE(PumpUntil([&] { return window->exits == 1; }));
        EXPECT_EQ(capture.LinesWith("cannot open").size(), 1u) << "one line per failure";
        return lines.empty() ? std::string() : lines.front();
    }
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
