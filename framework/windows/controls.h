// Dialog controls built from a template: edit boxes, buttons (push, check, group), combo boxes and
// static labels or icons. Each is a CWnd over a stock Qt widget (the multi-line edit over the
// byte text view). A user's action reaches the dialog as a WM_COMMAND notification sent while the
// action is handled: the dialog's handler has run before the next input is. Changes made by the
// program send none. A combo box's list drops down under it with as many items as its template
// height holds (scrolling when longer), as wide as its widest item within the screen and never
// narrower than the box. A field without horizontal scrolling is a FixedWidthLineEdit.
#pragma once

#include <memory>

#include "framework/windows/wnd.h"
#include "framework/resources/dialog_template.h"

class DialogUnits;

class ControlWnd : public CWnd {
public:
    ControlWnd(const ControlTemplate& controlTemplate, HWND dialog, QWidget* widget);
    int GetDlgCtrlID() const { return m_template.id; }
    DWORD GetStyle() const { return m_template.style; }
    const ControlTemplate& Template() const { return m_template; }
    // Takes part in the dialog's Tab walk.
    bool IsTabStop() const;

protected:
    // Sends the notification to the owning dialog (posts it during a bounded wait, which runs no
    // handler).
    void Notify(UINT code);

private:
    const ControlTemplate& m_template;
    HWND m_dialog;
};

// Builds the control's widget as a child of `parent`, placed at its template rectangle.
std::unique_ptr<ControlWnd> CreateControl(const ControlTemplate& controlTemplate, QWidget* parent, HWND dialog,
                                          const DialogUnits& units);

class QComboBox;

// A combo box: editable (drop-down) or list-only, sorted or kept in the order of adding. Just
// before its list drops down (a click on the arrow, F4, Alt+Down) it sends CBN_DROPDOWN, so the
// dialog's handler can change the items first. Dropped down, the list is as wide as its widest
// item (within the screen), never narrower than the box.
class ComboBoxWnd : public ControlWnd {
public:
    ComboBoxWnd(const ControlTemplate& controlTemplate, HWND dialog, QComboBox* widget);
    int AddString(const CString& text);
    // Puts the item at `index` (-1: at the end), also in a sorted box; the edit field's text
    // stays. Its position, or CB_ERR for a position past the end.
    int InsertString(int index, const CString& text);
    // Removes the item; the edit field's text stays, and so does the selection of another item.
    // The count left, or CB_ERR for a position without an item.
    int DeleteString(int index);
    // As CComboBox::FindStringExact.
    int FindStringExact(int startAfter, const CString& text) const;
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const;
    // The item's text; empty and CB_ERR for a position without an item.
    int GetLBText(int index, CString& text) const;
    // Selects the first item after `startAfter` (-1: from the top) that begins with `prefix`,
    // compared without regard to case; CB_ERR when none does.
    int SelectString(int startAfter, const CString& prefix);
    void SetWindowText(const CString& text) override;
    void GetWindowText(CString& text) const override;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    QComboBox* m_combo;
};
