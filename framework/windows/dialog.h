// CDialog: a window built from a dialog template and run modally, with the dialog manager's
// keys (Tab order, Enter, Escape, F1) and the default OK and Cancel handling.
#pragma once

#include <memory>
#include <vector>

#include "framework/windows/controls.h"
#include "framework/windows/wnd.h"

class QEventLoop;
struct DialogTemplate;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the window, runs it until EndDialog and destroys it; returns the EndDialog result,
    // or -1 when the window could not be created. A dialog with an owner (its parent, else the
    // main window) disables the owner meanwhile (see EnableWindow); when it ends, the owner is
    // enabled and active again with the keyboard focus on the control that had it.
    virtual INT_PTR DoModal();
    // The three stages of DoModal, public so that tests can drive a dialog step by step:
    // create (OnInitDialog runs, the window shows), run the loop, destroy (WM_DESTROY first).
    BOOL CreateModal();
    INT_PTR RunModalLoop();
    void DestroyModal();

    void EndDialog(int result);
    bool IsEnded() const { return m_ended; }
    // Cancels every dialog in its modal loop as Escape would (IDCANCEL posted to each, the
    // innermost first, so each loop ends in turn); with none running, the next dialog to run its
    // loop is cancelled so as soon as it starts.
    static void CancelModalDialogs();
    int GetResult() const { return m_result; }

    virtual BOOL OnInitDialog();
    CWnd* GetDlgItem(int id) const override;
    const std::vector<std::unique_ptr<ControlWnd>>& Controls() const { return m_controls; }

    BOOL PreTranslateMessage(MSG* msg) override;
    // The dialog manager: Tab and Shift+Tab walk the tab stops in template order; Enter presses
    // the focused push button, else the default push button, else gives IDOK; Escape gives
    // IDCANCEL; F1 gives ID_HELP. TRUE when the message was used.
    BOOL IsDialogMessage(MSG* msg);

protected:
    virtual void OnOK();
    virtual void OnCancel();
    void OnPaint();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void MoveFocus(bool forward);
    CWnd* Owner() const;

    UINT m_templateId;
    CWnd* m_parent;
    const DialogTemplate* m_template = nullptr;
    std::vector<std::unique_ptr<ControlWnd>> m_controls;
    QEventLoop* m_loop = nullptr;
    CWnd* m_disabledOwner = nullptr;
    // The owner's control that had the keyboard focus when this dialog disabled it.
    struct OwnerFocus;
    std::unique_ptr<OwnerFocus> m_ownerFocus;
    bool m_ended = false;
    int m_result = 0;
};
