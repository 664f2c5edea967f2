// Labels found for captionless controls from the template alone (row, then template order), and
// the combo boxes' accessible interface that reports such a label as the box's name.
#include "framework/windows/internal/accessible_names.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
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

// A combo box named by its label; its current text is its value.
class NamedComboAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const QString name = widget()->accessibleName();
        if (t == QAccessible::Name && !name.isEmpty())
            return name;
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

QAccessibleInterface* ComboFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QComboBox") || object == nullptr || !object->isWidgetType())
        return nullptr;
    return new NamedComboAccessible(static_cast<QComboBox*>(object));
}

} // namespace

void NameControlsAfterTheirLabels(const std::vector<std::unique_ptr<ControlWnd>>& controls)
{
    static const bool installed = [] {
        QAccessible::installFactory(ComboFactory);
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
        if (label != nullptr)
            widget->setAccessibleName(GbkToUnicode(std::string_view(label->text)));
    }
}
