#include "serial/PortSetUp.h"

#include <cstdio>

#include "framework/app/win_app.h"
#include "platform/serial/serial_open_failure.h"
#include "serial/LineRequests.h"
#include "serial/ListenWorkerStart.h"
#include "serial/SerialCom.h"
#include "serial/SerialTexts.h"

namespace {

void ShowFailure(const CString& portName, const char* what)
{
    AfxMessageBox(serial_text::kPortPrefix + portName + what, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

SetUpStep SetUpPort(CSerialCom& port, const ListenWorkerStart& start)
{
    if (!port.OpenPort(start.portName))
        return SetUpStep::Open;
    if (!port.ConfigurePort(start.baudRate, start.dataBits, start.parity, start.stopBits))
        return SetUpStep::Configure;
    if (!port.SetPortTimeouts())
        return SetUpStep::Timeouts;
    ApplyTickedLines(port, start.dtr, start.rts);
    return SetUpStep::Done;
}

void ReportSetUpFailure(CSerialCom& port, const CString& portName, SetUpStep step)
{
    switch (step) {
    case SetUpStep::Open:
        // The box says only that the open failed; the line on standard error says why.
        WriteErrorLine(platform::serial::DescribeOpenFailure(portName.ToStdString(),
                                                             static_cast<int>(port.m_dwOpenError)));
        ShowFailure(portName, serial_text::kOpenFailed);
        break;
    case SetUpStep::Configure:
        ShowFailure(portName, serial_text::kConfigureFailed);
        break;
    case SetUpStep::Timeouts:
        ShowFailure(portName, serial_text::kTimeoutsFailed);
        break;
    case SetUpStep::Done:
        break;
    }
    port.ClosePort();
}

void WriteErrorLine(const std::string& text)
{
    const CWinApp* app = AfxGetApp();
    const std::string program = app != nullptr && !app->m_pszAppName.IsEmpty()
                                    ? app->m_pszAppName.ToStdString()
                                    : std::string("tarvelo");
    // Written at once, as one write.
    const std::string line = program + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
