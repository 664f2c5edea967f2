// A running main dialog over a pseudo-terminal: "com1" is the pty's slave, the test plays the far
// end on the master. The dialog is created as DoModal creates it, driven by pumping Qt's event
// loop, and destroyed as DoModal destroys it.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/text_view/byte_text_view.h"
#include "framework/app/win_app.h"
#include "tests/support/event_pump.h"
#include <QAbstractButton>
#include <QApplication>

#include "platform/serial/serial_api.h"
#include "tests/support/fake_serial_tree.h"
#include "tests/support/pty_pair.h"
#include "ui/TarveloDlg.h"

namespace tarvelo_test {

// The dialog with its state open to the tests.
class TestableDlg : public CTarveloDlg {
public:
    using CTarveloDlg::CTarveloDlg;
    using CTarveloDlg::m_bAutoReconnect;
    using CTarveloDlg::m_bAutoSend;
    using CTarveloDlg::m_bDtr;
    using CTarveloDlg::m_bFollowNewData;
    using CTarveloDlg::m_bRts;
    using CTarveloDlg::m_log;
    using CTarveloDlg::m_bHexDisplay;
    using CTarveloDlg::m_bHexSend;
    using CTarveloDlg::m_bListenRunning;
    using CTarveloDlg::m_bPauseReceive;
    using CTarveloDlg::m_bShownHex;
    using CTarveloDlg::m_cbParity;
    using CTarveloDlg::m_cbStopBits;
    using CTarveloDlg::m_dwListenThreadId;
    using CTarveloDlg::m_hListenThread;
    using CTarveloDlg::m_nRecvCount;
    using CTarveloDlg::m_nSendCount;
    using CTarveloDlg::m_strBaud;
    using CTarveloDlg::m_strDataBits;
    using CTarveloDlg::m_strInterval;
    using CTarveloDlg::m_strPort;
    using CTarveloDlg::m_strReceive;
    using CTarveloDlg::m_strRecvHex;
    using CTarveloDlg::m_strRecvText;
    using CTarveloDlg::m_strSend;
    using CTarveloDlg::m_wndStatusBar;
    using CTarveloDlg::m_bTimestamps;
    using CTarveloDlg::m_nSendLineEnd;
    using CTarveloDlg::m_findDlg;
    using CTarveloDlg::m_strFindWhat;
};

// Sets up the framework once per process (fonts, QApplication, user-interface thread).
void EnsureFramework();

// Pumps Qt's event loop until `done` holds or `timeout` passes; returns `done()`.

// Visible message boxes, newest last.
// Waits for a box whose text is `text` (UTF-8) and returns it, or null.
QMessageBox* WaitForMessageBox(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
void DismissAllMessageBoxes();

QString Utf8(const char* text);
CString Gbk(const char* utf8);

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the dialog as DoModal does; `beforeCreate` may change members first.
    void StartDialog(const std::function<void(TestableDlg&)>& beforeCreate = {});
    // The dialog object StartDialog creates: a test may hand in a subclass that watches it.
    virtual std::unique_ptr<TestableDlg> MakeDialog() { return std::make_unique<TestableDlg>(); }
    // Destroys the dialog as DoModal does after its loop ends (WM_DESTROY first).
    void FinishDialog();

    // Waits until the worker has the port open (the slave's speed shows it) and is reading.
    bool WaitForPortOpen(unsigned expectedRate = 9600);
    bool WriteToPort(std::string_view bytes) { return pty->WriteToMaster(bytes); }
    bool WaitForReceiveCount(long long count);

    QWidget* Control(int id) const;
    ByteTextView* ReceiveView() const;
    CString ReceiveBoxText() const;
    CString PaneText(int pane) const;
    CString Caption() const;
    CString ControlText(int id) const;
    void Click(int id);
    // Chooses a system-menu item as the menu does (WM_SYSCOMMAND), and lets the dialog handle it.
    void ChooseSystemMenuItem(UINT command);

    std::unique_ptr<PtyPair> pty;
    // The machine the port list sees (empty at first): the dialog never lists this machine's ports.
    std::unique_ptr<FakeSerialTree> serialTree;
    std::unique_ptr<TestableDlg> dlg;
};

}  // namespace tarvelo_test
