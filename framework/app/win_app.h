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
    // Names the per-user settings store (the profile): until it is named nothing is read or
    // written there.
    void SetRegistryKey(LPCSTR company);

    // The profile (framework/app/win_app_profile.cpp) is one file,
    // $XDG_CONFIG_HOME/<key>/<application name>.conf (~/.config/... when XDG_CONFIG_HOME is unset
    // or not absolute), both names in lower case, in QSettings' INI form; a section's entries sit
    // under "[section]". Texts are GBK in the program and UTF-8 in the file. Each call reads or
    // writes the file anew, with one limit of QSettings' cache: within one process, a file
    // rewritten at the same size within the file system's time stamp resolution reads as before.
    // Empty without a key.
    CString GetProfilePath() const;
    enum class ProfileState { Absent, Readable, Unreadable };
    // Whether the profile can be read: Absent (no file yet), Readable, or Unreadable, with
    // `reason` (one line) saying why. An absent or unreadable profile reads as its defaults.
    ProfileState GetProfileState(CString* reason = nullptr) const;
    // The entry's text; `defaultValue` (or an empty text) when the entry or the file is missing
    // or the file cannot be read.
    CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr) const;
    // Sets the entry (removes it when `value` is null) and saves the file at once, making its
    // folder if needed. FALSE, with `reason`, when the file cannot be written; it then stays as it
    // was.
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value, CString* reason = nullptr);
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
