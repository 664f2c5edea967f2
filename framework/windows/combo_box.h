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
