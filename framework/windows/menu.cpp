#include "framework/windows/menu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const CString& text)
{
    if ((flags & MF_SEPARATOR) == 0 && text.IsEmpty())
        return FALSE;
    const bool separator = (flags & MF_SEPARATOR) != 0;
    m_items.push_back(Item{flags, separator ? 0 : id, text, !separator && (flags & MF_CHECKED) != 0});
    return TRUE;
}

DWORD CMenu::CheckMenuItem(UINT id, UINT check)
{
    for (Item& item : m_items) {
        if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            const DWORD previous = item.flags & MF_CHECKED;
            item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
            item.checkable = true;
            return previous;
        }
    }
    return static_cast<DWORD>(-1);
}
