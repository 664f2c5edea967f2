// Labels found for captionless controls from the template alone (row, then template order), the
// relations that tie each to its control, and the interfaces that report them as Linux screen
// readers expect.
#include "framework/windows/internal/accessible_names.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <string_view>

#include "framework/strings/gbk.h"
#include "framework/windows/controls.h"

namespace {

bool TakesCaption(const ControlTemplate& t)
{
    return t.windowClass == ControlClass::Button || t.windowClass == ControlClass::Static;
}

bool IsTextLabel(const ControlTemplate& t)
{
    return t.windowClass == ControlClass::Static && (t.style & 0x1F) != SS_ICON && t.text != nullptr &&
           t.text[0] != '\0';
}

bool IsGroupBox(const ControlTemplate& t)
{
    return t.windowClass == ControlClass::Button && (t.style & 0x0F) == BS_GROUPBOX;
}

// A combo box's template height is its dropped-down list; its row is the closed box, which is
// about as tall as a one-line edit box at the dialog's font.
constexpr short kClosedComboHeight = 12;

short RowHeight(const ControlTemplate& t)
{
    return t.windowClass == ControlClass::ComboBox ? std::min(t.cy, kClosedComboHeight) : t.cy;
}

// The smallest group box that frames the control (its closed box, for a combo box), if any.
const ControlTemplate* FramingGroup(const ControlTemplate& control,
                                    const std::vector<std::unique_ptr<ControlWnd>>& controls)
{
    const ControlTemplate* best = nullptr;
    for (const auto& other : controls) {
        const ControlTemplate& g = other->Template();
        if (!IsGroupBox(g) || &g == &control)
            continue;
        if (control.x < g.x || control.y < g.y || control.x + control.cx > g.x + g.cx ||
            control.y + RowHeight(control) > g.y + g.cy)
            continue;
        if (best == nullptr || g.cx * g.cy < best->cx * best->cy)
            best = &g;
    }
    return best;
}

// The text label on the control's row, in the same group box, that ends nearest to its left:
// what a reader of the dialog takes for its label.
const ControlTemplate* LabelOnRow(const ControlTemplate& control,
                                  const std::vector<std::unique_ptr<ControlWnd>>& controls)
{
    const ControlTemplate* best = nullptr;
    const ControlTemplate* group = FramingGroup(control, controls);
    const int top = control.y;
    const int bottom = control.y + RowHeight(control);
    for (const auto& other : controls) {
        const ControlTemplate& t = other->Template();
        if (!IsTextLabel(t) || t.x + t.cx > control.x || FramingGroup(t, controls) != group)
            continue;
        if (t.y >= bottom || t.y + t.cy <= top)
            continue;
        if (best == nullptr || t.x + t.cx > best->x + best->cx)
            best = &t;
    }
    return best;
}

// The static text or group box right before the control in the template, looking back past
// controls that take no focus.
const ControlTemplate* LabelBefore(std::size_t index,
                                   const std::vector<std::unique_ptr<ControlWnd>>& controls)
{
    while (index > 0) {
        const ControlTemplate& t = controls[--index]->Template();
        if (!(t.style & WS_VISIBLE))
            continue;
        if (IsTextLabel(t) || IsGroupBox(t))
            return &t;
        if (t.style & WS_TABSTOP)
            return nullptr;
    }
    return nullptr;
}

// A combo box as screen readers on Linux expect one: its name and its value are its current
// text (what it shows); its label is reached through the labelled-by relation, which the base
// finds from the label's buddy.
class ComboAccessible final : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return Combo()->isEditable() ? Combo()->lineEdit()->text() : Combo()->currentText();
        if (t == QAccessible::Accelerator)
            return QKeySequence(Qt::Key_Down | Qt::AltModifier).toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(t);
    }

    // The list, and for an editable box its edit field.
    int childCount() const override { return Combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(Combo()->view());
        if (index == 1 && Combo()->isEditable())
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr)
            return -1;
        if (child->object() == Combo()->view())
            return 0;
        if (Combo()->isEditable() && child->object() == Combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (Combo()->isEditable() && Combo()->lineEdit()->rect().contains(x, y))
            return child(1);
        return nullptr;
    }
    // The edit field has the keyboard focus through its box.
    QAccessibleInterface* focusChild() const override { return Combo()->isEditable() ? child(1) : nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (Combo()->view()->isVisible())
            Combo()->hidePopup();
        else
            Combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

// Where a captionless control's label is a group box (no label of its own on its row), that box
// labels it: the control names the box here, and each side reports the relation.
const char* const kLabelledByGroup = "tarveloLabelledByGroup";

QAccessibleInterface* GroupLabelOf(const QObject* control)
{
    auto* group = control->property(kLabelledByGroup).value<QObject*>();
    return group != nullptr ? QAccessible::queryAccessibleInterface(group) : nullptr;
}

bool LabelsAControl(const QWidget* group)
{
    if (group->parentWidget() == nullptr)
        return false;
    const QObjectList& siblings = group->parentWidget()->children();
    return std::any_of(siblings.begin(), siblings.end(), [group](const QObject* sibling) {
        return sibling->property(kLabelledByGroup).value<QObject*>() == group;
    });
}

// A group box that labels a control: a grouping named by its title, label for that control.
class LabellingGroupAccessible final : public QAccessibleWidget {
public:
    explicit LabellingGroupAccessible(QGroupBox* group) : QAccessibleWidget(group, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QGroupBox*>(widget())->title();
        return QAccessibleWidget::text(t);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto rels = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && widget()->parentWidget() != nullptr) {
            for (QObject* sibling : widget()->parentWidget()->children()) {
                if (sibling->property(kLabelledByGroup).value<QObject*>() == widget())
                    rels.append({QAccessible::queryAccessibleInterface(sibling), QAccessible::Labelled});
            }
        }
        return rels;
    }
};

