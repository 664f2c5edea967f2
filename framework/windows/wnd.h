// CCmdTarget and CWnd: objects with a message map, and windows that receive messages through
// the user-interface queue. A CWnd wraps one Qt widget; program code sees only the CWnd.
#pragma once

#include <memory>
#include <vector>

#include "framework/strings/cstring.h"
#include "framework/windows/menu.h"
#include "framework/windows/message_map.h"
#include "platform/kernel/win_types.h"
#include "platform/messages/window_messages.h"

class CDataExchange;
class QWidget;

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Runs the handler that the map chain binds to this message; false when none does.
    bool DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;
};

class CWnd : public CCmdTarget, public platform::WindowTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The CWnd registered under this handle, or null.
    static CWnd* FromHandle(HWND hwnd);
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The widget the window wraps; null before it has one and once the widget is gone.
    QWidget* Widget() const override;

    // platform::WindowTarget: the message map chain, else the default processing.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Default processing of the message being handled.
    LRESULT Default();

    virtual BOOL PreTranslateMessage(MSG* msg);
    // Keyboard and mouse messages go through the dialog manager of the owning dialog.
    BOOL PreTranslateInput(MSG* msg);

    // Texts, as GBK bytes.
    virtual void SetWindowText(const CString& text);
    virtual void GetWindowText(CString& text) const;
    // The name screen readers give the window (GBK), for a control that has no label to take it
    // from.
    void SetAccessibleName(const CString& name);
    // A caption that is a count's text (the receive count, once per received byte): the format and
    // the count are stored and the text is written when the caption is read or shown, at most once
    // per frame. For a window whose caption CWnd keeps (a dialog), not a control.
    void SetWindowCount(const char* format, long long count);
    void SetDlgItemText(int id, const CString& text);
    int GetDlgItemText(int id, CString& text) const;
    virtual CWnd* GetDlgItem(int id) const;

    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    virtual void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    BOOL IsIconic() const;
    // Disabling a control greys it out. Disabling a top-level window stops its input (keys,
    // clicks, the wheel, the cursor) and nothing else: its controls keep their state and look,
    // and it goes on painting and handling messages. Returns TRUE when it was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    // Lays the control bars with ids in [firstId, lastId] (the status bar) along the client area.
    void RepositionBars(UINT firstId, UINT lastId, UINT leftOverId);
    BOOL IsWindowEnabled() const;
    // The window's own system menu (restore, move, minimise, close), which the program may
    // extend; with `revert` the standard menu is restored and null returned.
    CMenu* GetSystemMenu(BOOL revert);

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* callback);
    BOOL KillTimer(UINT_PTR id);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Runs DoDataExchange in either direction; control notifications are ignored meanwhile.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);
    bool InDataExchange() const { return m_exchangeDepth > 0; }

protected:
    static const MessageMap* GetThisMessageMap();
    const MessageMap* GetMessageMap() const override;
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Binds this object to a widget and registers it as a window.
    void AttachWidget(QWidget* widget);
    void DetachWidget();

    HWND m_hWnd = 0;

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    void ScheduleCaptionPush();
    CString CaptionText() const;

    struct WidgetLink;  // follows the widget's lifetime, so a window never sees a deleted widget
    std::unique_ptr<WidgetLink> m_widget;
    std::vector<CurrentMessage> m_handling;  // nested for SendMessage from a handler
    int m_exchangeDepth = 0;
    std::unique_ptr<CMenu> m_systemMenu;
    CString m_caption;
    // Set by SetWindowCount: the caption is this format's text of m_captionCount, not m_caption.
    const char* m_captionFormat = nullptr;
    long long m_captionCount = 0;
    bool m_captionPushScheduled = false;
    bool m_inputDisabled = false;  // a top-level window disabled by EnableWindow

};

// The dialog that owns a widget (its top-level window's CWnd), or null.
CWnd* OwningWindowOf(const QWidget* widget);
