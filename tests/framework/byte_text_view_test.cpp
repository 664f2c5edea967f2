// ByteTextView: the receive box's text view. What it shows for GBK bytes and line ends, how it
// wraps, how refreshes leave the user's place alone, typing and the clipboard, and what its
// accessibility interface reports.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QRawFont>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "framework/text_view/byte_text_view.h"
#include "framework/strings/cstring.h"
#include "tests/support/qt_app.h"

namespace {

using Pos = ByteTextView::Pos;

CString Bytes(std::string_view s)
{
    return CString(s.data(), static_cast<CString::size_type>(s.size()));
}

std::string StdBytes(const CString& s)
{
    return s.ToStdString();
}

class ByteTextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvelo_test::EnsureQtApplication();
        parent = std::make_unique<QWidget>();
        view = new ByteTextView(parent.get());
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPointSize(10);
        view->setFont(font);
        view->setGeometry(0, 0, 400, 200);
        parent->resize(400, 200);
        // Shown (sizes, focus, events) but never put on a screen.
        parent->setAttribute(Qt::WA_DontShowOnScreen);
        parent->show();
        view->setFocus();
        QApplication::processEvents();
    }

    // Sets a text that extends the last one, as the program does: same storage, appended.
    void Append(std::string_view bytes)
    {
        text.Append(bytes.data(), static_cast<CString::size_type>(bytes.size()));
        view->SetText(text);
    }

    std::unique_ptr<QWidget> parent;
    ByteTextView* view = nullptr;
    CString text;
};

TEST_F(ByteTextViewTest, TextRoundTripsEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    all += "\xB7"; // and a pending lead byte
    view->SetText(Bytes(all));
    EXPECT_EQ(StdBytes(view->Text()), all);
    view->SetText(CString());
    EXPECT_EQ(view->Text().GetLength(), 0);
    EXPECT_EQ(view->CharacterCount(), 0);
}

struct LineCase {
    const char* name;
    std::vector<std::string> pieces; // each one appended, then set
    QStringList lines;
};

