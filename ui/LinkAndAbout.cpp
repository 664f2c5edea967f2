// The status bar's web link, the system menu's About item and the About box.
#include "framework/windows/menu.h"
#include "platform/desktop/desktop_api.h"
#include "platform/desktop/shell.h"
#include "ui/AboutDlg.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

namespace {

// The link area begins this far right of the status bar's left edge and runs to its right edge.
constexpr LONG kLinkAreaInset = 300;

// The link area in screen coordinates; false when there is no status bar to hold it.
bool LinkArea(const CStatusBar& bar, RECT* area)
{
    if (bar.Widget() == nullptr)
        return false;
    bar.GetWindowRect(area);
    area->left += kLinkAreaInset;
    return true;
}

}  // namespace

void CTarveloDlg::AppendSystemMenuAbout()
{
    CMenu* systemMenu = GetSystemMenu(FALSE);
    if (systemMenu == nullptr)
        return;
    CString aboutText;
    aboutText.LoadString(IDS_ABOUTBOX);
    if (!aboutText.IsEmpty()) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
    }
    AppendSystemMenuTools();
}

void CTarveloDlg::OnSysCommand(UINT nID, LPARAM)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else if (!OnSystemMenuTool(nID & 0xFFF0)) {
        Default();
    }
}

BOOL CTarveloDlg::OnSetCursor(CWnd*, UINT, UINT)
{
    RECT area;
    POINT cursor;
    if (LinkArea(m_wndStatusBar, &area) && GetCursorPos(&cursor) && PtInRect(&area, cursor)) {
        SetCursor(m_hHandCursor);
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

BOOL CTarveloDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_LBUTTONDOWN) {
        RECT area;
        if (LinkArea(m_wndStatusBar, &area) && PtInRect(&area, pMsg->pt))
            ShellExecuteA(0, "open", ui_text::kLinkAddress, nullptr, nullptr, SW_SHOW);
    }
    if (TranslateFindKeys(pMsg))
        return TRUE;
    return CWnd::PreTranslateInput(pMsg);
}
