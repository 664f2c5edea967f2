#include "serial/DeviceReturn.h"

#include <algorithm>

#include "framework/app/error_line.h"
#include "serial/ListenWorkerStart.h"
#include "serial/PortSetUp.h"
#include "serial/SerialCom.h"

namespace {

using Clock = std::chrono::steady_clock;

// A node that has just appeared: udev may still be setting its group, a modem manager may be
// probing it. Tried again this often for this long, then once a second.
constexpr std::chrono::milliseconds kSettleRetry{50};
constexpr std::chrono::seconds kSettleTime{5};
constexpr std::chrono::milliseconds kSlowRetry{1000};

DWORD MsUntil(Clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<DWORD>(std::max<long long>(0, left));
}

} // namespace

void LetGoOfVanishedPort(CSerialCom& port, const ListenWorkerStart& start)
{
    port.ClosePort();
    AfxWriteErrorLine(
        platform::serial::DescribeDeviceGone(start.portName.ToStdString(), start.autoReconnect != 0));
}

void CDeviceReturn::StartWatching()
{
    if (!m_watch)
        m_watch = std::make_unique<platform::serial::DeviceArrivalWatch>(m_start.portName.ToStdString());
}

void CDeviceReturn::StopWatching()
{
    m_watch.reset();
    m_appearedAt.reset();
    m_reported.clear();
}

HANDLE CDeviceReturn::WaitHandle() const
{
    return m_watch->WaitHandle();
}

bool CDeviceReturn::DeviceThere()
{
    return m_watch->LookIfDue();
}

DWORD CDeviceReturn::MsUntilLook() const
{
    return m_watch->MsUntilLook();
}

DWORD CDeviceReturn::MsUntilRetry() const
{
    const bool settling = m_appearedAt && Clock::now() - *m_appearedAt < kSettleTime;
    return MsUntil(m_lastTry + (settling ? kSettleRetry : kSlowRetry));
}

void CDeviceReturn::ReadFolderChanges()
{
    // A look, whatever it finds, reads the changes away; the try that follows tells the rest.
    m_watch->LookIfDue();
}

CDeviceReturn::Try CDeviceReturn::TryOpen(CSerialCom& port)
{
    m_lastTry = Clock::now();
    const SetUpFailure failure = SetUpPort(port, m_start);
    if (failure.step == SetUpStep::Done) {
        AfxWriteErrorLine(platform::serial::DescribeDeviceBack(m_start.portName.ToStdString()));
        return Try::Opened;
    }
    port.ClosePort();
    m_lastFailure = failure;
    if (failure.step == SetUpStep::Open &&
        platform::serial::ClassifyOpenFailure(failure.error) == platform::serial::OpenFailureKind::Absent) {
        // Gone again before it could be opened: the watch looks at the next change.
        m_appearedAt.reset();
        return Try::Absent;
    }
    if (!m_appearedAt)
        m_appearedAt = m_lastTry;
    if (m_reported.insert({static_cast<int>(failure.step), failure.error}).second)
        AfxWriteErrorLine(DescribeSetUpFailure(m_start.portName, failure) + "; tried again until it opens");
    return Try::Failed;
}