TEST_F(ByteTextViewTest, LineEndsStartExactlyOneLine)
{
    const std::vector<LineCase> cases = {
        {"CR LF", {"a\r\nb"}, {"a", "b"}},
        {"lone LF", {"a\nb"}, {"a", "b"}},
        {"lone CR", {"a\rb"}, {"a", "b"}},
        {"CR, then LF in the next refresh", {"a\r", "\nb"}, {"a", "b"}},
        {"CR, then LF, then text", {"a\r", "\n", "b"}, {"a", "b"}},
        {"LF CR is two line ends", {"a\n\rb"}, {"a", "", "b"}},
        {"CR CR LF", {"a\r\r\nb"}, {"a", "", "b"}},
        {"final line end opens an empty line", {"a\r\n"}, {"a", ""}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        text = CString();
        view->SetText(text);
        std::string all;
        for (const std::string& piece : c.pieces) {
            Append(piece);
            all += piece;
        }
        EXPECT_EQ(view->VisibleLines(), c.lines);
        // One character per line end, whatever its bytes.
        EXPECT_EQ(view->CharacterCount(), c.lines.join(QLatin1Char('\n')).size());
        EXPECT_EQ(StdBytes(view->Text()), all);
    }
}

struct ShownCase {
    const char* name;
    std::string bytes;
    QString shown;
};

TEST_F(ByteTextViewTest, ShowsEveryByteAndNeverDropsOne)
{
    const std::vector<ShownCase> cases = {
        {"0x00 shows a placeholder and what follows", std::string("ab\0cd", 5), QStringLiteral("ab\u2400cd")},
        {"GBK pair", "\xB7\xA2\xCB\xCD 0", QStringLiteral("发送 0")},
        {"0xFF",
         "a\xFF"
         "b",
         QStringLiteral("a\uFFFDb")},
        {"lead byte before a byte that is no trail", "\x81 x", QStringLiteral("\uFFFD x")},
        {"lead byte before a line end", "\x81\r\nx", QStringLiteral("\uFFFD\nx")},
        {"lead byte before 0x7F", "\x81\x7F", QStringLiteral("\uFFFD\u2421")},
        {"0x80 is one character",
         "\x80"
         "a",
         QStringLiteral("\u20ACa")},
        {"other control bytes show as pictures", "\x01\x1B", QStringLiteral("\u2401\u241B")},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetText(Bytes(c.bytes));
        EXPECT_EQ(view->DisplayedText(0, view->CharacterCount()), c.shown);
        EXPECT_EQ(view->VisibleLines().join(QLatin1Char('\n')), c.shown);
    }
}

TEST_F(ByteTextViewTest, DoubleByteCharacterSplitAcrossRefreshesShowsWhole)
{
    Append("x\xB7");
    EXPECT_EQ(view->VisibleLines(), QStringList{"x"});
    EXPECT_EQ(view->CharacterCount(), 1);
    Append("\xA2y");
    EXPECT_EQ(view->VisibleLines(), QStringList{"x发y"});
    EXPECT_EQ(view->CharacterCount(), 3);
}

TEST_F(ByteTextViewTest, GrowingTextShowsItsTailWithoutMovingTheUser)
{
    for (int i = 0; i < 5; ++i)
        Append("line " + std::to_string(i) + "\r\n");
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected << QStringLiteral("line %1").arg(i);
    expected << QString();
    EXPECT_EQ(view->VisibleLines().mid(0, 6), expected);

    // Far more than a screen: the view stays at the top with the caret where it was.
    view->SetSelectionCharacters(2, 2);
    for (int i = 5; i < 500; ++i)
        Append("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(view->TopRow(), 0);
    EXPECT_EQ(view->CursorCharacter(), 2);
    EXPECT_EQ(view->RowCount(), 501);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 501 - view->VisibleLines().size());

    // Scrolled to the end, the newest lines are visible; more text leaves the scroll alone.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const int top = view->verticalScrollBar()->value();
    EXPECT_EQ(view->VisibleLines().at(view->VisibleLines().size() - 2), QStringLiteral("line 499"));
    Append("tail");
    EXPECT_EQ(view->verticalScrollBar()->value(), top);
    EXPECT_EQ(view->VisibleLines().back(), QStringLiteral("tail"));
}

TEST_F(ByteTextViewTest, FrameRefreshShowsTextNobodyAskedFor)
{
    // Many refreshes and no query: the next frame indexes the tail and sizes the scroll bar.
    for (int i = 0; i < 10000; ++i)
        Append("ab\r\n");
    const int expected = 10001 - view->verticalScrollBar()->pageStep();
    for (int waited = 0; waited < 5000 && view->verticalScrollBar()->maximum() != expected; waited += 10)
        QTest::qWait(10);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), expected);
    EXPECT_EQ(view->TopRow(), 0);
}

TEST_F(ByteTextViewTest, LongSingleLineWrapsAtTheViewportWidth)
{
    const QFontMetricsF fm(view->font());
    const Pos columns = view->Columns();
    EXPECT_NEAR(static_cast<double>(columns), view->viewport()->width() / fm.horizontalAdvance('0'), 1.5);
    ASSERT_GT(columns, 10);

    view->SetText(Bytes(std::string(10000, 'a')));
    EXPECT_EQ(view->RowCount(), (10000 + columns - 1) / columns);
    EXPECT_EQ(view->VisibleLines().front().size(), columns);
    EXPECT_EQ(view->horizontalScrollBar()->isVisible(), false);

    // Hex text: one line of "41 0d 0a " groups, grown in pieces, re-wrapped on resize.
    text = CString();
    view->SetText(text);
    std::string hex;
    for (int i = 0; i < 3333; ++i)
        hex += "41 ";
    Append(hex.substr(0, 5000));
    Append(hex.substr(5000));
    // Whole pairs per row: a pair's space may stay past the row's last cell.
    const Pos pairs = (columns + 1) / 3;
    EXPECT_EQ(view->RowCount(), (3333 + pairs - 1) / pairs);
    view->setGeometry(0, 0, 250, 200);
    const Pos narrower = view->Columns();
    ASSERT_LT(narrower, columns);
    const Pos fewer = (narrower + 1) / 3;
    EXPECT_EQ(view->RowCount(), (3333 + fewer - 1) / fewer);
    EXPECT_EQ(view->VisibleLines().front(), QString::fromStdString(hex.substr(0, static_cast<std::size_t>(3 * fewer))));
}

