/*
 * Takes a port from closed to ready in a fixed order: open, line settings, time-outs, modem lines.
 * The first refused step ends the sequence and comes back as a SetUpFailure, which the other two
 * functions switch on to pick a message box or a line of text. An open failure also carries the
 * error number that CSerialCom saved, so the reason can still be worded later.
 */
#include "serial/PortSetUp.h"

#include "framework/app/error_line.h"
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

SetUpFailure SetUpPort(CSerialCom& port, const ListenWorkerStart& start)
{
    if (!port.OpenPort(start.portName))
        return {SetUpStep::Open, static_cast<int>(port.m_dwOpenError)};
    if (!port.ConfigurePort(start.baudRate, start.dataBits, start.parity, start.stopBits))
        return {SetUpStep::Configure, 0};
    if (!port.SetPortTimeouts())
        return {SetUpStep::Timeouts, 0};
    // Comes last because ConfigurePort writes the DTR and RTS controls as disabled, which would
    // undo lines raised earlier.
    ApplyTickedLines(port, start.dtr, start.rts);
    return {};
}

void ReportSetUpFailure(CSerialCom& port, const CString& portName, const SetUpFailure& failure)
{
    switch (failure.step) {
    case SetUpStep::Open:
        // The box says only that the open failed; the line on standard error says why.
        AfxWriteErrorLine(DescribeSetUpFailure(portName, failure));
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
    // Needed when reading the time-outs failed, which leaves the port open; after an Open or
    // Configure failure the handle is already invalid and this does nothing.
    port.ClosePort();
}

std::string DescribeSetUpFailure(const CString& portName, const SetUpFailure& failure)
{
    switch (failure.step) {
    case SetUpStep::Open:
        return platform::serial::DescribeOpenFailure(portName.ToStdString(), failure.error);
    case SetUpStep::Configure:
        return platform::serial::DescribeSetUpRefusal(portName.ToStdString(), "the line settings");
    case SetUpStep::Timeouts:
        return platform::serial::DescribeSetUpRefusal(portName.ToStdString(), "the time-outs");
    case SetUpStep::Done:
        break;
    }
    return {};
}
