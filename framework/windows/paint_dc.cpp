#include "framework/windows/paint_dc.h"

#include <QIcon>
#include <QVariant>
#include <QWidget>

namespace {
const char* const kIconPositionProperty = "tarveloDrawnIconPosition";
}  // namespace

CPaintDC::CPaintDC(CWnd* window) : m_hDC(window ? window->GetSafeHwnd() : 0), m_window(window) {}

CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    if (m_window == nullptr || m_window->Widget() == nullptr || icon == nullptr)
        return FALSE;
    m_window->Widget()->setProperty(kIconPositionProperty, QPoint(x, y));
    m_window->Widget()->update();
    return TRUE;
}

bool LastDrawnIconPosition(const CWnd* window, POINT* position)
{
    if (window == nullptr || window->Widget() == nullptr)
        return false;
    const QVariant value = window->Widget()->property(kIconPositionProperty);
    if (!value.isValid())
        return false;
    if (position != nullptr) {
        const QPoint point = value.toPoint();
        *position = POINT{point.x(), point.y()};
    }
    return true;
}