// The drawn rows as an accessibility client reads them: the lines at offsets, from the top.
QStringList AccessibleRows(ByteTextView* view, int count)
{
    QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(view)->textInterface();
    QStringList rows;
    int offset = 0;
    const int length = t->characterCount();
    while (rows.size() < count && offset < length) {
        int start = -1;
        int end = -1;
        QString line = t->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        if (start != offset || end <= start)
            break;
        if (line.endsWith(u'\n'))
            line.chop(1);
        rows.append(line);
        offset = end;
    }
    if (rows.size() < count && offset == length && (length == 0 || t->text(length - 1, length) == u"\n"))
        rows.append(QString()); // the empty row after a final line end
    return rows;
}

TEST_F(ByteTextViewTest, RowsBreakAtWordsAndAccessibilityReadsTheDrawnRows)
{
    const Pos columns = view->Columns();
    ASSERT_GT(columns, 12);
    std::string hex;
    for (int i = 0; i < 400; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x ", i % 256);
        hex += pair;
    }
    std::string prose;
    for (int i = 0; i < 12; ++i)
        prose += "the quick brown fox jumps over the lazy dog ";
    const std::string longWord = "ab " + std::string(static_cast<std::size_t>(columns) * 2 + 3, 'w') + " cd";

    struct Case {
        const char* name;
        std::string bytes;
        bool ascii;
    };
    for (const Case& c : {Case{"hex", hex, true}, Case{"prose", prose, true},
                          Case{"a word longer than a row", longWord, true},
                          Case{"double-byte text", "ab \xB7\xA2\xCB\xCD" + prose, false}}) {
        SCOPED_TRACE(c.name);
        text = CString();
        view->SetText(text);
        Append(c.bytes);
        const QStringList drawn = view->VisibleLines();
        ASSERT_GE(drawn.size(), 3);
        EXPECT_EQ(AccessibleRows(view, static_cast<int>(drawn.size())), drawn);
        for (qsizetype r = 0; c.ascii && r + 1 < drawn.size() && !drawn.at(r + 1).isEmpty(); ++r) {
            const QString& row = drawn.at(r);
            const QString& next = drawn.at(r + 1);
            QString cells = row;
            while (cells.endsWith(u' '))
                cells.chop(1);
            const Pos width = cells.size();
            // Never more cells than fit, spaces at the end aside; no row starts with a space.
            EXPECT_LE(width, columns) << "row " << r;
            EXPECT_FALSE(next.startsWith(u' ')) << "row " << r + 1;
            if (row.endsWith(u' ')) {
                // The next row's first word did not fit after this row's last space.
                const qsizetype word = next.indexOf(u' ');
                EXPECT_GT(width + 1 + (word < 0 ? next.size() : word), columns) << "row " << r;
            } else {
                // Only a word that fills a whole row is cut.
                EXPECT_EQ(width, columns) << "row " << r << ": " << row.toStdString();
                EXPECT_EQ(row.indexOf(u' '), -1) << "row " << r << ": " << row.toStdString();
            }
        }
        if (c.bytes == hex) {
            for (const QString& row : drawn)
                EXPECT_EQ(row.size() % 3, 0) << row.toStdString(); // whole pairs only
            EXPECT_EQ(drawn.front().size(), 3 * ((columns + 1) / 3));
        }
    }

    // New text that moves the last word to a row of its own: drawn and read alike.
    text = CString();
    view->SetText(text);
    // Rows of "ab " with room for "jump" after them, but not for "jumping".
    std::string line;
    for (Pos k = 0; k < (columns - 4) / 3; ++k)
        line += "ab ";
    Append(line + "jump");
    ASSERT_EQ(view->VisibleLines().front().toStdString(), line + "jump");
    Append("ing over");
    const QStringList moved = view->VisibleLines();
    EXPECT_EQ(moved.front().toStdString(), line);
    EXPECT_EQ(moved.at(1).toStdString(), "jumping over");
    EXPECT_EQ(AccessibleRows(view, 2), moved.mid(0, 2));
}

