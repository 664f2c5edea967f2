// Sending a file from the system menu: the dialog opens the file and hands it to the worker,
// which writes it a chunk per pass; the dialog only starts and stops it.
#include <cerrno>

#include "framework/app/win_app.h"
#include "framework/windows/file_dialog.h"
#include "framework/windows/menu.h"
#include "platform/kernel/append_file.h"
#include "platform/kernel/thread_queue.h"
#include "serial/FileSend.h"
#include "serial/PortMessages.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

void CTarveloDlg::ToggleSendFile()
{
    if (m_fileSend && !m_fileSend->Finished()) {
        // Choosing the item again stops the send; one the worker has not taken yet never starts.
        // Its end (WM_PORT_FILE_END) puts the item back.
        if (const std::shared_ptr<FileSend> untaken = m_fileSlot->Take())
            untaken->Finish(FileSend::Outcome::Stopped);
        else
            m_fileSend->RequestStop();
        return;
    }
    const std::optional<OpenFileChoice> choice = ChooseOpenFile(this, ui_text::kSendFileDialogTitle);
    if (!choice)
        return;
    std::shared_ptr<FileSend> send = FileSend::Open(choice->path, choice->path, GetSafeHwnd());
    if (!send) {
        const int error = errno;
        AfxMessageBox(ui_text::kSendFilePrefix + choice->displayName + ui_text::kLogOpenFailed +
                          CString(AppendFile::ErrorText(error).c_str()),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_fileSend = send;
    m_strFileSendName = choice->displayName;
    if (CMenu* systemMenu = GetSystemMenu(FALSE))
        systemMenu->ModifyMenu(IDM_SEND_FILE, MF_BYCOMMAND | MF_STRING, IDM_SEND_FILE, ui_text::kMenuStopSendFile);
    // The pane follows the send from 0 % (an earlier send's end gives way).
    KillTimer(IDT_STATE_PANE);
    m_bPaneShowsFile = 1;
    m_nFilePercent = -1;
    ShowFileProgress();
    m_fileSlot->Put(send);
    if (!m_bListenRunning || !PostThreadMessageA(m_dwListenThreadId, WM_PORT_FILE_REQUEST, 0, 0)) {
        m_fileSlot->Take();
        send->Finish(FileSend::Outcome::Failed, FileSend::kNoPort);
    }
}

void CTarveloDlg::EndFileSend()
{
    if (!m_fileSend)
        return;
    // A send no worker took (its port never opened) ends here; one a worker took has ended with
    // it, or ends now if that worker is late (it writes nothing more). The end message shows it.
    if (const std::shared_ptr<FileSend> untaken = m_fileSlot->Take())
        untaken->Finish(FileSend::Outcome::Failed, FileSend::kNoPort);
    m_fileSend->Finish(FileSend::Outcome::Ended);
}
