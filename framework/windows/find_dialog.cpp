/*
 * Builds the find window from Qt widgets and tells the owner what the user does in it through a
 * synchronous message. The message itself carries nothing: Notify sets a flag in the Impl that
 * dialog and window share, sends, then clears it, so the owner has to ask FindNext, IsCancelling
 * or IsTerminating while it handles the message. Text and choices are not copied anywhere; the
 * getters read them from the widgets.
 */
#include "framework/windows/find_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "framework/strings/gbk.h"
#include "framework/windows/internal/standard_texts.h"
#include "framework/windows/wnd.h"

namespace {

enum class Ask { FindNext, Cancel, Terminate };

} // namespace

class FindWindow final : public QWidget {
public:
    FindWindow(QWidget* owner, CFindReplaceDialog::Impl& impl);

    QLineEdit* field = nullptr;
    QRadioButton* up = nullptr;
    QRadioButton* down = nullptr;
    QCheckBox* matchCase = nullptr;
    QLabel* status = nullptr;
    // Set by the owner through SetSearching; decides whether Escape cancels the search or closes
    // the window.
    bool searching = false;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    CFindReplaceDialog::Impl& m_impl;
};

struct CFindReplaceDialog::Impl {
    // The owner's window is the Qt parent and deletes this one with itself; the guarded pointer
    // then becomes null, which the methods below check for.
    QPointer<FindWindow> window;
    HWND owner = 0;
    // What the notification being sent asks for.
    bool findNext = false;
    bool cancelling = false;
    bool terminating = false;

    // Sets exactly one flag for the length of the send: for Ask::Cancel, cancelling alone is true
    // until the owner's handler returns, then all three are false.
    void Notify(Ask ask)
    {
        findNext = ask == Ask::FindNext;
        cancelling = ask == Ask::Cancel;
        terminating = ask == Ask::Terminate;
        ::SendMessageA(owner, WM_FINDREPLACE, 0, 0);
        findNext = cancelling = terminating = false;
    }
};

FindWindow::FindWindow(QWidget* owner, CFindReplaceDialog::Impl& impl)
    : QWidget(owner, Qt::Tool), m_impl(impl)
{
    setWindowTitle(GbkToUnicode(CString(standard_text::kFindTitle)));
    auto* label = new QLabel(GbkToUnicode(CString(standard_text::kFindWhat)), this);
    field = new QLineEdit(this);
    label->setBuddy(field);
    auto* next = new QPushButton(GbkToUnicode(CString(standard_text::kFindNext)), this);
    // Enter is the window's own (keyPressEvent), wherever the focus is.
    next->setAutoDefault(false);
    matchCase = new QCheckBox(GbkToUnicode(CString(standard_text::kFindMatchCase)), this);
    auto* direction = new QGroupBox(GbkToUnicode(CString(standard_text::kFindDirection)), this);
    // Both radio buttons have the group box as parent, which is what makes Qt keep them exclusive.
    up = new QRadioButton(GbkToUnicode(CString(standard_text::kFindUp)), direction);
    down = new QRadioButton(GbkToUnicode(CString(standard_text::kFindDown)), direction);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up);
    directionLayout->addWidget(down);
    status = new QLabel(this);
    // Without this Qt could take status text that looks like markup for rich text.
    status->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(field, 0, 1, 1, 2);
    grid->addWidget(next, 0, 3);
    grid->addWidget(matchCase, 1, 0, 1, 2);
    grid->addWidget(direction, 1, 2, 1, 2);
    grid->addWidget(status, 2, 0, 1, 4);
    QObject::connect(next, &QPushButton::clicked, this, [this] { m_impl.Notify(Ask::FindNext); });
}

void FindWindow::keyPressEvent(QKeyEvent* e)
{
    // Enter on the number pad carries the keypad modifier; masking it out lets that key count as
    // plain Enter, while Shift+Enter still goes to the base class.
    const Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        m_impl.Notify(Ask::FindNext);
        return;
    }
    if (e->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (searching)
            m_impl.Notify(Ask::Cancel);
        else
            close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void FindWindow::closeEvent(QCloseEvent* e)
{
    // Hidden, not destroyed: the next Create shows it as it was.
    e->accept();
    // Cleared before the owner hears of the close, so a window shown again closes on Escape unless
    // a search has been marked since.
    searching = false;
    m_impl.Notify(Ask::Terminate);
}

CFindReplaceDialog::CFindReplaceDialog() : m_impl(std::make_unique<Impl>()) {}

CFindReplaceDialog::~CFindReplaceDialog()
{
    // Null if the owner's window has already deleted it, and deleting null does nothing.
    delete m_impl->window.data();
}

BOOL CFindReplaceDialog::Create(BOOL findDialogOnly, const CString& findWhat, DWORD flags, CWnd* owner)
{
    // `owner` may be a control inside a window: the find window is parented to the top-level
    // window around it, while notifications go to `owner` itself.
    QWidget* ownerWidget =
        owner != nullptr && owner->Widget() != nullptr ? owner->Widget()->window() : nullptr;
    if (!findDialogOnly || ownerWidget == nullptr)
        return FALSE;
    m_impl->owner = owner->GetSafeHwnd();
    // `findWhat` and `flags` count only when a window is made. For example, flags 5 (FR_DOWN and
    // FR_MATCHCASE) select down and tick the box; flags 0 select up and leave it clear.
    if (m_impl->window == nullptr) {
        m_impl->window = new FindWindow(ownerWidget, *m_impl);
        m_impl->window->field->setText(GbkToUnicode(findWhat));
        ((flags & FR_DOWN) != 0 ? m_impl->window->down : m_impl->window->up)->setChecked(true);
        m_impl->window->matchCase->setChecked((flags & FR_MATCHCASE) != 0);
    }
    FindWindow* window = m_impl->window;
    window->show();
    window->raise();
    window->activateWindow();
    window->field->setFocus();
    // With the old text selected, typing replaces it at once.
    window->field->selectAll();
    return TRUE;
}

BOOL CFindReplaceDialog::IsWindowVisible() const
{
    return m_impl->window != nullptr && m_impl->window->isVisible() ? TRUE : FALSE;
}

CString CFindReplaceDialog::GetFindString() const
{
    return m_impl->window != nullptr ? UnicodeToGbk(m_impl->window->field->text()) : CString();
}

BOOL CFindReplaceDialog::SearchDown() const
{
    // With no window the direction is down, whereas MatchCase gives FALSE and GetFindString an
    // empty string.
    return m_impl->window == nullptr || m_impl->window->down->isChecked() ? TRUE : FALSE;
}

BOOL CFindReplaceDialog::MatchCase() const
{
    return m_impl->window != nullptr && m_impl->window->matchCase->isChecked() ? TRUE : FALSE;
}

BOOL CFindReplaceDialog::FindNext() const
{
    return m_impl->findNext ? TRUE : FALSE;
}

BOOL CFindReplaceDialog::IsTerminating() const
{
    return m_impl->terminating ? TRUE : FALSE;
}

BOOL CFindReplaceDialog::IsCancelling() const
{
    return m_impl->cancelling ? TRUE : FALSE;
}

void CFindReplaceDialog::SetSearching(BOOL searching)
{
    // Before Create there is nothing to mark, and the call is ignored.
    if (m_impl->window != nullptr)
        m_impl->window->searching = searching != FALSE;
}

void CFindReplaceDialog::SetStatus(const CString& text)
{
    if (m_impl->window != nullptr)
        m_impl->window->status->setText(GbkToUnicode(text));
}

QWidget* CFindReplaceDialog::Widget() const
{
    return m_impl->window.data();
}