TEST_F(ByteTextViewTest, DoubleWidthCharacterNeverSplitsAcrossRows)
{
    const Pos columns = view->Columns();
    // One narrow character first, so every row but the first would end in half a character.
    std::string s = "a";
    for (int i = 0; i < 300; ++i)
        s += "\xB7\xA2";
    view->SetText(Bytes(s));
    const QStringList lines = view->VisibleLines();
    ASSERT_GE(lines.size(), 2);
    for (const QString& line : lines) {
        int cells = 0;
        for (QChar c : line)
            cells += c == u'a' ? 1 : 2;
        EXPECT_LE(cells, columns);
    }
    EXPECT_EQ(lines.at(0).size(), 1 + (columns - 1) / 2);
}

TEST_F(ByteTextViewTest, ResizeKeepsTheFirstVisibleCharacterInView)
{
    std::string s;
    for (int i = 0; i < 2000; ++i)
        s += "0123456789";
    view->SetText(Bytes(s));
    ASSERT_GT(view->RowCount(), 200); // the scroll range follows the text from here
    view->verticalScrollBar()->setValue(100);
    const QString first = view->VisibleLines().front().left(1);
    const Pos index = 100 * view->Columns();
    view->setGeometry(0, 0, 300, 200);
    const Pos row = index / view->Columns();
    EXPECT_EQ(view->TopRow(), row);
    EXPECT_EQ(view->VisibleLines().front().at(static_cast<int>(index % view->Columns())), first.at(0));
}

TEST_F(ByteTextViewTest, LongMixedTextRewrapsInSlicesShowingTheSameRows)
{
    // Received binary: line ends, double-byte characters and bad bytes everywhere.
    std::mt19937 rng(5);
    std::string s(1u << 20, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    view->SetText(Bytes(s));
    ASSERT_GT(view->RowCount(), 1000);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const Pos anchor = view->CharacterAt(QPoint(1, 1)); // first character on the screen
    ASSERT_GE(anchor, 0);
    // The shortest slices: 1 MB takes several, however fast the machine.
    framework_test::SetRewrapSlice(std::chrono::microseconds(0));
    view->setGeometry(0, 0, 300, 200);
    ASSERT_TRUE(view->RewrapPending());
    // Meanwhile the viewport shows rows laid out from the first visible character's line; they
    // are the rows the finished re-wrap shows there.
    view->viewport()->grab(); // paints while the re-wrap is under way
    const QStringList during = view->VisibleLines();
    ASSERT_TRUE(view->RewrapPending());
    for (int waited = 0; waited < 20000 && view->RewrapPending(); waited += 10)
        QTest::qWait(10);
    framework_test::SetRewrapSlice(std::chrono::milliseconds(8));
    EXPECT_FALSE(view->RewrapPending());
    EXPECT_EQ(view->VisibleLines().mid(0, during.size()), during);
    // The top row is the one that holds the character that was first on the screen.
    Pos rowStart = -1;
    Pos rowEnd = -1;
    view->RowBoundsCharacters(anchor, &rowStart, &rowEnd);
    EXPECT_EQ(view->CharacterAt(QPoint(1, 1)), rowStart);
}

TEST_F(ByteTextViewTest, TypingInsertsGbkBytesAtTheCaret)
{
    view->SetText(Bytes("abc"));
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClicks(view, QStringLiteral("x"));
    EXPECT_EQ(StdBytes(view->Text()), "axbc");
    QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("发"));
    QApplication::sendEvent(view, &chinese);
    EXPECT_EQ(StdBytes(view->Text()), "ax\xB7\xA2"
                                      "bc");
    EXPECT_EQ(view->CursorCharacter(), 3);

    // Backspace and Delete remove whole characters: a double-byte one, a CR LF.
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(StdBytes(view->Text()), "axbc");
    view->SetText(Bytes("a\r\nb"));
    view->SetSelectionCharacters(1, 1);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(StdBytes(view->Text()), "ab");
    EXPECT_EQ(view->VisibleLines(), QStringList{"ab"});
}

