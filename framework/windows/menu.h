// CMenu: a window's system menu as the program sees it, a list of items with command ids.
// The window shows it (see framework/windows/internal/system_menu.h) and sends the chosen item's id as
// WM_SYSCOMMAND.
#pragma once

#include <vector>

#include "framework/strings/cstring.h"
#include "platform/kernel/win_types.h"

class CMenu {
public:
    struct Item {
        UINT flags;     // MF_CHECKED: the item shows a tick
        UINT_PTR id;
        CString text;   // GBK; "&" marks the access key
        bool checkable = false;  // shown as an item with a tick box, ticked or not
    };

    // An item appended with MF_CHECKED is checkable and ticked.
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const CString& text = CString());
    // Ticks (MF_CHECKED) or clears (MF_UNCHECKED) the item with command id `id` (MF_BYCOMMAND);
    // from then on the item is checkable. Returns the previous state (MF_CHECKED or
    // MF_UNCHECKED), or (DWORD)-1 when no item has that id.
    DWORD CheckMenuItem(UINT id, UINT check);
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};
