// CTarveloDlg: the main dialog. It owns every piece of program state: the bound members, the
// counters, the status bar and the members that control the listen worker.
#pragma once

#include <memory>
#include <vector>

#include "framework/windows/combo_box.h"
#include "framework/strings/cstring.h"
#include "framework/windows/dialog.h"
#include "framework/windows/find_dialog.h"
#include "framework/sync/event.h"
#include "framework/windows/status_bar.h"
#include "res/resource.h"
#include "ui/ReceiveLog.h"
#include "ui/ReceiveStamps.h"
#include "ui/StartSettings.h"

class FileSend;
class FileSendSlot;
class PortReportBoard;
class SendState;

class CTarveloDlg : public CDialog {
public:
    explicit CTarveloDlg(CWnd* parent = nullptr);
    // Starts with `start` in the settings fields instead of the defaults: the first worker opens
    // the port with them.
    explicit CTarveloDlg(const StartSettings& start, CWnd* parent = nullptr);
    ~CTarveloDlg() override;

    enum { IDD = IDD_MAIN_DIALOG };

    // The listen worker's control, on the user-interface thread only.
    BOOL StartListenThread();
    void StopListenThread();
    void RestartListenThread();

    // The port and line settings in the fields when the dialog's window went (before that: those
    // it started with), for the next start.
    const StartSettings& SettingsAtClose() const { return m_settingsAtClose; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    LRESULT OnPortRxByte(WPARAM wParam, LPARAM lParam);
    LRESULT OnPortTxByte(WPARAM wParam, LPARAM lParam);
    LRESULT OnPortWorkerExit(WPARAM wParam, LPARAM lParam);
    LRESULT OnPortState(WPARAM wParam, LPARAM lParam);
    LRESULT OnPortFileEnd(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR nIDEvent);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    void OnClose();
    void OnDestroy();
    void OnBnClickedHexDisplay();
    void OnBnClickedClear();
    void OnBnClickedPauseReceive();
    void OnBnClickedSend();
    void OnBnClickedAutoSend();
    void OnCbnSelchangePort();
    void OnCbnDropdownPort();
    void OnCbnEditchangeSetting();
    void OnCbnSelchangeBaud();
    void OnCbnSelchangeDataBits();
    void OnCbnSelchangeFraming();
    void OnBnClickedHexSend();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateReceiveStatus();
    // Adds the stamps (and the hex row's line feed) that go before a received byte.
    void AddStamps(const ReceiveStamps::Marks& marks, DWORD readTick);
    void AppendSystemMenuAbout();
    // The system-menu items below About: modem lines, break, the receive log, following new
    // data, auto-reconnect, UTF-8 text, sending a file, the send line end, time stamps and find
    // (ui/SystemMenuTools.cpp).
    void AppendSystemMenuTools();
    // Carries out one of those items; false when `command` is none of them.
    bool OnSystemMenuTool(UINT command);
    void ToggleModemLine(int& member, UINT command, WPARAM line);
    void StartLog();
    void StopLog();
    void FlushLog();
    void ReportLogFailure(const char* what, int error);
    void ScrollReceiveToEnd();
    // The receive box's text form and the send text in UTF-8 or GBK, as the UTF-8 tick says.
    void ShowTextDecoding();
    // The bytes the line-end choice adds after a text send.
    CString SendLineEnd() const;
    // Tells the receive box whether lines may begin with time stamps (drawn quieter).
    void ShowTimestamps();
    // Find (ui/FindInReceive.cpp): opens the find window, or brings it forward; finds the next
    // match of its text in the direction given (F3, Shift+F3).
    void OpenFindWindow();
    void FindAgain(bool down);
    // Ctrl+F, F3 and Shift+F3 in the receive box; true when `msg` was one of them.
    bool TranslateFindKeys(const MSG* msg);
    LRESULT OnFindReplace(WPARAM wParam, LPARAM lParam);
    void StartFind(bool down);
    // Ends the running search, if any (the find window's status is cleared then), and lets Escape
    // close the find window again.
    void StopFind();
    // Searches for one slice; then selects the match, says "not found", or goes on at the timer.
    void RunFindSlice();
    // Selects a match the search found when it is one in the text as shown.
    bool AcceptFindMatch(CString::size_type start);
    // Sending a file (ui/SendFile.cpp): starts one after the user's choice of file, or stops the
    // one running; EndFileSend ends it with the worker that writes it.
    void ToggleSendFile();
    void EndFileSend();
    // The port's state pane and letting the port go (ui/PortState.cpp). ClosePort stops the
    // worker, gives the line state back and pauses auto-send; OpenPort takes the port back with
    // the fields' settings (also after a failed set-up). F6 and F5 are their keys.
    void ClosePort();
    void OpenPort();
    bool TranslatePortKeys(const MSG* msg);
    // After a restart: a port the user had let go is taken back (the item, auto-send).
    void ResumeClosedPort();
    // Shows the port's state in the pane, unless a file send's progress or end is showing.
    void ShowPortState(const CString& text);
    // The pane's text and tool tip; the port's state again once a file's end has been shown.
    void SetStatePane(const CString& text, const CString& tip);
    void ShowFileProgress();
    void ShowFileEnd();
    // Takes a selection change of a line-settings list into the member, then restarts.
    void TakeSelection(CComboBox& list, CString& member);
    // Hands the send text and the hex-send flag to the workers (they read them per request).
    void PublishSendState();
    // Brings the port list's devices up to date: adds the serial ports present that it lacks and
    // removes those it offered that are gone. Sends no notification; the edit field stays.
    void FillPortList();

protected:
    HANDLE m_hListenThread = nullptr;
    CEvent m_evStop;
    CString m_strRecvHex;
    CString m_strRecvText;
    int m_bShownHex = 0;
    long long m_nSendCount = 0;  // wider than the display needs: never wraps negative
    long long m_nRecvCount = 0;
    int m_bListenRunning = 0;
    CStatusBar m_wndStatusBar;
    DWORD m_dwListenThreadId = 0;
    HCURSOR m_hHandCursor = nullptr;
    HICON m_hIcon = nullptr;
    CString m_strReceive;
    int m_bHexDisplay = 0;
    int m_bPauseReceive = 0;
    CString m_strBaud;
    CString m_strDataBits;
    CComboBox m_cbBaud;
    CComboBox m_cbDataBits;
    CComboBox m_cbStopBits;
    CComboBox m_cbParity;
    CComboBox m_cbPort;
    CString m_strPort;
    CString m_strSend;
    int m_bHexSend = 0;
    int m_bAutoSend = 0;
    CString m_strInterval;

    // The system menu's ticks; the lines and auto-reconnect reach every worker started later.
    int m_bDtr = 0;
    int m_bRts = 0;
    int m_bFollowNewData = 0;
    // Opening a port again by itself when its device returns: on at start.
    int m_bAutoReconnect = 1;
    int m_bUtf8Text = 0;
    // The send line end's menu command (IDM_LINE_END_NONE … IDM_LINE_END_CRLF).
    UINT m_nSendLineEnd = IDM_LINE_END_NONE;
    // Received lines begin with the time their first byte was read.
    int m_bTimestamps = 0;
    // The user let the port go (关闭串口): no worker runs until a settings change or 打开串口.
    int m_bPortClosed = 0;
    // Find: the window (made when first opened), what it last looked for, and the running search.
    std::unique_ptr<CFindReplaceDialog> m_findDlg;
    CString m_strFindWhat;
    int m_bFindDown = 1;
    int m_bFindMatchCase = 0;
    struct FindRun;
    std::shared_ptr<FindRun> m_findRun;
    ReceiveLog m_log;
    ReceiveStamps m_stamps;

private:
    std::shared_ptr<SendState> m_sendState;
    // The file being sent (null when none; kept until its end has been shown), its name as the
    // user chose it, and where it waits for the worker to take it.
    std::shared_ptr<FileSend> m_fileSend;
    CString m_strFileSendName;
    std::shared_ptr<FileSendSlot> m_fileSlot;
    // The running worker's reports (null without one), the last port state shown or waiting to
    // be, whether the pane shows a file send instead (its progress, or its end for a few
    // seconds), the percentage shown, and whether the last worker's own set-up failed.
    std::shared_ptr<PortReportBoard> m_portReport;
    CString m_strPortState;
    int m_bPaneShowsFile = 0;
    long long m_nFilePercent = -1;
    int m_bSetUpFailed = 0;
    // The stop-bits and parity positions selected when the lists are filled.
    int m_nStartStopBits = 0;
    int m_nStartParity = 0;
    StartSettings m_settingsAtClose;
    // The serial ports present that the port list offers, besides its own com1 and com2.
    std::vector<CString> m_astrOfferedPorts;
};
