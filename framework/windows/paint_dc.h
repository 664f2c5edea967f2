// CPaintDC: the paint context of a window while it handles WM_PAINT. Qt paints the controls
// itself, and the window manager shows a minimised window's icon, so drawing the icon only asks
// for a repaint.
#pragma once

#include "framework/windows/wnd.h"

using HDC = std::uintptr_t;

class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);

    HDC m_hDC;

private:
    CWnd* m_window;
};
