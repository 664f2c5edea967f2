// A paste into a settings field that does not scroll (port, baud rate, data bits): the leading part
// of the pasted text that fits is inserted, in one change with one notification, whatever the
// paste's length.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "framework/windows/internal/fixed_width_line_edit.h"
#include "platform/messages/window_messages.h"
#include "tests/ui/recording_dialog.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

struct PasteCase {
    const char* name;
    int id;
    const char* before;  // the field's text
    int selectFrom;      // the selection (or, when as long as `selectTo`, the caret) when pasting
    int selectTo;
    QString pasted;
};

void PrintTo(const PasteCase& c, std::ostream* out)
{
    *out << c.name;
}

class FieldPasteTest : public MainDialogTest, public ::testing::WithParamInterface<PasteCase> {
protected:
    std::unique_ptr<TestableDlg> MakeDialog() override { return std::make_unique<EditRecordingDlg>(); }
    EditRecordingDlg& Recording() { return static_cast<EditRecordingDlg&>(*dlg); }
    QLineEdit* Field() const { return qobject_cast<QComboBox*>(Control(GetParam().id))->lineEdit(); }
};

TEST_P(FieldPasteTest, KeepsTheLeadingPartThatFitsInOneChange)
{
    const PasteCase& c = GetParam();
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    QLineEdit* field = Field();
    field->setFocus();
    dlg->SetDlgItemText(c.id, CString(c.before));
    if (c.selectTo > c.selectFrom)
        field->setSelection(c.selectFrom, c.selectTo - c.selectFrom);
    else
        field->setCursorPosition(c.selectFrom);
    QApplication::clipboard()->setText(c.pasted);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([] { return platform::PendingMessageCount() == 0 && !platform::InBoundedWait(); }));

    // What was before and after the selection stays; between them the paste's leading part.
    const QString before = QString::fromLatin1(c.before);
    const QString head = before.left(c.selectFrom);
    const QString tail = before.mid(std::max(c.selectFrom, c.selectTo));
    const QString text = field->text();
    ASSERT_TRUE(text.startsWith(head) && text.endsWith(tail) && text.size() > head.size() + tail.size())
        << text.toStdString();
    const QString kept = text.mid(head.size(), text.size() - head.size() - tail.size());
    EXPECT_TRUE(c.pasted.startsWith(kept)) << kept.toStdString();
    ASSERT_LT(kept.size(), c.pasted.size());
    EXPECT_EQ(field->cursorPosition(), head.size() + kept.size());

    // One change, one notification: the worker restarted once, with the text shown.
    const CString shown(text.toLatin1().constData());
    EXPECT_EQ(Recording().TextsOf(c.id), std::vector<CString>{shown});
    EXPECT_EQ(ControlText(c.id), shown);

    // Nothing more of the paste fits: its next character, typed at the same place, is refused.
    QTest::keyClicks(field, c.pasted.mid(kept.size(), 1));
    EXPECT_EQ(field->text(), text);
    EXPECT_EQ(Recording().restarts.size(), 1u);

    // The new worker opened the port with the baud rate shown, or (a port name or data bits that
    // cannot be) reported its failure.
    if (c.id == IDC_COMBO_BAUD)
        EXPECT_TRUE(PumpUntil([&] { return pty->SlaveOutputRate() == text.toUInt(); }, 5s)) << pty->SlaveOutputRate();
    else
        EXPECT_TRUE(PumpUntil([] { return !VisibleMessageBoxes().empty(); }, 5s));
}

const QString kDigits = QStringLiteral("1234567890");

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pastes, FieldPasteTest,
    ::testing::Values(
        // The last character that fits is the paste's own, not its final one.
        PasteCase{"DigitsOverTheBaudRate",   IDC_COMBO_BAUD,      "9600", 0, 4, kDigits},
        PasteCase{"DeviceOverThePortName",   IDC_COMBO_PORT,      "com1", 0, 4, QStringLiteral("/nowhere/ttyUSB1")},
        PasteCase{"AfterTheDataBits",        IDC_COMBO_DATA_BITS, "8",    1, 1, kDigits + kDigits},
        PasteCase{"IntoTheMiddle",           IDC_COMBO_BAUD,      "9600", 2, 2, kDigits},
        PasteCase{"ReplacingAPart",          IDC_COMBO_PORT,      "com1", 1, 3, QStringLiteral("abcdefghijklmnop")},
        PasteCase{"SixteenThousandDigits",   IDC_COMBO_BAUD,      "9600", 0, 4, kDigits.repeated(1600)},
        PasteCase{"SixteenThousandAtTheEnd", IDC_COMBO_PORT,      "com1", 4, 4, QString(16000, QChar('x'))}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// However long the paste, only as much of it is measured as the field could show: the search for
// the part that fits asks a bounded number of questions about bounded lengths.
TEST(FixedWidthFit, WorkIsBoundedByTheFieldNotByThePaste)
{
    constexpr qsizetype kLimit = 240;  // a field some 60 pixels wide
    for (const qsizetype length : {qsizetype{16000}, qsizetype{1} << 30}) {
        for (const qsizetype fitting : {qsizetype{0}, qsizetype{1}, qsizetype{7}, kLimit - 1, kLimit}) {
            int questions = 0;
            qsizetype longestAsked = 0;
            const qsizetype found = fixed_width::LongestFittingLength(length, kLimit, [&](qsizetype n) {
                ++questions;
                longestAsked = std::max(longestAsked, n);
                return n <= fitting;
            });
            EXPECT_EQ(found, fitting) << length;
            EXPECT_LE(questions, 9) << length << " " << fitting;
            EXPECT_LE(longestAsked, kLimit);
        }
    }
    // A text shorter than the limit: the whole of it, or what fits.
    EXPECT_EQ(fixed_width::LongestFittingLength(5, kLimit, [](qsizetype) { return true; }), 5);
    EXPECT_EQ(fixed_width::LongestFittingLength(5, kLimit, [](qsizetype n) { return n <= 3; }), 3);
    EXPECT_EQ(fixed_width::LongestFittingLength(0, kLimit, [](qsizetype) { return true; }), 0);
}

}  // namespace
}  // namespace tarvelo_test
