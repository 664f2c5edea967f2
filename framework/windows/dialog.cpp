/*
 * Runs modal dialogs built from templates. DoModal creates the window and its controls, disables
 * the owner, runs a nested event loop until EndDialog stops it, then tears everything down and
 * gives input back to the owner. The close box, Escape and Enter are turned into button clicks or
 * IDOK and IDCANCEL commands, so the message map decides how a dialog ends. The list of running
 * dialogs lets CancelModalDialogs reach every nested loop.
 */
#include "framework/windows/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <utility>

#include "framework/windows/internal/accessible_names.h"
#include "framework/windows/internal/dialog_units.h"
#include "framework/strings/gbk.h"
#include "framework/windows/input_translation.h"
#include "framework/windows/internal/system_commands.h"
#include "framework/windows/application_base.h"
#include "framework/resources/resource_catalog.h"

namespace {

// The top-level widget of a dialog. Closing it (close box, Alt+F4, the window manager) becomes
// WM_CLOSE in the dialog's queue; the program decides what happens.
class DialogWindow final : public QWidget {
public:
    explicit DialogWindow(CDialog* dialog) : m_dialog(dialog) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event keeps Qt from closing the window by itself; it stays up until the
        // queued WM_CLOSE has been handled.
        event->ignore();
        m_dialog->PostMessage(WM_CLOSE);
    }

    // The program paints through WM_PAINT; one request waits in the queue at a time.
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        // The flag follows the result of the post: when posting fails it stays false, and the next
        // paint event tries again.
        if (!m_paintPending)
            m_paintPending = m_dialog->PostMessage(WM_PAINT) != FALSE;
    }

public:
    void PaintHandled() { m_paintPending = false; }

private:
    CDialog* m_dialog;
    bool m_paintPending = false;
};

