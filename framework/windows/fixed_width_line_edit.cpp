#include "framework/windows/internal/fixed_width_line_edit.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <algorithm>
#include <cmath>

namespace fixed_width {

qsizetype LongestFittingLength(qsizetype length, qsizetype limit, const std::function<bool(qsizetype)>& fits)
{
    const qsizetype most = std::max<qsizetype>(0, std::min(length, limit));
    // fits(good) holds (or good is 0); fits(bad) does not (or bad is past the range).
    qsizetype good = 0;
    qsizetype bad = most + 1;
    while (bad - good > 1) {
        const qsizetype middle = good + (bad - good) / 2;
        if (fits(middle))
            good = middle;
        else
            bad = middle;
    }
    return good;
}

}  // namespace fixed_width

namespace {

constexpr qsizetype kCodeUnitsPerPixel = 4;

// Keys (typing, Backspace, Ctrl+V, undo), input methods, drops, the context menu's commands and
// the middle-button paste of the selection.
bool IsUserInput(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::InputMethod || type == QEvent::Drop ||
           type == QEvent::ContextMenu || type == QEvent::MouseButtonRelease;
}

}  // namespace

class FixedWidthLineEdit::Limit final : public QValidator {
public:
    explicit Limit(FixedWidthLineEdit* edit) : QValidator(edit), m_edit(edit) {}
    State validate(QString& input, int& pos) const override
    {
        return m_edit->AcceptUserEdit(input, pos) ? Acceptable : Invalid;
    }

private:
    FixedWidthLineEdit* m_edit;
};

FixedWidthLineEdit::FixedWidthLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new Limit(this));
}

// Edits made while the user's input is handled are the user's; all others are the program's.
bool FixedWidthLineEdit::event(QEvent* e)
{
    if (!IsUserInput(e->type()))
        return QLineEdit::event(e);
    if (m_userInput++ == 0) {
        m_before = text();
        m_replacedStart = hasSelectedText() ? selectionStart() : cursorPosition();
        m_replacedEnd = hasSelectedText() ? selectionEnd() : cursorPosition();
    }
    const bool handled = QLineEdit::event(e);
    --m_userInput;
    return handled;
}

qsizetype FixedWidthLineEdit::MeasurableLength() const
{
    return kCodeUnitsPerPixel * std::max(1, AvailableWidth());
}

// QLineEdit scrolls once the text plus the one-pixel caret is wider than its contents rectangle
// less the text margins and its own inner margin of 2 pixels on each side.
int FixedWidthLineEdit::AvailableWidth() const
{
    constexpr int kInnerMargin = 2;
    constexpr int kCaret = 1;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    return contents.width() - 2 * kInnerMargin - kCaret;
}

bool FixedWidthLineEdit::Fits(QStringView text, int available) const
{
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text.toString()))) <= available;
}

bool FixedWidthLineEdit::AcceptUserEdit(QString& input, int& pos) const
{
    if (m_userInput == 0)
        return true;
    const int available = AvailableWidth();
    const qsizetype measurable = MeasurableLength();
    const QFontMetricsF metrics(font());
    auto wider = [&](QStringView a, QStringView b) {
        return metrics.horizontalAdvance(a.toString()) > metrics.horizontalAdvance(b.toString());
    };
    if (input.size() <= measurable + m_before.size() && (Fits(input, available) || !wider(input, m_before)))
        return true;

    // Where the edit put its new text: in place of what was selected (or at the caret) when the
    // input came, which is how typing and pasting insert. Otherwise (a drop, an input method that
    // replaced text before the caret) what the text before and after it shares.
    const QStringView before(m_before);
    qsizetype head = m_replacedStart;
    qsizetype tail = m_before.size() - m_replacedEnd;
    if (input.size() < head + tail || !QStringView(input).startsWith(before.left(head)) ||
        !QStringView(input).endsWith(before.right(tail))) {
        const qsizetype shorter = std::min(input.size(), m_before.size());
        head = 0;
        while (head < shorter && input[head] == m_before[head])
            ++head;
        tail = 0;
        while (tail < shorter - head && input[input.size() - 1 - tail] == m_before[m_before.size() - 1 - tail])
            ++tail;
    }
    const QStringView inserted = QStringView(input).mid(head, input.size() - head - tail);
    const QStringView headText = QStringView(input).left(head);
    const QStringView tailText = QStringView(input).right(tail);
    auto candidate = [&](qsizetype n) {
        QString text;
        text.reserve(head + n + tail);
        text.append(headText).append(inserted.left(n)).append(tailText);
        return text;
    };
    qsizetype keep = fixed_width::LongestFittingLength(inserted.size(), measurable,
                                                        [&](qsizetype n) { return Fits(candidate(n), available); });
    // Never half a surrogate pair.
    if (keep > 0 && inserted[keep - 1].isHighSurrogate())
        --keep;
    const QString kept = candidate(keep);
    if (kept == m_before || (!Fits(kept, available) && wider(kept, m_before)))
        return false;
    input = kept;
    pos = static_cast<int>(head + keep);
    return true;
}
