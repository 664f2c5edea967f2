#include "framework/windows/internal/system_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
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

// A menu's access keys among the items that can be chosen: Qt counts a greyed item that shares
// a key with another as a clash and then selects nothing, so the key would be dead. One match is
// chosen at once; several are stepped through.
class AccessKeys : public QObject {
public:
    explicit AccessKeys(QMenu* menu) : QObject(menu), m_menu(menu) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().size() != 1 || (key->modifiers() & ~(Qt::AltModifier | Qt::ShiftModifier)) != 0)
            return false;
        const QChar wanted = key->text().at(0).toUpper();
        QList<QAction*> matches;
        for (QAction* action : m_menu->actions()) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
            if (action->isEnabled() && action->isVisible() && !action->isSeparator() && !mnemonic.isEmpty() &&
                (mnemonic[0].toCombined() & 0xFFFF) == static_cast<int>(wanted.unicode()))
                matches.push_back(action);
        }
        if (matches.isEmpty())
            return false;
        const qsizetype current = matches.indexOf(m_menu->activeAction());
        m_menu->setActiveAction(matches[(current + 1) % matches.size()]);
        if (matches.size() == 1) {
            QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(m_menu, &choose);
        }
        return true;
    }

private:
    QMenu* m_menu;
};

// `hwnd`, not the object: a window that has gone by the time of the choice gets nothing.
void AddItems(QMenu* menu, const CMenu& items, const QWidget& window, HWND hwnd)
{
    QActionGroup* group = nullptr;
    for (const CMenu::Item& item : items.Items()) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
            group = nullptr;
            continue;
        }
        if (item.popup != nullptr) {
            QMenu* sub = menu->addMenu(GbkToUnicode(item.text));
            AddItems(sub, *item.popup, window, hwnd);
            group = nullptr;
            continue;
        }
        QAction* action = menu->addAction(GbkToUnicode(item.text));
        action->setData(QVariant::fromValue<quintptr>(item.id));
        action->setEnabled(Available(static_cast<UINT>(item.id), window));
        // A checkable action is what assistive technology reads as a checkable item.
        action->setCheckable(item.checkable);
        action->setChecked((item.flags & MF_CHECKED) != 0);
        const UINT_PTR id = item.id;
        QObject::connect(action, &QAction::triggered, menu,
                         [hwnd, id] { ::PostMessageA(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0); });
        if (item.radio) {
            // Neighbouring choices of one group show as such (round marks).
            if (group == nullptr)
                group = new QActionGroup(menu);
            group->addAction(action);
        } else {
            group = nullptr;
        }
    }
    menu->installEventFilter(new AccessKeys(menu));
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
    AddItems(menu, *systemMenu, *widget, window->GetSafeHwnd());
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
