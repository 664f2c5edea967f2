// The system-menu items below About: letting the port go (ui/PortState.cpp), the modem lines, a break, the receive log, following new
// data, auto-reconnect, UTF-8 text, sending a file, the send line end, time stamps and find. The
// port is the worker's: line, break and auto-reconnect requests go to it through its thread queue.
#include "framework/app/win_app.h"
#include "framework/windows/file_dialog.h"
#include "framework/windows/menu.h"
#include "platform/kernel/thread_queue.h"
#include "serial/PortMessages.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

#include <cerrno>

namespace {
// Received bytes reach the log file within this time.
constexpr UINT kLogFlushMs = 50;
} // namespace

// Meant for one call: a second would append every item again, while later changes find an item by
// its command id. The port item's words, the line-end mark and the auto-reconnect tick come from
// the members; the other ticks start clear.
void CTarveloDlg::AppendSystemMenuTools()
{
    CMenu* systemMenu = GetSystemMenu(FALSE);
    if (systemMenu == nullptr)
        return;
    systemMenu->AppendMenu(MF_SEPARATOR);
    systemMenu->AppendMenu(MF_STRING, IDM_CLOSE_PORT, m_bPortClosed ? ui_text::kMenuOpenPort : ui_text::kMenuClosePort);
    systemMenu->AppendMenu(MF_STRING, IDM_DTR, ui_text::kMenuDtr);
    systemMenu->AppendMenu(MF_STRING, IDM_RTS, ui_text::kMenuRts);
    systemMenu->AppendMenu(MF_STRING, IDM_SEND_BREAK, ui_text::kMenuSendBreak);
    systemMenu->AppendMenu(MF_SEPARATOR);
    systemMenu->AppendMenu(MF_STRING, IDM_LOG_TO_FILE, ui_text::kMenuLogToFile);
    systemMenu->AppendMenu(MF_STRING, IDM_FOLLOW_NEW_DATA, ui_text::kMenuFollowNewData);
    systemMenu->AppendMenu(MF_STRING, IDM_AUTO_RECONNECT, ui_text::kMenuAutoReconnect);
    systemMenu->AppendMenu(MF_STRING, IDM_UTF8_TEXT, ui_text::kMenuUtf8Text);
    systemMenu->AppendMenu(MF_STRING, IDM_SEND_FILE, ui_text::kMenuSendFile);
    CMenu lineEnds;
    lineEnds.AppendMenu(MF_STRING, IDM_LINE_END_NONE, ui_text::kMenuLineEndNone);
    lineEnds.AppendMenu(MF_STRING, IDM_LINE_END_CR, ui_text::kMenuLineEndCr);
    lineEnds.AppendMenu(MF_STRING, IDM_LINE_END_LF, ui_text::kMenuLineEndLf);
    lineEnds.AppendMenu(MF_STRING, IDM_LINE_END_CRLF, ui_text::kMenuLineEndCrLf);
    systemMenu->AppendMenu(MF_POPUP, lineEnds, ui_text::kMenuLineEnd);
    // The mark moves within a range of ids, so the four line-end ids must stay in one run, with
    // none lowest and CR LF highest, and m_nSendLineEnd must be one of them.
    systemMenu->CheckMenuRadioItem(IDM_LINE_END_NONE, IDM_LINE_END_CRLF, m_nSendLineEnd, MF_BYCOMMAND);
    systemMenu->AppendMenu(MF_STRING, IDM_TIMESTAMPS, ui_text::kMenuTimestamps);
    systemMenu->AppendMenu(MF_STRING, IDM_FIND, ui_text::kMenuFind);
    for (UINT command :
         {IDM_DTR, IDM_RTS, IDM_LOG_TO_FILE, IDM_FOLLOW_NEW_DATA, IDM_UTF8_TEXT, IDM_TIMESTAMPS})
        systemMenu->CheckMenuItem(command, MF_BYCOMMAND | MF_UNCHECKED);
    systemMenu->CheckMenuItem(IDM_AUTO_RECONNECT,
                              MF_BYCOMMAND | (m_bAutoReconnect ? MF_CHECKED : MF_UNCHECKED));
}

