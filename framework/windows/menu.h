// CMenu: a window's system menu as the program sees it, a list of items with command ids.
// The window shows it (see framework/windows/system_menu.h) and sends the chosen item's id as
// WM_SYSCOMMAND.
#pragma once

#include <vector>

#include "framework/strings/cstring.h"
#include "platform/kernel/win_types.h"

class CMenu {
public:
    struct Item {
        UINT flags;
        UINT_PTR id;
        CString text;  // GBK; "&" marks the access key
    };

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const CString& text = CString());
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};
