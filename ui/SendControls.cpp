// The send controls: the send button, the hex-send flag, the auto-send timer and the sent count
// in the status bar.
#include "framework/strings/decimal.h"
#include "platform/kernel/thread_queue.h"
#include "serial/FileSend.h"
#include "serial/PortMessages.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

void CTarveloDlg::OnBnClickedSend()
{
    GetDlgItemText(IDC_EDIT_SEND, m_strSend);
    PublishSendState();
    PostThreadMessageA(m_dwListenThreadId, WM_PORT_SEND_REQUEST, 0, 0);
}

// Meant: the log's and the find's timers are taken by their ids and every other id is the
// auto-send timer.
void CTarveloDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == IDT_LOG_FLUSH) {
        FlushLog();
        return;
    }
    if (nIDEvent == IDT_FIND) {
        RunFindSlice();
        return;
    }
    if (nIDEvent == IDT_STATE_PANE) {
        // A file send's end has been shown long enough: the port's state again (unless another
        // send has begun meanwhile).
        KillTimer(IDT_STATE_PANE);
        if (!m_fileSend) {
            m_bPaneShowsFile = 0;
            ShowPortState(m_strPortState);
        }
        return;
    }
    GetDlgItemText(IDC_EDIT_SEND, m_strSend);
    PublishSendState();
    PostThreadMessageA(m_dwListenThreadId, WM_PORT_SEND_REQUEST, 0, 0);
    Default();
}

void CTarveloDlg::OnBnClickedAutoSend()
{
    if (m_bAutoSend)
        KillTimer(IDT_AUTO_SEND);
    m_bAutoSend = m_bAutoSend == 0 ? 1 : 0;
    if (m_bAutoSend) {
        GetDlgItemText(IDC_EDIT_INTERVAL, m_strInterval);
        // Handed over unchanged as an unsigned period: a negative interval is a very long one.
        const UINT period = static_cast<UINT>(DecimalToInt(m_strInterval));
        SetTimer(IDT_AUTO_SEND, period, nullptr);
    }
}

void CTarveloDlg::OnBnClickedHexSend()
{
    m_bHexSend = m_bHexSend == 0 ? 1 : 0;
    PublishSendState();
}

LRESULT CTarveloDlg::OnPortTxByte(WPARAM, LPARAM)
{
    ++m_nSendCount;
    m_wndStatusBar.SetPaneCount(0, ui_text::kSendPaneFormat, m_nSendCount, FALSE);
    if (m_fileSend && !m_fileSend->Finished())
        ShowFileProgress();
    m_wndStatusBar.InvalidateRect(nullptr, TRUE);
    return 0;
}
