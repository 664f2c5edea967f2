// What windows need of the application object, kept in the windows wing so that windows never
// depend on the application wing that builds on them: the main window, which owns dialogs that
// name no parent, and the command target that receives commands no dialog handles (ID_HELP).
//
// Contract:
// - Making a CApplicationBase registers it as the application; destroying the registered one
//   leaves none. The latest made wins. Registration and m_pMainWnd belong to the user-interface
//   thread.
// - AfxGetMainWnd() is the registered application's m_pMainWnd, or null without an application.
#pragma once

#include "framework/windows/wnd.h"

class CApplicationBase : public CCmdTarget {
public:
    CApplicationBase();
    ~CApplicationBase() override;
    CApplicationBase(const CApplicationBase&) = delete;
    CApplicationBase& operator=(const CApplicationBase&) = delete;

    CWnd* m_pMainWnd = nullptr;  // not owned
};

// The registered application, or null.
CApplicationBase* AfxGetApplicationBase();
CWnd* AfxGetMainWnd();
