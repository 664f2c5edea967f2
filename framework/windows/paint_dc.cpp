/*
 * Ties a paint context to a window that may be null; its handle is then 0 and DrawIcon fails.
 */
#include "framework/windows/paint_dc.h"

#include <QWidget>

CPaintDC::CPaintDC(CWnd* window) : m_hDC(window ? window->GetSafeHwnd() : 0), m_window(window) {}

CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int, int, HICON icon)
{
    if (m_window == nullptr || m_window->Widget() == nullptr || icon == nullptr)
        return FALSE;
    m_window->Widget()->update();
    return TRUE;
}
