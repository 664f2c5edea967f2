#include "framework/windows/controls.h"
#include "framework/windows/edit_messages.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <charconv>
#include <cstring>
#include <functional>
#include <qdrawutil.h>

#include "framework/text_view/byte_text_view.h"
#include "framework/windows/internal/dialog_units.h"
#include "framework/windows/internal/fixed_width_line_edit.h"
#include "framework/strings/gbk.h"
#include "framework/icons/icon_resources.h"

namespace {

// A static icon control takes the size of the icon (the platform's large icon size), whatever the
// template says.
constexpr int kIconSize = 32;

bool HasStyle(const ControlTemplate& t, DWORD style)
{
    return (t.style & style) == style;
}

DWORD ButtonKind(const ControlTemplate& t)
{
    return t.style & 0x0F;
}

// A group box drawn as the platform's dialogs draw one: the frame's top edge runs through the
// middle of the title's line and the title interrupts it near the left, so the frame encloses
// the whole template rectangle below the title's middle. A frame only: it neither covers nor
// takes clicks meant for the controls inside it.
class FrameGroupBox final : public QGroupBox {
public:
    FrameGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // An etched line: sunken shade, one pixel wide.
        qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1, 0);
        if (title().isEmpty())
            return;
        // The title starts one average character in, with a little space either side of it.
        constexpr int kTitleGap = 2;
        const QRect text(metrics.averageCharWidth() + kTitleGap, 0, metrics.horizontalAdvance(title()),
                         metrics.height());
        painter.fillRect(text.adjusted(-kTitleGap, 0, kTitleGap, 0), palette().brush(backgroundRole()));
        style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignTop | Qt::TextHideMnemonic, palette(),
                              isEnabled(), title(), QPalette::WindowText);
    }
};

// Edit boxes: single-line over QLineEdit, multi-line over the byte text view, which holds the
// program's bytes as they are and scales to any history.
class EditWnd final : public ControlWnd {
public:
    EditWnd(const ControlTemplate& t, HWND dialog, QLineEdit* line) : ControlWnd(t, dialog, line), m_line(line) {}
    EditWnd(const ControlTemplate& t, HWND dialog, ByteTextView* view) : ControlWnd(t, dialog, view), m_view(view) {}

    void SetWindowText(const CString& text) override
    {
        if (m_view) {
            m_view->SetText(text);
        } else {
            const QSignalBlocker quiet(m_line);
            m_line->setText(GbkToUnicode(text));
        }
    }

    void GetWindowText(CString& text) const override
    {
        text = m_view ? m_view->Text() : UnicodeToGbk(m_line->text());
    }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Taken at the box's next refresh, so asking after every received byte costs little.
        if (m_view != nullptr && message == WM_VSCROLL && LOWORD(wParam) == SB_BOTTOM) {
            m_view->ScrollToEnd();
            return 0;
        }
        if (m_view != nullptr && message == EM_SETCODEPAGE) {
            m_view->SetDecoding(wParam == CP_UTF8 ? ByteTextLayout::Decoding::Utf8 : ByteTextLayout::Decoding::Gbk);
            return 0;
        }
        if (m_view != nullptr) {
            switch (message) {
            case EM_GETSEL: {
                ByteTextView::Pos from = 0;
                ByteTextView::Pos to = 0;
                m_view->GetSelectionBytes(&from, &to);
                if (auto* start = reinterpret_cast<INT_PTR*>(wParam))
                    *start = static_cast<INT_PTR>(from);
                if (auto* end = reinterpret_cast<INT_PTR*>(lParam))
                    *end = static_cast<INT_PTR>(to);
                return 0;
            }
            case EM_SETSEL:
                m_view->SelectBytes(static_cast<ByteTextView::Pos>(wParam), static_cast<ByteTextView::Pos>(lParam));
                return 0;
            case EM_SCROLLCARET:
                m_view->ScrollSelectionIntoView();
                return 0;
            case EM_SETLINETIMES:
                m_view->SetLineTimes(wParam != 0);
                return 0;
            default:
                break;
            }
        }
        return ControlWnd::DefWindowProc(message, wParam, lParam);
    }

private:
    QLineEdit* m_line = nullptr;
    ByteTextView* m_view = nullptr;
};

class ButtonWnd final : public ControlWnd {
public:
    ButtonWnd(const ControlTemplate& t, HWND dialog, QAbstractButton* button)
        : ControlWnd(t, dialog, button), m_button(button)
    {
        // The button has flipped its own tick by the time the notification is handled.
        QObject::connect(button, &QAbstractButton::clicked, [this] { Notify(BN_CLICKED); });
    }
    ButtonWnd(const ControlTemplate& t, HWND dialog, QGroupBox* group) : ControlWnd(t, dialog, group), m_group(group) {}

