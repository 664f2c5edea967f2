// CMenu: a window's system menu as the program sees it, a list of items with command ids.
// The window shows it (see framework/windows/internal/system_menu.h) and sends the chosen item's id as
// WM_SYSCOMMAND.
#pragma once

#include <memory>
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
        bool radio = false;      // one of a group of which CheckMenuRadioItem ticks one
        std::shared_ptr<CMenu> popup;  // MF_POPUP: the submenu it opens (id is 0)
    };

    // An item appended with MF_CHECKED is checkable and ticked.
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const CString& text = CString());
    // Appends an item that opens a copy of `popup` as its submenu (`flags` holds MF_POPUP);
    // FALSE without text or without MF_POPUP. Its items are reached by id through this menu.
    BOOL AppendMenu(UINT flags, const CMenu& popup, const CString& text);
    // Ticks (MF_CHECKED) or clears (MF_UNCHECKED) the item with command id `id` (MF_BYCOMMAND),
    // in this menu or a submenu; from then on the item is checkable. Returns the previous state
    // (MF_CHECKED or MF_UNCHECKED), or (DWORD)-1 when no item has that id.
    DWORD CheckMenuItem(UINT id, UINT check);
    // Ticks `check` and clears the other items with ids in [first, last] (by command, in this
    // menu or a submenu); they show as a group of choices from then on. FALSE when `check` is no
    // item's id.
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags);
    // Gives the item with command id `id` (MF_BYCOMMAND), in this menu or a submenu, the command
    // `newId` and the text `text`; its tick and kind stay. FALSE when no item has that id or the
    // text is empty.
    BOOL ModifyMenu(UINT id, UINT flags, UINT_PTR newId, const CString& text);
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<Item>& Items() const { return m_items; }

private:
    Item* FindCommand(UINT id);

    std::vector<Item> m_items;
};
