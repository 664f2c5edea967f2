// CPaintDC: the paint context of a window while it handles WM_PAINT. Qt paints the controls
// itself, and the window manager shows a minimised window's icon; the icon position the program
// computes is kept on the window.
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

// Where the window's icon was last drawn by the program, if it was (for tests).
bool LastDrawnIconPosition(const CWnd* window, POINT* position);