    void SetWindowText(const CString& text) override
    {
        if (m_button)
            m_button->setText(GbkToUnicode(text));
        else
            m_group->setTitle(GbkToUnicode(text));
    }

    void GetWindowText(CString& text) const override
    {
        text = UnicodeToGbk(m_button ? m_button->text() : m_group->title());
    }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        auto* check = qobject_cast<QCheckBox*>(m_button);
        if (check != nullptr && message == BM_GETCHECK)
            return check->checkState() == Qt::Checked ? 1 : check->checkState() == Qt::PartiallyChecked ? 2 : 0;
        if (check != nullptr && message == BM_SETCHECK) {
            const QSignalBlocker quiet(check);
            check->setCheckState(wParam == 1 ? Qt::Checked : wParam == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
            return 0;
        }
        return ControlWnd::DefWindowProc(message, wParam, lParam);
    }

private:
    QAbstractButton* m_button = nullptr;
    QGroupBox* m_group = nullptr;
};

class StaticWnd final : public ControlWnd {
public:
    StaticWnd(const ControlTemplate& t, HWND dialog, QLabel* label) : ControlWnd(t, dialog, label), m_label(label) {}

    void SetWindowText(const CString& text) override { m_label->setText(GbkToUnicode(text)); }
    void GetWindowText(CString& text) const override { text = UnicodeToGbk(m_label->text()); }

private:
    QLabel* m_label;
};

std::unique_ptr<ControlWnd> CreateEdit(const ControlTemplate& t, QWidget* parent, HWND dialog)
{
    if (HasStyle(t, ES_MULTILINE)) {
        auto* view = new ByteTextView(parent);
        return std::make_unique<EditWnd>(t, dialog, view);
    }
    auto* line = HasStyle(t, ES_AUTOHSCROLL) ? new QLineEdit(parent) : new FixedWidthLineEdit(parent);
    line->setFrame(HasStyle(t, WS_BORDER));
    line->setReadOnly(HasStyle(t, ES_READONLY));
    // The platform's single-line edit draws its text at the top of a frame taller than a line.
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return std::make_unique<EditWnd>(t, dialog, line);
}

std::unique_ptr<ControlWnd> CreateButton(const ControlTemplate& t, QWidget* parent, HWND dialog)
{
    const QString text = GbkToUnicode(std::string_view(t.text));
    switch (ButtonKind(t)) {
    case BS_GROUPBOX: {
        auto* group = new FrameGroupBox(text, parent);
        group->lower();
        return std::make_unique<ButtonWnd>(t, dialog, group);
    }
    case BS_AUTOCHECKBOX: {
        auto* check = new QCheckBox(text, parent);
        return std::make_unique<ButtonWnd>(t, dialog, static_cast<QAbstractButton*>(check));
    }
    default: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault(ButtonKind(t) == BS_DEFPUSHBUTTON);
        return std::make_unique<ButtonWnd>(t, dialog, static_cast<QAbstractButton*>(button));
    }
    }
}

// The platform drops a list-only box's list down under it, as tall as the template says, like an
// editable box's; some styles (Fusion among them) show a list-only box's items as a menu over the
// box instead, all of them at once. The application's style in all else.
class ListBelowStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* ComboBoxStyle()
{
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new ListBelowStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style.data();
}

// A combo box that tells its control when its list is about to drop down.
class DropDownComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> aboutToDrop;

    void showPopup() override
    {
        if (aboutToDrop)
            aboutToDrop();
        // As wide as the widest item (a long device path stays readable), within the screen; never
        // narrower than the box.
        QAbstractItemView* list = view();
        int wanted = list->sizeHintForColumn(modelColumn()) + 2 * list->frameWidth() + kListTextMargin;
        if (count() > maxVisibleItems())
            wanted += list->verticalScrollBar()->sizeHint().width();
        const QScreen* shownOn = screen();
        const int most = shownOn != nullptr ? shownOn->availableGeometry().width() : wanted;
        list->setMinimumWidth(std::max(width(), std::min(wanted, most)));
        QComboBox::showPopup();
    }

private:
    static constexpr int kListTextMargin = 8;
};

std::unique_ptr<ControlWnd> CreateComboBox(const ControlTemplate& t, QWidget* parent, HWND dialog)
{
    auto* combo = new DropDownComboBox(parent);
    combo->setStyle(ComboBoxStyle());
    const bool editable = (t.style & 0x3) == CBS_DROPDOWN;
    combo->setEditable(editable);
    if (editable) {
        if (!HasStyle(t, CBS_AUTOHSCROLL))
            combo->setLineEdit(new FixedWidthLineEdit(combo));
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);  // typed text goes to the program exactly as typed
        // QComboBox selects the item matching the typed text when the field loses focus and
        // reports that as a user's choice; the platform's box leaves its selection alone and
        // reports nothing. A stray selection change would restart the listen worker once more.
        QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    }
    return std::make_unique<ComboBoxWnd>(t, dialog, combo);
}

