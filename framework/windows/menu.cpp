/*
 * Keeps a menu as a tree of items, in which a popup item holds a CMenu of its own. The calls that
 * tick or change an item find it through FindCommand, which searches the submenus too, and they
 * edit only this stored data.
 */
#include "framework/windows/menu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const CString& text)
{
    if ((flags & MF_SEPARATOR) == 0 && text.IsEmpty())
        return FALSE;
    const bool separator = (flags & MF_SEPARATOR) != 0;
    m_items.push_back(Item{flags, separator ? 0 : id, text, !separator && (flags & MF_CHECKED) != 0, false, nullptr});
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, const CMenu& popup, const CString& text)
{
    if ((flags & MF_POPUP) == 0 || (flags & MF_SEPARATOR) != 0 || text.IsEmpty())
        return FALSE;
    // The copy goes one level deep: its items are separate from those of `popup`, but submenus
    // nested inside it stay shared with `popup`.
    m_items.push_back(Item{flags & ~MF_CHECKED, 0, text, false, false, std::make_shared<CMenu>(popup)});
    return TRUE;
}

CMenu::Item* CMenu::FindCommand(UINT id)
{
    for (Item& item : m_items) {
        // A popup item's own id is never compared, only the items inside it. The first match in
        // item order wins.
        if (item.popup != nullptr) {
            if (Item* inner = item.popup->FindCommand(id))
                return inner;
        } else if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

DWORD CMenu::CheckMenuItem(UINT id, UINT check)
{
    Item* item = FindCommand(id);
    if (item == nullptr)
        return static_cast<DWORD>(-1);
    const DWORD previous = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    item->checkable = true;
    return previous;
}

BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT)
{
    if (FindCommand(check) == nullptr)
        return FALSE;
    // On 64-bit platforms the counter is wider than UINT, so a `last` of 0xFFFFFFFF still ends the
    // loop. Ids in the range without an item are skipped.
    for (UINT_PTR id = first; id <= last; ++id) {
        if (Item* item = FindCommand(static_cast<UINT>(id))) {
            item->flags = (item->flags & ~MF_CHECKED) | (id == check ? MF_CHECKED : 0);
            item->checkable = true;
            item->radio = true;
        }
    }
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT id, UINT, UINT_PTR newId, const CString& text)
{
    Item* item = FindCommand(id);
    if (item == nullptr || text.IsEmpty())
        return FALSE;
    item->id = newId;
    item->text = text;
    return TRUE;
}
