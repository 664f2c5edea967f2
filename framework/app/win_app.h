// CWinApp and the framework's global services: the application object, the application message
// box, the help command, and the program's entry into the framework. The main window and the
// application's registration live with the windows (framework/windows/application_base.h).
#pragma once

#include "framework/strings/cstring.h"
#include "framework/windows/application_base.h"

class CWinApp : public CApplicationBase {
public:
    // The one application object; the name defaults to the executable's file name without its
    // extension.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Names the per-user settings store. Nothing is ever stored: the program keeps no settings.
    void SetRegistryKey(LPCSTR company);
    HICON LoadIcon(UINT id) const;

    CString m_pszAppName;
    CString m_pszRegistryKey;

protected:
    // Shows the program's help text.
    void OnHelp();
    DECLARE_MESSAGE_MAP()
};

// The application object, or null when there is none.
CWinApp* AfxGetApp();
// A message box with the application's name as caption: on the user-interface thread owned by
// the main window, on any other thread unowned (see platform/messages/message_box.h).
int AfxMessageBox(const CString& text, UINT type = MB_OK);
// Hosting of embedded controls: none are used, so there is nothing to switch on.
BOOL AfxEnableControlContainer();

// The framework's start: sets up Qt and the user-interface thread, runs InitInstance, and
// returns the process exit code.
int AfxWinMain(int argc, char** argv);
// The part of the start that must come before a QApplication exists (fonts), and the part that
// needs one; AfxWinMain does both, tests call them around their own QApplication.
void AfxPrepareBeforeApplication();
void AfxInitUserInterface();