std::unique_ptr<ControlWnd> CreateStatic(const ControlTemplate& t, QWidget* parent, HWND dialog)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    if ((t.style & 0x1F) == SS_ICON) {
        // An icon control names its icon group by id in decimal; one the resources lack shows none.
        UINT iconId = 0;
        if (t.text != nullptr)
            std::from_chars(t.text, t.text + std::strlen(t.text), iconId);
        if (const QIcon* icon = framework::LoadIconResource(iconId))
            label->setPixmap(icon->pixmap(kIconSize, kIconSize));
    } else {
        label->setText(GbkToUnicode(std::string_view(t.text)));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return std::make_unique<StaticWnd>(t, dialog, label);
}

}  // namespace

ControlWnd::ControlWnd(const ControlTemplate& controlTemplate, HWND dialog, QWidget* widget)
    : m_template(controlTemplate), m_dialog(dialog)
{
    AttachWidget(widget);
}

bool ControlWnd::IsTabStop() const
{
    const QWidget* widget = Widget();
    return HasStyle(m_template, WS_TABSTOP) && widget != nullptr && widget->isEnabled() && widget->isVisible();
}

void ControlWnd::Notify(UINT code)
{
    const WPARAM command = MAKEWPARAM(static_cast<WORD>(m_template.id), static_cast<WORD>(code));
    // The dialog's handler runs before the next input is handled, as the platform's controls send
    // their notifications. A wait dispatches no handler: a notification raised during one (not by
    // input, which the wait holds back) is handled after it.
    if (platform::InBoundedWait())
        ::PostMessageA(m_dialog, WM_COMMAND, command, static_cast<LPARAM>(m_hWnd));
    else
        ::SendMessageA(m_dialog, WM_COMMAND, command, static_cast<LPARAM>(m_hWnd));
}

std::unique_ptr<ControlWnd> CreateControl(const ControlTemplate& t, QWidget* parent, HWND dialog,
                                          const DialogUnits& units)
{
    std::unique_ptr<ControlWnd> control;
    switch (t.windowClass) {
    case ControlClass::Edit:
        control = CreateEdit(t, parent, dialog);
        break;
    case ControlClass::Button:
        control = CreateButton(t, parent, dialog);
        break;
    case ControlClass::ComboBox:
        control = CreateComboBox(t, parent, dialog);
        break;
    case ControlClass::Static:
        control = CreateStatic(t, parent, dialog);
        break;
    }
    QWidget* widget = control->Widget();
    QRect rect = units.ToPixels(t.x, t.y, t.cx, t.cy);
    if (t.windowClass == ControlClass::ComboBox) {
        // The template gives the height with the list dropped down; closed, the box is as high
        // as its font needs. The list shows as many items as fit in the rest, inside its
        // one-pixel border, at the font's height each (at least one); a longer list scrolls.
        constexpr int kListBorders = 2;
        auto* combo = static_cast<QComboBox*>(widget);
        const int closed = combo->sizeHint().height();
        const int itemHeight = std::max(1, combo->fontMetrics().height());
        combo->setMaxVisibleItems(std::max(1, (rect.height() - closed - kListBorders) / itemHeight));
        rect.setHeight(closed);
    } else if (t.windowClass == ControlClass::Static && (t.style & 0x1F) == SS_ICON) {
        rect.setSize(QSize(kIconSize, kIconSize));
    }
    widget->setGeometry(rect);
    widget->setVisible(HasStyle(t, WS_VISIBLE));
    widget->setEnabled(!HasStyle(t, WS_DISABLED));
    return control;
}

ComboBoxWnd::ComboBoxWnd(const ControlTemplate& t, HWND dialog, QComboBox* combo)
    : ControlWnd(t, dialog, combo), m_combo(combo)
{
    // activated: a user's choice, by mouse or keys, also of the item already selected.
    QObject::connect(combo, &QComboBox::activated, [this] { Notify(CBN_SELCHANGE); });
    if (QLineEdit* edit = combo->lineEdit())
        QObject::connect(edit, &QLineEdit::textEdited, [this] { Notify(CBN_EDITCHANGE); });
    if (auto* dropping = dynamic_cast<DropDownComboBox*>(combo))
        dropping->aboutToDrop = [this] { Notify(CBN_DROPDOWN); };
}

