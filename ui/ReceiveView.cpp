// The receive view and its counter: both renderings of the received bytes, the displayed text,
// pause and clear, the time stamps that begin lines, and the received count in the status bar and
// the caption.
#include "framework/windows/edit_messages.h"
#include "serial/PortMessages.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

LRESULT CTarveloDlg::OnPortRxByte(WPARAM wParam, LPARAM lParam)
{
    // The log keeps what the port delivered, whatever the screen does with it.
    if (lParam == 1)
        m_log.Add(static_cast<BYTE>(wParam));
    if (m_bHexDisplay != m_bShownHex) {
        m_strReceive = m_bHexDisplay ? m_strRecvHex : m_strRecvText;
        m_bShownHex = m_bHexDisplay;
    }
    if (m_bPauseReceive == 0 && lParam == 1) {
        // The worker's read time of the byte, carried by the message.
        const DWORD readTick = static_cast<DWORD>(GetMessageTime());
        const ReceiveStamps::Marks marks = m_stamps.Next(static_cast<BYTE>(wParam), readTick);
        if (marks.textStamp || marks.hexStamp)
            AddStamps(marks, readTick);
        m_strRecvText.AppendFormat("%c", static_cast<int>(wParam));
        m_strRecvHex.AppendFormat("%02x ", static_cast<unsigned>(wParam));
        if (m_bHexDisplay)
            m_strReceive.AppendFormat("%02x ", static_cast<unsigned>(wParam));
        else
            m_strReceive.AppendFormat("%c", static_cast<int>(wParam));
        ++m_nRecvCount;
        UpdateReceiveStatus();
    }
    SetDlgItemText(IDC_EDIT_RECEIVE, m_strReceive);
    if (m_bFollowNewData)
        ScrollReceiveToEnd();
    return 0;
}

void CTarveloDlg::AddStamps(const ReceiveStamps::Marks& marks, DWORD readTick)
{
    const CString& stamp = m_stamps.Stamp(readTick);
    if (marks.textStamp) {
        m_strRecvText += stamp;
        if (!m_bHexDisplay)
            m_strReceive += stamp;
    }
    if (marks.hexBreak) {
        m_strRecvHex += '\n';
        if (m_bHexDisplay)
            m_strReceive += '\n';
    }
    if (marks.hexStamp) {
        m_strRecvHex += stamp;
        if (m_bHexDisplay)
            m_strReceive += stamp;
    }
}

void CTarveloDlg::ShowTimestamps()
{
    m_stamps.SetOn(m_bTimestamps != 0);
    // Stamps already shown keep their colour after the tick is cleared.
    CWnd* box = GetDlgItem(IDC_EDIT_RECEIVE);
    if (m_bTimestamps && box != nullptr)
        box->SendMessage(EM_SETLINETIMES, TRUE, 0);
}

void CTarveloDlg::UpdateReceiveStatus()
{
    m_wndStatusBar.SetPaneCount(1, ui_text::kReceivePaneFormat, m_nRecvCount, FALSE);
    m_wndStatusBar.InvalidateRect(nullptr, TRUE);
    SetWindowCount(ui_text::kCaptionFormat, m_nRecvCount);
}

// Meant to do nothing: the worker's end changes nothing in the dialog (a restart has already
// started the next one). WM_PORT_WORKER_EXIT shares its number with WM_PORT_SEND_REQUEST; the two
// never meet, one goes to this window and the other to the worker's thread queue.
LRESULT CTarveloDlg::OnPortWorkerExit(WPARAM, LPARAM)
{
    return 0;
}

void CTarveloDlg::OnBnClickedHexDisplay()
{
    // A search runs over the text shown when it began.
    StopFind();
    m_bHexDisplay = m_bHexDisplay == 0 ? 1 : 0;
    // Meant: the receive message with lParam 0 rebuilds the box in the other rendering without
    // counting or logging a byte.
    SendMessage(WM_PORT_RX_BYTE, 0, 0);
}

void CTarveloDlg::OnBnClickedPauseReceive()
{
    m_bPauseReceive = m_bPauseReceive == 0 ? 1 : 0;
}

void CTarveloDlg::OnBnClickedClear()
{
    StopFind();
    m_strRecvHex.Empty();
    m_strRecvText.Empty();
    m_strReceive.Empty();
    m_stamps.Restart();
    UpdateData(FALSE);
}
