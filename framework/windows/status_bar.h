// CStatusBar: a bar of text panes along the bottom of a window. Pane texts are stored at once and
// shown when the bar is next invalidated (at most once per frame), so a bar updated for every
// received byte costs nothing on screen. Panes are stock labels, readable by assistive technology.
// A left-aligned pane whose text is wider than the pane shows its beginning and an ellipsis; its
// accessible name is then the whole text.
#pragma once

#include <vector>

#include "framework/windows/wnd.h"

class QLabel;

constexpr DWORD CBRS_BOTTOM = 0x8200;  // aligned to the bottom, with a top border
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_STRETCH = 0x0800;
// The pane's text sits at its right edge; a text wider than the pane loses its beginning.
constexpr UINT SBPS_RIGHTALIGN = 0x00010000;

class CStatusBar : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD_VISIBLE_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per indicator; a separator (id 0) pane gets a quarter of the screen width, and
    // the first pane stretches without borders.
    BOOL SetIndicators(const UINT* ids, int count);
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    BOOL SetPaneText(int index, const CString& text, BOOL update = TRUE);
    // A pane that shows a count's text (the receive count, once per received byte): the format
    // and the count are stored, and the text is written when the pane is read or shown, at most
    // once per frame.
    BOOL SetPaneCount(int index, const char* format, long long count, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    // The pane's tool tip (empty: none). The text shown when the pane is next pushed.
    BOOL SetPaneTipText(int index, const CString& tip);
    CString GetPaneTipText(int index) const;
    // The pane's rectangle in the bar's client coordinates; FALSE for no such pane.
    BOOL GetItemRect(int index, RECT* rect) const;
    // How many pixels the bar's font needs to show `text` in one line.
    int GetTextWidth(const CString& text) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetDlgCtrlID() const { return m_id; }
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE) override;

    static constexpr DWORD WS_CHILD_VISIBLE_BOTTOM = 0x50000000 | CBRS_BOTTOM;

private:
    struct Pane {
        UINT id;
        UINT style;
        int width;
        CString text;
        QLabel* label;
        CString tip;
        // Set by SetPaneCount: the pane shows this format's text of `count`, not `text`.
        const char* countFormat = nullptr;
        long long count = 0;
    };
    static CString PaneText(const Pane& pane);
    void LayOutPanes();
    void PushTexts();
    static void Show(Pane& pane);

    std::vector<Pane> m_panes;
    UINT m_id = 0;
    bool m_pushScheduled = false;
};

namespace framework_test {
// Makes the next CStatusBar::Create fail, as when the system has no room for another window.
void FailNextStatusBarCreate();
}  // namespace framework_test
