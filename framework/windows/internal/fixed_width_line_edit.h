// Internal to framework/windows, not part of its interface: only the wing and its tests include it.
// A single-line field without horizontal scrolling: an edit box without ES_AUTOHSCROLL, the field
// of a combo box without CBS_AUTOHSCROLL.
//
// Contract:
// - The user's typing, pasting, dropping and input-method text stop where the text fills the
//   visible width. Of an insertion that does not fit whole (a paste), the leading part that fits
//   is inserted, in one change with one textEdited; an insertion of which nothing fits is refused
//   and changes nothing (no textEdited).
// - An edit of the user's that does not widen the text (deleting, shortening) is always kept.
// - Text set by the program is kept whole, however wide; the user may then only shorten it.
// - The work an insertion costs is bounded by the field's width, not by the inserted text's
//   length: of a long paste only the first MeasurableLength() code units are ever measured.
#pragma once

#include <QLineEdit>
#include <QString>
#include <functional>

class FixedWidthLineEdit final : public QLineEdit {
public:
    explicit FixedWidthLineEdit(QWidget* parent);

    // The most UTF-16 code units of an insertion that are measured: four per pixel of the
    // visible width, more than any readable font can show there.
    qsizetype MeasurableLength() const;

protected:
    bool event(QEvent* e) override;

private:
    class Limit;
    bool AcceptUserEdit(QString& input, int& pos) const;
    bool Fits(QStringView text, int available) const;
    int AvailableWidth() const;

    int m_userInput = 0;
    // The text and the replaced range (the selection, or the caret) before the user's edit.
    QString m_before;
    qsizetype m_replacedStart = 0;
    qsizetype m_replacedEnd = 0;
};

namespace fixed_width {
// The longest n in [0, min(length, limit)] for which `fits(n)` holds, where `fits` holds for every
// n up to some bound and for none beyond it; 0 when it holds for none. Asks `fits` at most
// log2(min(length, limit) + 1) + 1 times, and never for an n above `limit`.
qsizetype LongestFittingLength(qsizetype length, qsizetype limit, const std::function<bool(qsizetype)>& fits);
}  // namespace fixed_width