// Only the hints the styles ask for: no maximise button without WS_MAXIMIZEBOX (the size is
// fixed without WS_THICKFRAME too), none for minimising without WS_MINIMIZEBOX. A window that is
// owned and not marked WS_EX_APPWINDOW is a dialog of its owner (no taskbar entry of its own);
// every other one is an application window with its own taskbar entry.
Qt::WindowFlags FlagsFor(const DialogTemplate& t, bool owned)
{
    const Qt::WindowType type = owned && !(t.exStyle & WS_EX_APPWINDOW) ? Qt::Dialog : Qt::Window;
    Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (t.style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

struct CDialog::OwnerFocus {
    // Becomes null by itself if the owner's widget is deleted while the dialog runs, so
    // DestroyModal never touches a dead widget.
    QPointer<QWidget> widget;
};

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_templateId(templateId), m_parent(parent), m_ownerFocus(std::make_unique<OwnerFocus>())
{
}

// Covers a dialog whose window still exists. The derived part is already gone here, so virtual
// calls made from DestroyModal end at CDialog's own versions.
CDialog::~CDialog()
{
    DestroyModal();
}

INT_PTR CDialog::DoModal()
{
    if (!CreateModal())
        return -1;
    const INT_PTR result = RunModalLoop();
    DestroyModal();
    return result;
}

// The explicit parent wins, then the main window. A dialog that is itself the main window gets no
// owner, as it would otherwise disable itself.
CWnd* CDialog::Owner() const
{
    if (m_parent != nullptr)
        return m_parent;
    CWnd* main = AfxGetMainWnd();
    return main != this ? main : nullptr;
}

BOOL CDialog::CreateModal()
{
    m_template = FindResourceDialogTemplate(static_cast<int>(m_templateId));
    if (m_template == nullptr || QApplication::instance() == nullptr)
        return FALSE;
    InstallInputTranslation();
    // Reset before OnInitDialog runs, because that handler may already call EndDialog;
    // RunModalLoop then skips its loop and returns the result.
    m_ended = false;
    m_result = 0;

    CWnd* owner = Owner();
    if (owner != nullptr && owner->Widget() == nullptr)
        owner = nullptr;
    auto* window = new DialogWindow(this);
    window->setWindowFlags(FlagsFor(*m_template, owner != nullptr));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setFont(QFont(GbkToUnicode(std::string_view(m_template->typeface)), m_template->pointSize));
    // Template sizes are converted with the window's font, so the font has to be set before this.
    const DialogUnits units(window->font());
    const QRect client = units.ToPixels(0, 0, m_template->cx, m_template->cy);
    if (m_template->style & WS_THICKFRAME)
        window->resize(client.size());
    else
        window->setFixedSize(client.size());
    // Must come before the controls are created: each is handed m_hWnd as the dialog it notifies.
    AttachWidget(window);
    CWnd::SetWindowText(CString(m_template->caption));
    window->setWindowTitle(GbkToUnicode(std::string_view(m_template->caption)));

    QWidget* previous = nullptr;
    for (const ControlTemplate& controlTemplate : m_template->controls) {
        m_controls.push_back(CreateControl(controlTemplate, window, m_hWnd, units));
        QWidget* widget = m_controls.back()->Widget();
        // Chains each stop to the one before it, so Qt's tab order follows the template: stops A,
        // B, C give the pairs A-B and B-C.
        if (m_controls.back()->IsTabStop() || (controlTemplate.style & WS_TABSTOP)) {
            if (previous != nullptr)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    NameControlsAfterTheirLabels(m_controls);

    if (owner != nullptr) {
        // Modal to its owner: the owner takes no input until this dialog ends, but goes on
        // dispatching its queue and keeps its look. The window system's input is stopped at the
        // owner's windows by the modality, any other by the disabled owner.
        if (owner->IsWindowEnabled()) {
            // Read before the owner is disabled, since Qt takes the focus away from a widget that
            // becomes disabled.
            m_ownerFocus->widget = owner->Widget()->window()->focusWidget();
            owner->EnableWindow(FALSE);
            // Remembered only when this dialog did the disabling. An owner that was already
            // disabled stays so when this dialog ends.
            m_disabledOwner = owner;
        }
        // The flags are passed again because setParent without them would turn the dialog into a
        // plain child widget inside the owner.
        window->setParent(owner->Widget()->window(), window->windowFlags());
        window->setWindowModality(Qt::WindowModal);
    }

    // Runs before the window is measured and shown, so a size set in the handler counts for the
    // centring. Returning FALSE leaves the focus where the handler put it.
    const BOOL focusFirst = OnInitDialog();
    // Opens centred: over its owner, or on the work area of the screen (the screen less panels
    // and docks) when it has none. The frame counts where the platform knows it before showing.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = owner != nullptr ? owner->Widget()->window()->frameGeometry()
                                        : (screen ? screen->availableGeometry() : QRect());
    if (!area.isEmpty()) {
        // Forces the native window into being; without it windowHandle may be null and the frame
        // margins unknown.
        window->winId();
        const QMargins margins = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        // A 400 by 300 window with margins of 1 left, right and below and 30 above gives a 402 by
        // 331 frame. It is the frame that is centred, and move takes the frame's corner.
        QRect frame(QPoint(0, 0), window->size().grownBy(margins));
        frame.moveCenter(area.center());
        window->move(frame.topLeft());
    }
    window->show();
    window->activateWindow();
    if (focusFirst) {
        for (const auto& control : m_controls) {
            if (control->IsTabStop()) {
                control->Widget()->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    return TRUE;
}

namespace {
// The dialogs in their modal loops, outermost first (user-interface thread only).
std::vector<CDialog*> g_runningDialogs;
// Set when a cancel is asked for while no dialog is running; the next modal loop to start takes it
// and clears it.
bool g_cancelPending = false;

void PostCancel(CDialog* dialog)
{
    dialog->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}
} // namespace

INT_PTR CDialog::RunModalLoop()
{
    // Skipped when OnInitDialog has already ended the dialog: a quit sent before exec would be
    // lost and the loop would never return.
    if (!m_ended && m_hWnd != 0) {
        QEventLoop loop;
        m_loop = &loop;
        g_runningDialogs.push_back(this);
        if (std::exchange(g_cancelPending, false))
            PostCancel(this);
        loop.exec();
        std::erase(g_runningDialogs, this);
        m_loop = nullptr;
    }
    return m_result;
}

void CDialog::CancelModalDialogs()
{
    if (g_runningDialogs.empty())
        g_cancelPending = true;
    // Innermost first, because an outer loop can return only after the loops nested in it have.
    for (auto dialog = g_runningDialogs.rbegin(); dialog != g_runningDialogs.rend(); ++dialog)
        PostCancel(*dialog);
}

void CDialog::DestroyModal()
{
    if (m_hWnd == 0)
        return;
    // Sent while the controls still exist, so a handler can still read them.
    HandleMessage(WM_DESTROY, 0, 0);
    QWidget* window = Widget();
    if (window != nullptr)
        window->hide();
    if (m_disabledOwner != nullptr) {
        // Has to precede the focus change below, as a disabled window cannot take the keyboard
        // focus.
        m_disabledOwner->EnableWindow(TRUE);
        // The owner becomes the active window again, with the keyboard focus where it was.
        if (QWidget* ownerWindow = m_disabledOwner->Widget(); ownerWindow != nullptr && ownerWindow->isVisible()) {
            ownerWindow->activateWindow();
            QWidget* focus = m_ownerFocus->widget.data();
            if (focus != nullptr && focus->window() == ownerWindow->window() && focus->isEnabled() &&
                focus->isVisible())
                focus->setFocus(Qt::ActiveWindowFocusReason);
        }
        m_disabledOwner = nullptr;
        m_ownerFocus->widget.clear();
    }
    // The control objects go first, while the window that parents their widgets still stands. The
    // window is deleted last, through the pointer taken before DetachWidget.
    m_controls.clear();
    DetachWidget();
    delete window;
}

// Only hides the window, so the handler that called this can still use the controls; DoModal
// destroys them once the loop has returned.
void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    if (m_loop != nullptr)
        m_loop->quit();
    if (Widget() != nullptr)
        Widget()->hide();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // The values must be copied now: by the time DoModal returns to its caller, the controls are
    // gone.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnPaint() {}

// When several controls share an id, the first in template order is returned.
CWnd* CDialog::GetDlgItem(int id) const
{
    for (const auto& control : m_controls) {
        if (control->GetDlgCtrlID() == id)
            return control.get();
    }
    return nullptr;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        return SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    case WM_PAINT:
        if (auto* window = dynamic_cast<DialogWindow*>(Widget()))
            window->PaintHandled();
        return 0;
    case WM_COMMAND: {
        // Commands the dialog does not handle go on to the application.
        LRESULT result = 0;
        if (CApplicationBase* app = AfxGetApplicationBase(); app != nullptr && lParam == 0)
            app->DispatchToMap(message, wParam, lParam, &result);
        return result;
    }
    case WM_SYSCOMMAND:
        return DefaultSysCommand(this, static_cast<UINT>(wParam));
    case WM_SETICON:
        // lParam carries the address of a QIcon, which must stay valid during the call; the widget
        // keeps its own copy.
        if (Widget() != nullptr && lParam != 0)
            Widget()->setWindowIcon(*reinterpret_cast<const QIcon*>(lParam));
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    return PreTranslateInput(msg);
}

void CDialog::MoveFocus(bool forward)
{
    std::vector<ControlWnd*> stops;
    for (const auto& control : m_controls) {
        if (control->IsTabStop())
            stops.push_back(control.get());
    }
    if (stops.empty())
        return;
    const QWidget* focus = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < static_cast<int>(stops.size()); ++i) {
        const QWidget* widget = stops[i]->Widget();
        // The focus may sit on an inner part of a control, such as a combo box's edit field, which
        // counts as the control.
        if (focus != nullptr && (focus == widget || widget->isAncestorOf(focus)))
            current = i;
    }
    const int count = static_cast<int>(stops.size());
    // Adding count - 1 steps back without going negative. With four stops, back from 0 is (0 + 3)
    // % 4 = 3, and forward from 3 is (3 + 1) % 4 = 0.
    const int next = current < 0 ? (forward ? 0 : count - 1) : (current + (forward ? 1 : count - 1)) % count;
    stops[next]->Widget()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// TRUE means the key was used up here. A focused push button takes Enter ahead of the default
// button; with neither, IDOK is posted.
BOOL CDialog::IsDialogMessage(MSG* msg)
{
    if (msg == nullptr || msg->message != WM_KEYDOWN)
        return FALSE;
    switch (msg->wParam) {
    case VK_TAB:
        MoveFocus(!IsShiftDown());
        return TRUE;
    case VK_RETURN: {
        if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            button != nullptr && button->window() == Widget()) {
            button->click();
            return TRUE;
        }
        for (const auto& control : m_controls) {
            // The low four bits hold the button type, so 0x50010001 gives 1, BS_DEFPUSHBUTTON. The
            // class is checked too because edit and static controls use the same bits for other
            // styles.
            if ((control->GetStyle() & 0xF) == BS_DEFPUSHBUTTON && control->Template().windowClass == ControlClass::Button) {
                if (auto* button = qobject_cast<QPushButton*>(control->Widget())) {
                    button->click();
                    return TRUE;
                }
            }
        }
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return TRUE;
    }
    case VK_ESCAPE:
        PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    case VK_F1:
        // CDialog's own map has no entry for ID_HELP. Unless the dialog handles it, DefWindowProc
        // passes it to the application, as lParam is 0.
        PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP), 0), 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// Mouse messages pass the range test as well, but IsDialogMessage turns down everything except
// WM_KEYDOWN. Windows that are not dialogs get FALSE.
BOOL CWnd::PreTranslateInput(MSG* msg)
{
    if (msg == nullptr)
        return FALSE;
    const bool keyboard = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
    if (!keyboard && !mouse)
        return FALSE;
    auto* dialog = dynamic_cast<CDialog*>(this);
    return dialog != nullptr ? dialog->IsDialogMessage(msg) : FALSE;
}