TEST_F(ByteTextViewTest, TypingReplacesTheSelectionAndTheNextRefreshDropsIt)
{
    Append("hello world");
    view->SetSelectionCharacters(0, 5);
    QTest::keyClicks(view, QStringLiteral("bye"));
    EXPECT_EQ(StdBytes(view->Text()), "bye world");
    // The program's next refresh holds its own text: the typing is gone, shown correctly.
    Append("!");
    EXPECT_EQ(StdBytes(view->Text()), "hello world!");
    EXPECT_EQ(view->VisibleLines(), QStringList{"hello world!"});
    EXPECT_EQ(view->CharacterCount(), 12);
}

TEST_F(ByteTextViewTest, EnterInsertsNothingAndReachesTheDialog)
{
    struct KeySpy : QObject {
        int returns = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return)
                ++returns;
            return false;
        }
    } spy;
    parent->installEventFilter(&spy);
    view->SetText(Bytes("ab"));
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(StdBytes(view->Text()), "ab");
    EXPECT_EQ(spy.returns, 1);
    parent->removeEventFilter(&spy);
}

TEST_F(ByteTextViewTest, CopyPutsTheSelectedCharactersOnTheClipboard)
{
    view->SetText(Bytes(std::string("ab\r\n\xB7\xA2\0x", 8)));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ab\n发\u2400x"));

    // Shift+arrows select from the caret; the menu's Copy does the same as Ctrl+C.
    view->SetSelectionCharacters(1, 1);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    std::unique_ptr<QMenu> menu(view->CreateContextMenu());
    for (QAction* action : menu->actions()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Copy))
            action->trigger();
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("b\n发"));
}

TEST_F(ByteTextViewTest, MouseDragSelects)
{
    view->SetText(Bytes("hello world"));
    const QRect h = view->CharacterRect(0);
    const QRect o = view->CharacterRect(4);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      h.center() - QPoint(h.width() / 4, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(o.right() + 1, o.center().y()),
                     view->viewport()->mapToGlobal(QPointF(o.right() + 1, o.center().y())), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(o.right() + 1, o.center().y()));
    EXPECT_EQ(view->SelectedText(), QStringLiteral("hello"));
}

TEST_F(ByteTextViewTest, DifferentTextReplacesTheOldOne)
{
    Append("hello world\r\nsecond line");
    view->SetSelectionCharacters(20, 20);
    // A clear, then a shorter text, then a text that shares nothing with the last one.
    view->SetText(CString());
    EXPECT_EQ(view->VisibleLines(), QStringList{""});
    EXPECT_EQ(view->CursorCharacter(), 0);
    view->SetText(Bytes("bye"));
    EXPECT_EQ(view->VisibleLines(), QStringList{"bye"});
    view->SetText(Bytes("41 0d 0a "));
    EXPECT_EQ(view->VisibleLines(), QStringList{"41 0d 0a "});
    EXPECT_EQ(view->CharacterCount(), 9);
}

