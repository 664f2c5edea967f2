#include "serial/DeviceReturn.h"

#include "serial/ListenWorkerStart.h"
#include "serial/PortSetUp.h"
#include "serial/SerialCom.h"

namespace {

using Clock = std::chrono::steady_clock;

// As long as one pass of the read loop on an idle line: stops and requests wait no longer.
constexpr DWORD kPassMs = 100;
// A node that has just appeared: udev may still be setting its group, a modem manager may be
// probing it. Tried again this often, for this long.
constexpr DWORD kSettleRetryMs = 50;
constexpr std::chrono::seconds kSettleTime{5};

} // namespace

void LetGoOfVanishedPort(CSerialCom& port, const ListenWorkerStart& start)
{
    port.ClosePort();
    WriteErrorLine(
        platform::serial::DescribeDeviceGone(start.portName.ToStdString(), start.autoReconnect != 0));
}

bool CDeviceReturn::StopRaisedWithin(DWORD ms)
{
    if (WaitForSingleObject(m_start.stop, ms) != WAIT_OBJECT_0)
        return false;
    // The wait took the auto-reset signal: raised again for the loop's test.
    m_start.stop.SetEvent();
    return true;
}

bool CDeviceReturn::Pass(CSerialCom& port)
{
    if (!m_start.autoReconnect) {
        m_watch.reset();
        m_appearedAt.reset();
        StopRaisedWithin(kPassMs);
        return true;
    }
    if (m_appearedAt) {
        if (StopRaisedWithin(kSettleRetryMs))
            return true;
    } else {
        if (!m_watch)
            m_watch = std::make_unique<platform::serial::DeviceArrivalWatch>(m_start.portName.ToStdString());
        if (!m_watch->WaitForDevice(kPassMs))
            return true;
        m_appearedAt = Clock::now();
    }

    const SetUpStep step = SetUpPort(port, m_start);
    if (step == SetUpStep::Done) {
        m_watch.reset();
        m_appearedAt.reset();
        WriteErrorLine(platform::serial::DescribeDeviceBack(m_start.portName.ToStdString()));
        return true;
    }
    if (step == SetUpStep::Open) {
        switch (platform::serial::ClassifyOpenFailure(static_cast<int>(port.m_dwOpenError))) {
        case platform::serial::OpenFailureKind::Absent:
            // Gone again before it could be opened: the watch looks at the next change.
            m_appearedAt.reset();
            return true;
        case platform::serial::OpenFailureKind::Settling:
            if (Clock::now() - *m_appearedAt < kSettleTime)
                return true;
            break;
        case platform::serial::OpenFailureKind::Other:
            break;
        }
    }
    ReportSetUpFailure(port, m_start.portName, step);
    return false;
}
