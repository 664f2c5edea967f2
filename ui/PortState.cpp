// The status bar's state pane and letting the port go: the worker's reports of its port's state
// (open with its settings, gone and waiting, failed and why), the port let go by the user
// (关闭串口, F6) and taken back (打开串口, F5, or any settings change), and a file send's progress
// and end.
#include <cerrno>

#include "framework/app/win_app.h"
#include "framework/strings/decimal.h"
#include "framework/windows/input_translation.h"
#include "framework/windows/menu.h"
#include "platform/kernel/append_file.h"
#include "platform/serial/serial_api.h"
#include "serial/FileSend.h"
#include "serial/PortMessages.h"
#include "serial/PortReport.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

namespace {
// The state pane sits between the receive count and the link.
constexpr int kStatePane = 2;
// A file send's end stays in the pane this long, then the port's state is back.
constexpr UINT kFileEndShownMs = 5000;

CString BytesText(const FileSend::End& end)
{
    CString text;
    if (end.size >= 0)
        text.Format(ui_text::kPaneFileBytesOf, end.sent, end.size);
    else
        text.Format(ui_text::kPaneFileBytes, end.sent);
    return text;
}

CString FailureText(const FileSend::End& end)
{
    const CString system = end.error != 0 ? CString(AppendFile::ErrorText(end.error).c_str()) : CString();
    if (end.what == FileSend::kNoPort)
        return ui_text::kFileFailNoPort;
    if (end.what == FileSend::kDeviceGone)
        return ui_text::kFileFailDeviceGone;
    if (end.what == FileSend::kRead)
        return ui_text::kFileFailRead + system;
    if (end.what == FileSend::kWrite)
        return ui_text::kFileFailWrite + system;
    return system;
}
} // namespace

LRESULT CTarveloDlg::OnPortState(WPARAM, LPARAM)
{
    // A late worker's report reads the board of the one running now, or nothing.
    if (!m_portReport)
        return 0;
    const PortReport report = m_portReport->Latest();
    if (report.state == ListenState::SettingUp)
        return 0;
    m_bSetUpFailed = report.state == ListenState::Stopping ? 1 : 0;
    ShowPortState(report.text);
    return 0;
}

void CTarveloDlg::ShowPortState(const CString& text)
{
    m_strPortState = text;
    if (!m_bPaneShowsFile)
        SetStatePane(text, text);
}

void CTarveloDlg::SetStatePane(const CString& text, const CString& tip)
{
    m_wndStatusBar.SetPaneText(kStatePane, text, FALSE);
    m_wndStatusBar.SetPaneTipText(kStatePane, tip);
    m_wndStatusBar.InvalidateRect(nullptr, TRUE);
}

void CTarveloDlg::ClosePort()
{
    if (m_bPortClosed)
        return;
    StopListenThread();
    // Nothing of the program holds the device now: its line is as it was before.
    platform::serial::ReleaseKeptLines();
    m_bPortClosed = 1;
    m_bSetUpFailed = 0;
    if (m_bAutoSend)
        KillTimer(IDT_AUTO_SEND);
    if (CMenu* systemMenu = GetSystemMenu(FALSE))
        systemMenu->ModifyMenu(IDM_CLOSE_PORT, MF_BYCOMMAND | MF_STRING, IDM_CLOSE_PORT,
                               ui_text::kMenuOpenPort);
    ShowPortState(m_strPort + ui_text::kPaneClosed);
}

void CTarveloDlg::OpenPort()
{
    // An open port stays as it is; a failed set-up is tried again, as a settings change would.
    if (m_bPortClosed || m_bSetUpFailed)
        RestartListenThread();
}

void CTarveloDlg::ResumeClosedPort()
{
    if (!m_bPortClosed)
        return;
    m_bPortClosed = 0;
    if (CMenu* systemMenu = GetSystemMenu(FALSE))
        systemMenu->ModifyMenu(IDM_CLOSE_PORT, MF_BYCOMMAND | MF_STRING, IDM_CLOSE_PORT,
                               ui_text::kMenuClosePort);
    // Auto-send goes on with the period it had.
    if (m_bAutoSend)
        SetTimer(IDT_AUTO_SEND, static_cast<UINT>(DecimalToInt(m_strInterval)), nullptr);
}

bool CTarveloDlg::TranslatePortKeys(const MSG* msg)
{
    if (msg->message != WM_KEYDOWN || IsControlDown() || IsShiftDown())
        return false;
    if (msg->wParam == VK_F6) {
        ClosePort();
        return true;
    }
    if (msg->wParam == VK_F5) {
        OpenPort();
        return true;
    }
    return false;
}

void CTarveloDlg::ShowFileProgress()
{
    const long long size = m_fileSend->Size();
    const long long sent = m_fileSend->Sent();
    if (size < 0) {
        m_wndStatusBar.SetPaneCount(kStatePane, ui_text::kPaneFileSent, sent, FALSE);
        return;
    }
    const long long percent = size == 0 ? 100 : sent * 100 / size;
    if (percent == m_nFilePercent)
        return;
    m_nFilePercent = percent;
    CString text;
    text.Format("%lld", percent);
    SetStatePane(ui_text::kPaneFilePercent + text + "%", m_strFileSendName);
}

LRESULT CTarveloDlg::OnPortFileEnd(WPARAM, LPARAM lParam)
{
    // The end of a send that another has replaced since shows no more.
    if (!m_fileSend || m_fileSend->Id() != static_cast<long long>(lParam))
        return 0;
    ShowFileEnd();
    return 0;
}

void CTarveloDlg::ShowFileEnd()
{
    const std::shared_ptr<FileSend> send = std::move(m_fileSend);
    const FileSend::End end = send->LastEnd();
    if (CMenu* systemMenu = GetSystemMenu(FALSE))
        systemMenu->ModifyMenu(IDM_SEND_FILE, MF_BYCOMMAND | MF_STRING, IDM_SEND_FILE,
                               ui_text::kMenuSendFile);
    const char* how = ui_text::kPaneFileFinished;
    switch (end.outcome) {
    case FileSend::Outcome::Finished:
        break;
    case FileSend::Outcome::Stopped:
        how = ui_text::kPaneFileStopped;
        break;
    case FileSend::Outcome::Ended:
        how = ui_text::kPaneFileEnded;
        break;
    case FileSend::Outcome::Failed:
        how = ui_text::kPaneFileFailed;
        break;
    }
    m_bPaneShowsFile = 1;
    SetStatePane(how + BytesText(end), m_strFileSendName);
    SetTimer(IDT_STATE_PANE, kFileEndShownMs, nullptr);
    // The user may have walked away from a firmware send: a failure also gets a box.
    if (end.outcome == FileSend::Outcome::Failed)
        AfxMessageBox(ui_text::kSendFilePrefix + m_strFileSendName + ui_text::kSendFileFailed +
                          BytesText(end) + ": " + FailureText(end),
                      MB_OK | MB_ICONEXCLAMATION);
}