// Returns false for an id that is not one of these items, which leaves the command to the caller.
// A toggle flips its member before it touches the tick, so the setting changes even when there is
// no menu to mark.
bool CTarveloDlg::OnSystemMenuTool(UINT command)
{
    CMenu* systemMenu = GetSystemMenu(FALSE);
    switch (command) {
    // The item's words are not changed here: ClosePort and ResumeClosedPort rewrite them by the
    // item's id.
    case IDM_CLOSE_PORT:
        if (m_bPortClosed)
            OpenPort();
        else
            ClosePort();
        return true;
    case IDM_DTR:
        ToggleModemLine(m_bDtr, command, PORT_LINE_DTR);
        return true;
    case IDM_RTS:
        ToggleModemLine(m_bRts, command, PORT_LINE_RTS);
        return true;
    case IDM_SEND_BREAK:
        // Without a worker at its loop (none running, or set-up failed) nothing takes it.
        PostThreadMessageA(m_dwListenThreadId, WM_PORT_BREAK_REQUEST, 0, 0);
        return true;
    case IDM_LOG_TO_FILE:
        // The log itself says whether it runs, with no flag beside it: after a failed write has
        // closed the file, choosing the item starts a new log.
        if (m_log.Running())
            StopLog();
        else
            StartLog();
        return true;
    case IDM_FOLLOW_NEW_DATA:
        m_bFollowNewData = m_bFollowNewData == 0 ? 1 : 0;
        if (systemMenu != nullptr)
            systemMenu->CheckMenuItem(command, m_bFollowNewData ? MF_CHECKED : MF_UNCHECKED);
        // The receive handler scrolls only when a message comes, so without this the box would
        // stay where it was until the next one.
        if (m_bFollowNewData)
            ScrollReceiveToEnd();
        return true;
    case IDM_AUTO_RECONNECT:
        m_bAutoReconnect = m_bAutoReconnect == 0 ? 1 : 0;
        if (systemMenu != nullptr)
            systemMenu->CheckMenuItem(command, m_bAutoReconnect ? MF_CHECKED : MF_UNCHECKED);
        // A worker started later takes the tick from its snapshot; one running takes it now.
        if (m_bListenRunning)
            PostThreadMessageA(m_dwListenThreadId, WM_PORT_RECONNECT_REQUEST, 0, m_bAutoReconnect);
        return true;
    case IDM_UTF8_TEXT:
        m_bUtf8Text = m_bUtf8Text == 0 ? 1 : 0;
        if (systemMenu != nullptr)
            systemMenu->CheckMenuItem(command, m_bUtf8Text ? MF_CHECKED : MF_UNCHECKED);
        ShowTextDecoding();
        return true;
    case IDM_SEND_FILE:
        ToggleSendFile();
        return true;
    case IDM_LINE_END_NONE:
    case IDM_LINE_END_CR:
    case IDM_LINE_END_LF:
    case IDM_LINE_END_CRLF:
        m_nSendLineEnd = command;
        if (systemMenu != nullptr)
            systemMenu->CheckMenuRadioItem(IDM_LINE_END_NONE, IDM_LINE_END_CRLF, command, MF_BYCOMMAND);
        // Without this the published state would hold the old line end until something else
        // published it.
        PublishSendState();
        return true;
    case IDM_TIMESTAMPS:
        m_bTimestamps = m_bTimestamps == 0 ? 1 : 0;
        if (systemMenu != nullptr)
            systemMenu->CheckMenuItem(command, m_bTimestamps ? MF_CHECKED : MF_UNCHECKED);
        ShowTimestamps();
        return true;
    case IDM_FIND:
        OpenFindWindow();
        return true;
    default:
        return false;
    }
}

