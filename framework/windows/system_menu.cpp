#include "framework/windows/internal/system_menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "framework/windows/internal/cursor_translation.h"
#include "framework/strings/gbk.h"
#include "framework/windows/wnd.h"

namespace {

const char* const kMenuName = "tarveloSystemMenu";

QMenu* FindOpenMenu(const QWidget* window)
{
    for (QMenu* menu :
         window->findChildren<QMenu*>(QString::fromLatin1(kMenuName), Qt::FindDirectChildrenOnly)) {
        if (menu->isVisible())
            return menu;
    }
    return nullptr;
}

// Whether the platform would offer the command for the window's present state.
bool Available(UINT command, const QWidget& window)
{
    switch (command & 0xFFF0) {
    case SC_RESTORE:
        return window.isMinimized() || window.isMaximized();
    case SC_MINIMIZE:
        return window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
    default:
        return true;
    }
}

} // namespace

QMenu* ShowSystemMenu(CWnd* window, POINT screenPos)
{
    QWidget* widget = window != nullptr && window->Widget() != nullptr ? window->Widget()->window() : nullptr;
    if (widget == nullptr || !widget->windowFlags().testFlag(Qt::WindowSystemMenuHint))
        return nullptr;
    const CMenu* systemMenu = window->GetSystemMenu(FALSE);
    if (systemMenu == nullptr || systemMenu->GetMenuItemCount() == 0)
        return nullptr;
    if (QMenu* open = FindOpenMenu(widget))
        open->close();

    auto* menu = new QMenu(widget);
    menu->setObjectName(QString::fromLatin1(kMenuName));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const CMenu::Item& item : systemMenu->Items()) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(GbkToUnicode(item.text));
        action->setData(QVariant::fromValue<quintptr>(item.id));
        action->setEnabled(Available(static_cast<UINT>(item.id), *widget));
        // A checkable action is what assistive technology reads as a checkable item.
        action->setCheckable(item.checkable);
        action->setChecked((item.flags & MF_CHECKED) != 0);
    }
    // The handle, not the object: a window that has gone by the time of the choice gets nothing.
    const HWND hwnd = window->GetSafeHwnd();
    QObject::connect(menu, &QMenu::triggered, menu, [hwnd](QAction* action) {
        ::PostMessageA(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(action->data().value<quintptr>()), 0);
    });
    // A menu shows the usual arrow, whatever the window had set.
    RestoreUsualCursor();
    menu->popup(QPoint(screenPos.x, screenPos.y));
    return menu;
}

QMenu* ShowSystemMenuFromKeyboard(CWnd* window)
{
    QWidget* widget = window != nullptr ? window->Widget() : nullptr;
    if (widget == nullptr)
        return nullptr;
    const QPoint topLeft = widget->window()->mapToGlobal(QPoint(0, 0));
    QMenu* menu = ShowSystemMenu(window, POINT{topLeft.x(), topLeft.y()});
    // Opened by a key, so the keys move through it at once.
    if (menu != nullptr && !menu->actions().isEmpty()) {
        for (QAction* action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator()) {
                menu->setActiveAction(action);
                break;
            }
        }
    }
    return menu;
}

namespace framework_test {
QMenu* OpenSystemMenu(const CWnd* window)
{
    const QWidget* widget =
        window != nullptr && window->Widget() != nullptr ? window->Widget()->window() : nullptr;
    return widget != nullptr ? FindOpenMenu(widget) : nullptr;
}
} // namespace framework_test