// A one-line edit box labelled by a group box. Qt's own edit box interface finds a label only in
// a QLabel buddy or a group box that is its parent, and our controls are all the dialog's
// children; this one adds the group box and otherwise reads the edit box as Qt's does: name
// from its label, value and text interface from its text.
class GroupLabelledEditAccessible final : public QAccessibleWidget,
                                          public QAccessibleTextInterface,
                                          public QAccessibleEditableTextInterface {
public:
    explicit GroupLabelledEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface && !Edit()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : QString();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !Edit()->isReadOnly();
        s.readOnly = Edit()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto rels = QAccessibleWidget::relations(match);
        if (match & QAccessible::Label) {
            if (QAccessibleInterface* label = GroupLabelOf(object()))
                rels.append({label, QAccessible::Label});
        }
        return rels;
    }

    // Text interface, over the edit box's public state.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && Edit()->hasSelectedText()) {
            *start = Edit()->selectionStart();
            *end = *start + Edit()->selectionLength();
        }
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { Edit()->deselect(); }
    void setSelection(int, int start, int end) override { Edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text().mid(start, end - start) : QString();
    }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    // Measured from the caret, the one position whose place the edit box tells (it scrolls).
    QRect characterRect(int offset) const override
    {
        const QString all = Edit()->text();
        if (offset < 0 || offset >= all.size())
            return {};
        const QFontMetrics metrics(Edit()->font());
        const QRect caret = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = caret.x() + metrics.horizontalAdvance(all.left(offset)) -
                      metrics.horizontalAdvance(all.left(Edit()->cursorPosition()));
        const QRect r(x, caret.y(), metrics.horizontalAdvance(all.mid(offset, 1)), caret.height());
        return QRect(Edit()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int end) override { Edit()->setCursorPosition(end); }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

    // Editable text interface: as if typed, one change of the whole text.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        QString all = Edit()->text();
        all.replace(start, end - start, text);
        Edit()->setText(all);
        Edit()->setCursorPosition(start + static_cast<int>(text.size()));
    }

private:
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
};

// Qt builds a widget's interface at its first accessibility event, often while the widget is
// made; dropping it lets the next query build the one that knows the relation.
void ForgetInterface(QObject* object)
{
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

QAccessibleInterface* ControlFactory(const QString& className, QObject* object)
{
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("QComboBox"))
        return new ComboAccessible(static_cast<QComboBox*>(object));
    if (className == QLatin1String("QGroupBox") && LabelsAControl(static_cast<QWidget*>(object)))
        return new LabellingGroupAccessible(static_cast<QGroupBox*>(object));
    if (className == QLatin1String("QLineEdit") && GroupLabelOf(object) != nullptr)
        return new GroupLabelledEditAccessible(static_cast<QLineEdit*>(object));
    return nullptr;
}

} // namespace

void NameControlsAfterTheirLabels(const std::vector<std::unique_ptr<ControlWnd>>& controls)
{
    static const bool installed = [] {
        QAccessible::installFactory(ControlFactory);
        return true;
    }();
    (void)installed;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlTemplate& t = controls[i]->Template();
        QWidget* widget = controls[i]->Widget();
        if (TakesCaption(t) || widget == nullptr || !widget->accessibleName().isEmpty())
            continue;
        const ControlTemplate* label = LabelOnRow(t, controls);
        if (label == nullptr)
            label = LabelBefore(i, controls);
        if (label == nullptr)
            continue;
        // The relation between the two, which screen readers follow to speak the label.
        QWidget* labelWidget = nullptr;
        for (const auto& other : controls) {
            if (&other->Template() == label)
                labelWidget = other->Widget();
        }
        if (auto* text = qobject_cast<QLabel*>(labelWidget))
            text->setBuddy(widget);
        else if (qobject_cast<QGroupBox*>(labelWidget) != nullptr) {
            widget->setProperty(kLabelledByGroup, QVariant::fromValue<QObject*>(labelWidget));
            ForgetInterface(widget);
            ForgetInterface(labelWidget);
        }
        widget->setAccessibleName(GbkToUnicode(std::string_view(label->text)));
    }
}
