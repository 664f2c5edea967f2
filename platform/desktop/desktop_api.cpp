/*
 * Provides a few desktop calls on top of Qt. A cursor handle is a pointer to a QCursor, which
 * LoadCursorA hands out and SetCursor shows through Qt's override stack, remembering the current
 * one. GetCursorPos prefers a position announced by a CursorPositionScope on the same thread and
 * asks Qt otherwise.
 */
#include "platform/desktop/desktop_api.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

namespace {
const QCursor* HandCursor()
{
    // Created on first use and not deleted, so handles stay valid, and equal handles mean the same
    // cursor.
    static const auto* cursor = new QCursor(Qt::PointingHandCursor);
    return cursor;
}
// Mirrors this code's entry on Qt's override stack; null means it has none there.
const QCursor* g_currentCursor = nullptr;

// The position reported by GetCursorPos while a CursorPositionScope lives on this thread.
thread_local bool t_hasKnownPosition = false;
thread_local POINT t_knownPosition;
} // namespace

namespace platform {
// Saving the outer state lets scopes nest; they must end in reverse order for the restoring to be
// right.
CursorPositionScope::CursorPositionScope(POINT position)
    : m_hadPrevious(t_hasKnownPosition), m_previous(t_knownPosition)
{
    t_hasKnownPosition = true;
    t_knownPosition = position;
}

CursorPositionScope::~CursorPositionScope()
{
    t_hasKnownPosition = m_hadPrevious;
    t_knownPosition = m_previous;
}
} // namespace platform

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

HCURSOR LoadCursorA(void* instance, std::uintptr_t cursorId)
{
    // Other ids give null, which SetCursor takes as a request to drop the current cursor.
    if (instance != nullptr || cursorId != IDC_HAND)
        return nullptr;
    return HandCursor();
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const QCursor* previous = g_currentCursor;
    // The cast is unchecked: only handles from LoadCursorA or an earlier SetCursor fit here.
    const auto* next = static_cast<const QCursor*>(cursor);
    // Without an application nothing is shown, so nothing is recorded either.
    if (QGuiApplication::instance() == nullptr || next == previous)
        return previous;
    // One entry of Qt's override stack is ours at most: replaced in place, removed for null.
    if (previous != nullptr && next != nullptr)
        QGuiApplication::changeOverrideCursor(*next);
    else if (previous != nullptr)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::setOverrideCursor(*next);
    g_currentCursor = next;
    return previous;
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr)
        return FALSE;
    if (t_hasKnownPosition) {
        *point = t_knownPosition;
        return TRUE;
    }
    const QPoint position = QCursor::pos();
    *point = POINT{position.x(), position.y()};
    return TRUE;
}

int GetSystemMetrics(int index)
{
    // Sizes are 0 until the application object exists.
    const QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    switch (index) {
    case SM_CXSCREEN:
        return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN:
        return screen ? screen->geometry().height() : 0;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

BOOL PtInRect(const RECT* rect, POINT point)
{
    // Right and bottom are outside: with left 0 and right 10, x 9 is in and 10 is not, so
    // adjoining rectangles never share a point.
    return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

void ExitProcess(UINT exitCode)
{
    // Static objects are destroyed, but locals of the functions still running are not.
    std::exit(static_cast<int>(exitCode));
}
