// CFindReplaceDialog: a window's small find window, in the style of the platform's find dialog:
// a field, "查找下一个", the direction (up or down) and "区分大小写", with a line of status text
// below them (a search's progress, "not found").
//
// Contract:
// - Create shows it owned by `owner`: it stays above the owner, is no window of the owner's
//   dialog manager (Enter and Escape in it never reach the owner's OK or Cancel), and goes with
//   the owner. A second Create shows and activates the same window again, with its text and
//   choices as they were.
// - The owner is sent WM_FINDREPLACE (at once, on the user-interface thread) when the user asks for
//   the next match ("查找下一个" or Enter in the window: FindNext() is TRUE), when Escape asks to
//   stop a search the owner marked as running (IsCancelling()), and when the window is closed
//   (Escape while no search runs, or its close box: IsTerminating(); it is hidden, not destroyed).
//   Nothing else is sent.
// - GetFindString() is the field's text in GBK; SearchDown() and MatchCase() the choices.
// - SetStatus shows one line of text under the controls (empty: none).
#pragma once

#include <memory>

#include "framework/strings/cstring.h"
#include "platform/kernel/win_types.h"

class CWnd;
class QWidget;

// The notification's message (the platform registers one at run time; ours is fixed).
constexpr UINT WM_FINDREPLACE = 0xC100;
// Flags for Create.
constexpr DWORD FR_DOWN = 0x00000001;
constexpr DWORD FR_MATCHCASE = 0x00000004;

class CFindReplaceDialog {
public:
    CFindReplaceDialog();
    ~CFindReplaceDialog();
    CFindReplaceDialog(const CFindReplaceDialog&) = delete;
    CFindReplaceDialog& operator=(const CFindReplaceDialog&) = delete;

    // Only find windows are made (`findDialogOnly` must be TRUE). FALSE without an owner window.
    BOOL Create(BOOL findDialogOnly, const CString& findWhat, DWORD flags, CWnd* owner);
    BOOL IsWindowVisible() const;

    CString GetFindString() const;
    BOOL SearchDown() const;
    BOOL MatchCase() const;
    // What the notification being handled asks for.
    BOOL FindNext() const;
    BOOL IsTerminating() const;
    BOOL IsCancelling() const;

    // While TRUE, Escape asks to stop the search (IsCancelling) instead of closing the window.
    void SetSearching(BOOL searching);
    void SetStatus(const CString& text);

    // The window's widget (for tests), or null before Create.
    QWidget* Widget() const;

    struct Impl; // find_dialog.cpp

private:
    std::unique_ptr<Impl> m_impl;
};