// The setting is a menu command id, turned into bytes here: the CR LF item gives 0d 0a. The none
// item, like any id without a case, gives an empty string.
CString CTarveloDlg::SendLineEnd() const
{
    switch (m_nSendLineEnd) {
    case IDM_LINE_END_CR:
        return "\r";
    case IDM_LINE_END_LF:
        return "\n";
    case IDM_LINE_END_CRLF:
        return "\r\n";
    default:
        return CString();
    }
}

// One tick governs both directions: the receive box is told the new code page, and the send text
// is published again because PublishSendState picks its encoding by the same member. The received
// bytes already stored are not touched.
void CTarveloDlg::ShowTextDecoding()
{
    if (CWnd* box = GetDlgItem(IDC_EDIT_RECEIVE))
        box->SendMessage(EM_SETCODEPAGE, m_bUtf8Text ? CP_UTF8 : CP_GBK, 0);
    PublishSendState();
}

// `member` is the dialog's own field for the line, flipped through the reference. The message
// carries the line in wParam and the new state, 0 or 1, in lParam.
void CTarveloDlg::ToggleModemLine(int& member, UINT command, WPARAM line)
{
    member = member == 0 ? 1 : 0;
    if (CMenu* systemMenu = GetSystemMenu(FALSE))
        systemMenu->CheckMenuItem(command, member ? MF_CHECKED : MF_UNCHECKED);
    // A worker started later takes the tick from its snapshot; one running takes it now.
    if (m_bListenRunning)
        PostThreadMessageA(m_dwListenThreadId, WM_PORT_LINE_REQUEST, line, member);
}

void CTarveloDlg::ScrollReceiveToEnd()
{
    if (CWnd* box = GetDlgItem(IDC_EDIT_RECEIVE))
        box->SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
}

// Nothing changes when the user cancels. The tick and the flush timer are set only once the file
// is open, so a failed open leaves nothing to undo.
void CTarveloDlg::StartLog()
{
    const std::optional<SaveFileChoice> choice = ChooseSaveFile(this, ui_text::kLogDialogTitle);
    if (!choice)
        return;
    if (!m_log.Start(choice->path, choice->displayName)) {
        // Taken at once: building the message text may change errno.
        const int error = errno;
        AfxMessageBox(ui_text::kLogFilePrefix + choice->displayName + ui_text::kLogOpenFailed +
                          CString(AppendFile::ErrorText(error).c_str()),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (CMenu* systemMenu = GetSystemMenu(FALSE))
        systemMenu->CheckMenuItem(IDM_LOG_TO_FILE, MF_CHECKED);
    SetTimer(IDT_LOG_FLUSH, kLogFlushMs, nullptr);
}

void CTarveloDlg::StopLog()
{
    if (!m_log.Running())
        return;
    // Stop closes the file whether or not it succeeds, so the timer and the tick can go first.
    KillTimer(IDT_LOG_FLUSH);
    if (CMenu* systemMenu = GetSystemMenu(FALSE))
        systemMenu->CheckMenuItem(IDM_LOG_TO_FILE, MF_UNCHECKED);
    if (!m_log.Stop())
        ReportLogFailure(ui_text::kLogWriteFailed, errno);
}

// Runs on the log timer. A failed Flush has already closed the file, so only the timer and the
// tick remain to be cleared, with no Stop to call.
void CTarveloDlg::FlushLog()
{
    if (m_log.Flush())
        return;
    const int error = errno;
    KillTimer(IDT_LOG_FLUSH);
    if (CMenu* systemMenu = GetSystemMenu(FALSE))
        systemMenu->CheckMenuItem(IDM_LOG_TO_FILE, MF_UNCHECKED);
    ReportLogFailure(ui_text::kLogWriteFailed, error);
}

// The log keeps its display name after closing, so the file can still be named here. `error` is
// passed in because errno may have changed by now.
void CTarveloDlg::ReportLogFailure(const char* what, int error)
{
    AfxMessageBox(ui_text::kLogFilePrefix + m_log.DisplayName() + what +
                      CString(AppendFile::ErrorText(error).c_str()),
                  MB_OK | MB_ICONEXCLAMATION);
}
