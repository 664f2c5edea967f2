// CComboBox: the program's wrapper of a combo-box control, attached by DDX_Control.
#pragma once

#include "framework/strings/cstring.h"
#include "platform/kernel/win_types.h"

class ComboBoxWnd;

class CComboBox {
public:
    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    bool IsAttached() const { return m_hWnd != 0; }

    int AddString(const CString& text);
    // Puts the item at `index` (-1: at the end) without sorting, also in a sorted box; the edit
    // field's text stays. Its position, or CB_ERR.
    int InsertString(int index, const CString& text);
    // Removes the item at `index`; the edit field's text stays. The count left, or CB_ERR.
    int DeleteString(UINT index);
    // The first item after `startAfter` (-1: from the top) whose whole text is `text`, compared
    // without regard to case; CB_ERR when none is.
    int FindStringExact(int startAfter, const CString& text) const;
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const;
    // Replaces `text` by the item's text (empty for a position without an item).
    void GetLBText(int index, CString& text) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

private:
    ComboBoxWnd* Control() const;
    HWND m_hWnd = 0;
};
