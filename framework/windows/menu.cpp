#include "framework/windows/menu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const CString& text)
{
    if ((flags & MF_SEPARATOR) == 0 && text.IsEmpty())
        return FALSE;
    m_items.push_back(Item{flags, (flags & MF_SEPARATOR) ? 0 : id, text});
    return TRUE;
}