TEST_F(ByteTextViewTest, AccessibleTextMatchesTheShownText)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string hex;
    for (int i = 0; i < 2000; ++i)
        hex += "41 0d 0a ";
    const std::vector<Case> cases = {
        {"several lines", "first\r\n\xB7\xA2\xCB\xCD second\nthird\rlast"},
        {"one long hex line", hex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->SetText(Bytes(c.bytes));
        view->verticalScrollBar()->setValue(0);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_TRUE(iface->state().multiLine);
        EXPECT_TRUE(iface->state().focusable);
        EXPECT_TRUE(iface->text(QAccessible::Value).isEmpty());
        QAccessibleTextInterface* t = iface->textInterface();
        ASSERT_NE(t, nullptr);

        const QString shown = view->DisplayedText(0, view->CharacterCount());
        ASSERT_EQ(t->characterCount(), shown.size());
        EXPECT_EQ(t->text(3, 20), shown.mid(3, 17));
        // Lines at an offset are the screen rows; walking them covers the text exactly once.
        int offset = 0;
        QString rebuilt;
        int rows = 0;
        while (offset < shown.size()) {
            int start = -1;
            int end = -1;
            const QString line = t->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
            ASSERT_EQ(start, offset);
            ASSERT_GT(end, start);
            EXPECT_EQ(line, shown.mid(start, end - start));
            EXPECT_LE(line.size(), view->Columns() + 1);
            rebuilt += line;
            offset = end;
            ++rows;
        }
        EXPECT_EQ(rebuilt, shown);
        EXPECT_EQ(rows + (shown.endsWith(u'\n') ? 1 : 0), view->RowCount());

        int start = -1;
        int end = -1;
        EXPECT_EQ(t->textAtOffset(5, QAccessible::CharBoundary, &start, &end), shown.mid(5, 1));
        EXPECT_EQ(start, 5);
        const QString next = t->textAfterOffset(0, QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(next, shown.mid(start, end - start));
        const QString before = t->textBeforeOffset(end, QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(before, next);
        const QString word = t->textAtOffset(1, QAccessible::WordBoundary, &start, &end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(word, shown.mid(0, end));
        EXPECT_TRUE(t->characterRect(0).isValid());
        EXPECT_EQ(t->offsetAtPoint(t->characterRect(2).center()), 2);
    }
}

TEST_F(ByteTextViewTest, AccessibleSelectionAndCursorFollowTheView)
{
    view->SetText(Bytes("ab\r\n\xB7\xA2xyz"));
    QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(view)->textInterface();
    ASSERT_NE(t, nullptr);
    t->setSelection(0, 1, 5);
    int start = -1;
    int end = -1;
    t->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(t->selectionCount(), 1);
    EXPECT_EQ(view->SelectedText(), QStringLiteral("b\n发x"));
    t->setCursorPosition(4);
    EXPECT_EQ(t->cursorPosition(), 4);
    EXPECT_EQ(t->selectionCount(), 0);
}

} // namespace

namespace {

// The darkest grey level in columns [fromCell, toCell) of row `row` of the grabbed viewport.
int DarkestIn(const QImage& image, double cellWidth, int lineHeight, int row, int fromCell, int toCell)
{
    int darkest = 255;
    for (int y = row * lineHeight; y < (row + 1) * lineHeight && y < image.height(); ++y) {
        for (int x = static_cast<int>(fromCell * cellWidth); x < static_cast<int>(toCell * cellWidth) && x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

// A time stamp that begins a line is drawn quieter than the data once line times are on; the same
// form elsewhere in a line, and any text while they are off, is drawn as usual.
TEST_F(ByteTextViewTest, LineTimesDrawAStampThatBeginsALineInAQuieterColour)
{
    view->SetText(Bytes("12:34:56.789 data\nx 12:34:56.789 x\n"));
    const double cell = static_cast<double>(view->viewport()->width()) / static_cast<double>(view->Columns());
    const int lineHeight = QFontMetrics(view->font()).lineSpacing();
    const QImage plain = view->viewport()->grab().toImage();
    view->SetLineTimes(true);
    const QImage quiet = view->viewport()->grab().toImage();

    const int stampOff = DarkestIn(plain, cell, lineHeight, 0, 0, 12);
    const int stampOn = DarkestIn(quiet, cell, lineHeight, 0, 0, 12);
    const int dataOn = DarkestIn(quiet, cell, lineHeight, 0, 13, 17);
    const int midLineOn = DarkestIn(quiet, cell, lineHeight, 1, 2, 14);
    EXPECT_LT(stampOff, 100);
    EXPECT_GT(stampOn, stampOff + 60) << "quieter";
    EXPECT_LT(dataOn, 100);
    EXPECT_LT(midLineOn, 100) << "not at a line's start";
    // Still ordinary text.
    EXPECT_EQ(view->VisibleLines().value(0), QStringLiteral("12:34:56.789 data"));
}

} // namespace

namespace {

// The pixels of cells [firstCell, lastCell) of the view's first row.
QImage Cells(ByteTextView* view, int firstCell, int lastCell)
{
    const QImage image = view->viewport()->grab().toImage();
    // The view's cell: a digit, or half a CJK character when that is wider.
    const QFontMetricsF fm(view->font());
    const double cell = std::round(std::max(fm.horizontalAdvance(u'0'), fm.horizontalAdvance(QChar(0x4E2D)) / 2.0));
    const int x = static_cast<int>(firstCell * cell);
    return image.copy(x, 0, static_cast<int>(lastCell * cell) - x, QFontMetrics(view->font()).height());
}

bool HasInk(const QImage& image, const QColor& background)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background)
                return true;
        }
    }
    return false;
}

} // namespace

// In the UTF-8 view, a character beyond U+FFFF is one character of the view, but what it hands on
// (the clipboard, a screen reader's text) holds the character itself, a surrogate pair.
TEST_F(ByteTextViewTest, CharactersBeyondTheBasicPlaneAreHandedOnAsThemselves)
{
    view->SetDecoding(ByteTextLayout::Decoding::Utf8);
    view->SetText(Bytes("a\xF0\x9F\x91\x8D" "b\xF0\x9D\x84\x9E"));
    ASSERT_EQ(view->CharacterCount(), 4);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf16(u"a\U0001F44Db\U0001D11E"));

    QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(view)->textInterface();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->characterCount(), 4);
    EXPECT_EQ(t->text(1, 2), QString::fromUtf16(u"\U0001F44D"));
    int start = 0;
    int end = 0;
    EXPECT_EQ(t->textAtOffset(3, QAccessible::CharBoundary, &start, &end), QString::fromUtf16(u"\U0001D11E"));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 4);
}

// A character the view's font lacks is drawn from a fallback font (fontconfig's), in its cell.
TEST_F(ByteTextViewTest, ACharacterTheFontLacksIsDrawnFromAFallbackFont)
{
    QFont song(QStringLiteral("AR PL UMing CN"));
    song.setPointSize(10);
    if (QFontInfo(song).family() != song.family() || QRawFont::fromFont(song).supportsCharacter(QChar(0x0531)))
        GTEST_SKIP() << "needs AR PL UMing CN, which lacks Armenian";
    view->setFont(song);
    view->SetDecoding(ByteTextLayout::Decoding::Utf8);
    // Two characters the font lacks: from a fallback font each has its own shape; a font's
    // missing-glyph box would look the same for both.
    view->SetText(Bytes("  \xD4\xB1  \xD4\xBE  ")); // U+0531 and U+053E between blanks
    view->clearFocus(); // no caret in the picture
    QApplication::processEvents();
    const QColor background = Cells(view, 0, 1).pixelColor(0, 0);
    const QImage first = Cells(view, 2, 3);
    const QImage second = Cells(view, 5, 6);
    EXPECT_TRUE(HasInk(first, background)) << "drawn, not left empty";
    EXPECT_NE(first, second) << "each from a font that has it";
}
