// tarvelo_screenshot: renders the main window in a realistic state and saves it as a PNG (the
// README's screenshot). It runs the real dialog on "ttyUSB0" at 115200 baud, the name pointed at
// a pseudo-terminal of its own, plays a device on the far end (a few lines of text, one of them Chinese), sends one line,
// and grabs the window's client area (the frame and caption belong to the window manager) once
// everything is on screen. Not a test; never opens a real port.
//
// Usage: QT_QPA_PLATFORM=offscreen tarvelo_screenshot [output.png]
// The docs picture is taken on a 1920 x 1080 screen:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb tarvelo_screenshot docs/screenshot.png
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <cstdio>
#include <functional>
#include <string>

#include "framework/strings/gbk.h"
#include "framework/app/win_app.h"
#include "platform/serial/serial_api.h"
#include "res/catalog.h"
#include "res/resource.h"
#include "ui/TarveloDlg.h"

namespace {

// Installs the resources, as the program's application object does.
class ScreenshotApp : public CWinApp {
public:
    ScreenshotApp() : CWinApp("Tarvelo") { res::InstallResources(); }
};

// The dialog with its status bar readable.
class ShownDlg : public CTarveloDlg {
public:
    explicit ShownDlg(const StartSettings& start) : CTarveloDlg(start) {}
    CString PaneText(int pane) const { return m_wndStatusBar.GetPaneText(pane); }
};

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// The far end of the line: a pseudo-terminal pair in raw mode.
struct Line {
    int master = -1;
    int slave = -1;
    std::string slavePath;

    bool Open()
    {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        slavePath = name;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        return true;
    }
    ~Line()
    {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    bool Write(const std::string& bytes) const
    {
        return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Reads whatever the program sent, so the line never fills up.
    void Drain() const
    {
        char buffer[256];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
    }
    unsigned SlaveSpeed() const
    {
        termios state{};
        return tcgetattr(slave, &state) == 0 ? cfgetospeed(&state) : 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshot.png");
    ScreenshotApp app;
    AfxPrepareBeforeApplication();
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvelo"));
    AfxInitUserInterface();

    Line line;
    if (!line.Open()) {
        std::perror("openpty");
        return 1;
    }
    platform::serial_test::MapDeviceName("ttyUSB0", line.slavePath);

    int code = 0;
    {
        StartSettings start;
        start.port = "ttyUSB0";
        start.baud = "115200";
        ShownDlg dlg(start);
        app.m_pMainWnd = &dlg;
        if (!dlg.CreateModal()) {
            std::fprintf(stderr, "the main dialog could not be created\n");
            return 1;
        }
        if (!PumpUntil([&] { return line.SlaveSpeed() == B115200; }, 5000)) {
            std::fprintf(stderr, "the program did not open the port\n");
            code = 1;
        }

        // A device that reports its readings; one line in Chinese (GBK on the wire).
        const std::string received = "Tarvelo sensor board v2.1 ready\r\n"
                                     "T=23.5C RH=41% P=1013hPa\r\n"
                                     "T=23.6C RH=41% P=1013hPa\r\n" +
                                     UnicodeToGbk(QString::fromUtf8("温度 23.6℃ 湿度 41%")).ToStdString() +
                                     "\r\n"
                                     "T=23.6C RH=42% P=1012hPa\r\n"
                                     "OK\r\n";
        line.Write(received);
        const QString count = QStringLiteral("(%1)").arg(received.size());
        if (!PumpUntil([&] { return dlg.Widget()->windowTitle().startsWith(count); }, 5000)) {
            std::fprintf(stderr, "the received bytes did not arrive\n");
            code = 1;
        }

        // The user sends one command.
        dlg.SetDlgItemText(IDC_EDIT_SEND, CString("AT+READ?"));
        if (auto* send = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_BUTTON_SEND)->Widget())) {
            send->setFocus(Qt::MouseFocusReason); // where a click leaves it
            send->click();
        }
        PumpUntil(
            [&] {
                line.Drain();
                return dlg.PaneText(0).ToStdString().ends_with(" 8");
            },
            5000);
        Pump(300); // every pending frame painted

        if (!dlg.Widget()->grab().save(output, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
            code = 1;
        }
        dlg.DestroyModal();
        app.m_pMainWnd = nullptr;
    }
    platform::serial_test::ClearDeviceNameMap();
    return code;
}