namespace {
int CompareNoCase(const CString& a, const CString& b)
{
    const std::string x = a.ToStdString();
    const std::string y = b.ToStdString();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int cx = (x[i] >= 'A' && x[i] <= 'Z') ? x[i] - 'A' + 'a' : static_cast<unsigned char>(x[i]);
        const int cy = (y[i] >= 'A' && y[i] <= 'Z') ? y[i] - 'A' + 'a' : static_cast<unsigned char>(y[i]);
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

bool BeginsWithNoCase(const CString& text, const CString& prefix)
{
    return text.GetLength() >= prefix.GetLength() &&
           CompareNoCase(CString(text.Mid(0, prefix.GetLength())), prefix) == 0;
}
}  // namespace

int ComboBoxWnd::AddString(const CString& text)
{
    const QSignalBlocker quiet(m_combo);
    int position = m_combo->count();
    if (HasStyle(Template(), CBS_SORT)) {
        for (int i = 0; i < m_combo->count(); ++i) {
            CString item;
            GetLBText(i, item);
            if (CompareNoCase(text, item) < 0) {
                position = i;
                break;
            }
        }
    }
    return InsertString(position, text);
}

int ComboBoxWnd::InsertString(int index, const CString& text)
{
    if (index < -1 || index > m_combo->count())
        return CB_ERR;
    const int position = index < 0 ? m_combo->count() : index;
    const QSignalBlocker quiet(m_combo);
    // Adding an item never changes what the edit field shows.
    const QString shown = m_combo->isEditable() ? m_combo->currentText() : QString();
    const int selected = m_combo->currentIndex();
    m_combo->insertItem(position, GbkToUnicode(text));
    if (m_combo->isEditable()) {
        m_combo->setCurrentIndex(selected >= position && selected >= 0 ? selected + 1 : selected);
        m_combo->setEditText(shown);
    }
    return position;
}

int ComboBoxWnd::DeleteString(int index)
{
    if (index < 0 || index >= m_combo->count())
        return CB_ERR;
    const QSignalBlocker quiet(m_combo);
    // Removing an item never changes what the edit field shows.
    const QString shown = m_combo->isEditable() ? m_combo->currentText() : QString();
    const int selected = m_combo->currentIndex();
    m_combo->removeItem(index);
    const int stillSelected = selected == index ? -1 : selected > index ? selected - 1 : selected;
    m_combo->setCurrentIndex(stillSelected);
    if (m_combo->isEditable())
        m_combo->setEditText(shown);
    return m_combo->count();
}

int ComboBoxWnd::FindStringExact(int startAfter, const CString& text) const
{
    const int count = m_combo->count();
    for (int step = 1; step <= count; ++step) {
        const int index = ((startAfter < 0 ? -1 : startAfter) + step) % count;
        CString item;
        GetLBText(index, item);
        if (CompareNoCase(item, text) == 0)
            return index;
    }
    return CB_ERR;
}

int ComboBoxWnd::SetCurSel(int index)
{
    const QSignalBlocker quiet(m_combo);
    if (index < 0 || index >= m_combo->count()) {
        m_combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    m_combo->setCurrentIndex(index);
    return index;
}

int ComboBoxWnd::GetCurSel() const
{
    return m_combo->currentIndex();
}

int ComboBoxWnd::GetCount() const
{
    return m_combo->count();
}

int ComboBoxWnd::GetLBText(int index, CString& text) const
{
    if (index < 0 || index >= m_combo->count()) {
        text.Empty();
        return CB_ERR;
    }
    text = UnicodeToGbk(m_combo->itemText(index));
    return static_cast<int>(text.GetLength());
}

int ComboBoxWnd::SelectString(int startAfter, const CString& prefix)
{
    const int count = m_combo->count();
    for (int step = 1; step <= count; ++step) {
        const int index = (startAfter + step) % count;
        CString item;
        GetLBText(index, item);
        if (BeginsWithNoCase(item, prefix))
            return SetCurSel(index);
    }
    return CB_ERR;
}

void ComboBoxWnd::SetWindowText(const CString& text)
{
    if (!m_combo->isEditable())
        return;
    const QSignalBlocker quiet(m_combo);
    m_combo->setEditText(GbkToUnicode(text));
}

void ComboBoxWnd::GetWindowText(CString& text) const
{
    text = UnicodeToGbk(m_combo->currentText());
}

LRESULT ComboBoxWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CB_ADDSTRING:
        return lParam ? AddString(CString(reinterpret_cast<const char*>(lParam))) : CB_ERR;
    case CB_SETCURSEL:
        return SetCurSel(static_cast<int>(wParam));
    case CB_GETCURSEL:
        return GetCurSel();
    case CB_DELETESTRING:
        return DeleteString(static_cast<int>(wParam));
    case CB_GETCOUNT:
        return GetCount();
    case CB_FINDSTRINGEXACT:
        return lParam
                   ? FindStringExact(static_cast<int>(wParam), CString(reinterpret_cast<const char*>(lParam)))
                   : CB_ERR;
    default:
        return ControlWnd::DefWindowProc(message, wParam, lParam);
    }
}
