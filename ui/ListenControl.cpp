// Starting, stopping and restarting the listen worker.
#include "framework/strings/decimal.h"
#include "framework/app/win_app.h"
#include "platform/desktop/desktop_api.h"
#include "platform/kernel/threads.h"
#include "serial/ListenThread.h"
#include "serial/PortReport.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

namespace {
// How long the user-interface thread waits for a worker to end.
constexpr DWORD kStopWaitMs = 10000;
}  // namespace

BOOL CTarveloDlg::StartListenThread()
{
    if (m_bListenRunning)
        return TRUE;
    // Every worker gets a stop signal of its own: a late worker keeps its raised signal.
    m_evStop = CEvent(FALSE, FALSE);

    auto* start = new ListenWorkerStart;
    start->portName = m_strPort;
    start->baudRate = static_cast<DWORD>(DecimalToInt(m_strBaud));
    start->dataBits = static_cast<BYTE>(DecimalToInt(m_strDataBits) & 0xFF);
    start->stopBits = static_cast<BYTE>(m_cbStopBits.GetCurSel());
    start->parity = static_cast<BYTE>(m_cbParity.GetCurSel());
    start->dtr = m_bDtr;
    start->rts = m_bRts;
    start->autoReconnect = m_bAutoReconnect;
    start->dialog = GetSafeHwnd();
    start->stop = m_evStop;
    start->sendState = m_sendState;
    start->fileSlot = m_fileSlot;
    m_portReport = std::make_shared<PortReportBoard>();
    start->portReport = m_portReport;

    unsigned threadId = 0;
    const std::uintptr_t thread = BeginThreadEx(nullptr, 0, &ListenThreadProc, start, 0, &threadId);
    if (thread == 0) {
        delete start;
        AfxMessageBox(ui_text::kThreadStartFailed, MB_OK | MB_ICONEXCLAMATION);
        ExitProcess(1);
    }
    m_hListenThread = reinterpret_cast<HANDLE>(thread);
    m_dwListenThreadId = threadId;
    m_bListenRunning = 1;
    m_bSetUpFailed = 0;
    // Until the worker's first report.
    ShowPortState(m_strPort + ui_text::kPaneOpening);
    return TRUE;
}

void CTarveloDlg::StopListenThread()
{
    if (!m_bListenRunning)
        return;
    m_evStop.SetEvent();
    WaitForSingleObject(m_hListenThread, kStopWaitMs);
    CloseHandle(m_hListenThread);
    m_hListenThread = nullptr;
    m_bListenRunning = 0;
    // Reports still on their way from it are not shown.
    m_portReport.reset();
    EndFileSend();
}

void CTarveloDlg::RestartListenThread()
{
    StopListenThread();
    StartListenThread();
    ResumeClosedPort();
}
