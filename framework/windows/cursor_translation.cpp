#include "framework/windows/internal/cursor_translation.h"

#include <QWidget>

#include "framework/windows/wnd.h"
#include "platform/desktop/desktop_api.h"
#include "platform/messages/window_messages.h"

namespace {

// The window the platform would find under the cursor: the innermost widget that is a window of
// ours (a stock widget's inner parts, such as a combo box's edit field, belong to their control).
HWND WindowUnder(const QWidget* under, HWND fallback)
{
    for (const QWidget* w = under; w != nullptr; w = w->parentWidget()) {
        const QVariant hwnd = w->property("tarveloHwnd");
        if (hwnd.isValid())
            return static_cast<HWND>(hwnd.value<quintptr>());
        if (w->isWindow())
            break;
    }
    return fallback;
}

constexpr LPARAM MakeLong(WORD low, WORD high)
{
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

} // namespace

void TranslateCursorMove(CWnd* dialog, QWidget* under, POINT screenPos)
{
    if (dialog == nullptr || dialog->Widget() == nullptr)
        return;
    if (!dialog->IsWindowEnabled()) {
        RestoreUsualCursor();
        return;
    }
    const HWND hwnd = dialog->GetSafeHwnd();
    const platform::CursorPositionScope position(screenPos);
    ::SendMessageA(hwnd, WM_SETCURSOR, static_cast<WPARAM>(WindowUnder(under, hwnd)),
                   MakeLong(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_MOUSEMOVE)));
}

void RestoreUsualCursor()
{
    ::SetCursor(nullptr);
}
