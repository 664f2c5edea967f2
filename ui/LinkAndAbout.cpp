// The status bar's web link, the system menu's About item and the About box.
#include "framework/windows/menu.h"
#include "platform/desktop/desktop_api.h"
#include "platform/desktop/shell.h"
#include "ui/AboutDlg.h"
#include "ui/TarveloDlg.h"
#include "ui/UiTexts.h"

namespace {

// The link's pane: after the two counts and the port's state.
constexpr int kLinkPane = 3;

// The link area in screen coordinates: from the link pane's left edge to the bar's right edge,
// the bar's height; false when there is no status bar to hold it. It begins where the state pane
// ends, so a click on the state never opens the address.
bool LinkArea(const CStatusBar& bar, RECT* area)
{
    RECT pane;
    if (bar.Widget() == nullptr || !bar.GetItemRect(kLinkPane, &pane))
        return false;
    bar.GetWindowRect(area);
    area->left += pane.left;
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
    if (TranslateFindKeys(pMsg) || TranslatePortKeys(pMsg))
        return TRUE;
    return CWnd::PreTranslateInput(pMsg);
}
