// Finding in the receive box through the real dialog: the find window's keys (Enter finds, Escape
// closes, neither ends the program), matches at the start and across a block border, hex pairs
// across a row break, case, "not found" in the window, and F3 / Shift+F3 / Ctrl+F in the box.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/strings/history_store.h"
#include "framework/text_view/byte_text_view.h"
#include "framework/windows/find_dialog.h"
#include "platform/messages/window_messages.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;
using Pos = ByteTextView::Pos;

class FindTest : public MainDialogTest {
protected:
    void Choose(UINT command)
    {
        dlg->PostMessage(WM_SYSCOMMAND, command, 0);
        ASSERT_TRUE(PumpUntil([] { return platform::PendingMessageCount() == 0; }));
    }

    // Received `bytes` through the port.
    void Receive(const std::string& bytes)
    {
        const long long before = dlg->m_nRecvCount;
        ASSERT_TRUE(WriteToPort(bytes));
        ASSERT_TRUE(WaitForReceiveCount(before + static_cast<long long>(bytes.size())));
    }

    QWidget* FindWindow() const { return dlg->m_findDlg != nullptr ? dlg->m_findDlg->Widget() : nullptr; }
    QLineEdit* Field() const { return FindWindow()->findChild<QLineEdit*>(); }

    // Opens the find window from the system menu and searches for `utf8` with Enter.
    void FindWithEnter(const char* utf8, bool matchCase = false, bool down = true)
    {
        Choose(IDM_FIND);
        ASSERT_NE(FindWindow(), nullptr);
        ASSERT_TRUE(FindWindow()->isVisible());
        Field()->setText(Utf8(utf8));
        FindWindow()->findChild<QCheckBox*>()->setChecked(matchCase);
        for (QRadioButton* radio : FindWindow()->findChildren<QRadioButton*>())
            radio->setChecked((radio->text() == Utf8("向下(&D)")) == down);
        QTest::keyClick(Field(), Qt::Key_Return);
        PumpFor(50ms);
    }

    std::pair<Pos, Pos> Selection() const
    {
        Pos from = -1;
        Pos to = -1;
        ReceiveView()->GetSelectionBytes(&from, &to);
        return {from, to};
    }

    QString Status() const
    {
        QString status;
        for (QLabel* label : FindWindow()->findChildren<QLabel*>())
            if (label->buddy() == nullptr)
                status = label->text();
        return status;
    }
};

TEST_F(FindTest, EnterFindsAtTheStartAndEscapeClosesTheWindowNotTheProgram)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Receive("abc hello abc\r\n");
    FindWithEnter("abc");
    EXPECT_EQ(Selection(), std::make_pair(Pos{0}, Pos{3}));
    EXPECT_FALSE(dlg->IsEnded());
    EXPECT_TRUE(FindWindow()->isVisible());
    // Enter again: the next match, after the selected one.
    QTest::keyClick(Field(), Qt::Key_Return);
    EXPECT_EQ(Selection(), std::make_pair(Pos{10}, Pos{13}));
    EXPECT_TRUE(Status().isEmpty());

    QTest::keyClick(Field(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !FindWindow()->isVisible(); }));
    PumpFor(100ms);
    EXPECT_FALSE(dlg->IsEnded());
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    // The program goes on: received bytes are still shown, the selection stays.
    Receive("more");
    EXPECT_EQ(ReceiveBoxText().ToStdString(), "abc hello abc\r\nmore");
    EXPECT_EQ(Selection(), std::make_pair(Pos{10}, Pos{13}));
}

TEST_F(FindTest, CaseAndNotFoundAreSaidInTheWindow)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Receive("Hello HELLO");
    FindWithEnter("hello");
    EXPECT_EQ(Selection(), std::make_pair(Pos{0}, Pos{5}));
    ReceiveView()->SelectBytes(0, 0);
    FindWithEnter("HELLO", true);
    EXPECT_EQ(Selection(), std::make_pair(Pos{6}, Pos{11}));

    ReceiveView()->SelectBytes(2, 2);
    FindWithEnter("hello", true);
    EXPECT_EQ(Status(), Utf8("找不到“hello”"));
    EXPECT_EQ(Selection(), std::make_pair(Pos{2}, Pos{2})) << "the selection stays";
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_FALSE(dlg->IsEnded());
    // Upwards from the end: the last match.
    ReceiveView()->SelectBytes(11, 11);
    FindWithEnter("hello", false, false);
    EXPECT_EQ(Selection(), std::make_pair(Pos{6}, Pos{11}));
}

// The history is a text of 1 MiB blocks: a match across the border of two is found and scrolled
// into view, without the pause tick changing.
TEST_F(FindTest, AMatchAcrossABlockBorderIsSelectedAndScrolledIntoView)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Click(IDC_CHECK_PAUSE_RECEIVE);
    CString history;
    const std::string filler(4096, 'x');
    while (history.GetLength() + 4096 <= CString::kBlockSize - 3)
        history.Append(filler.data(), 4096);
    history.Append(filler.data(), CString::kBlockSize - 3 - history.GetLength());
    history += "needle";
    for (int i = 0; i < 64; ++i)
        history.Append(filler.data(), 4096);
    dlg->SetDlgItemText(IDC_EDIT_RECEIVE, history);

    FindWithEnter("NEEDLE");
    EXPECT_EQ(Selection(), std::make_pair(Pos{CString::kBlockSize - 3}, Pos{CString::kBlockSize + 3}));
    // The rows of one long word are cut anywhere: the match may be split over two of them.
    ASSERT_TRUE(PumpUntil([&] {
        return ReceiveView()->VisibleLines().join(QString()).contains(QStringLiteral("needle"));
    })) << "the match is in view";
    EXPECT_EQ(dlg->m_bPauseReceive, 1);
}

// In the hex view, "0d0a" and "0D 0A" find the bytes as pairs, also where the view wraps a row
// between them; digits of a time stamp are no pair.
TEST_F(FindTest, HexPairsAreFoundAcrossARowBreak)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Click(IDC_CHECK_HEX_DISPLAY);
    const Pos pairsPerRow = (ReceiveView()->Columns() + 1) / 3;
    ASSERT_GT(pairsPerRow, 2);
    Receive(std::string(static_cast<std::size_t>(pairsPerRow - 1), 'A') + "\r\n" + "12");
    ASSERT_TRUE(PumpUntil([&] {
        const QStringList lines = ReceiveView()->VisibleLines();
        return lines.size() >= 2 && lines[0].trimmed().endsWith(QStringLiteral("0d")) &&
               lines[1].startsWith(QStringLiteral("0a"));
    })) << "0d ends a row, 0a begins the next";

    const Pos at = 3 * (pairsPerRow - 1);
    FindWithEnter("0d0a");
    EXPECT_EQ(Selection(), std::make_pair(at, at + 5));
    ReceiveView()->SelectBytes(0, 0);
    FindWithEnter("0D 0A");
    EXPECT_EQ(Selection(), std::make_pair(at, at + 5));
    // "31 32" is there; "1 3" is not a pair.
    ReceiveView()->SelectBytes(0, 0);
    FindWithEnter("3132");
    EXPECT_EQ(Selection(), std::make_pair(at + 6, at + 11));
}

TEST_F(FindTest, F3AndShiftF3FindAgainFromTheReceiveBoxAndCtrlFOpensTheWindow)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Receive("ab ab ab");
    ByteTextView* view = ReceiveView();
    view->setFocus();
    // Nothing looked for yet: F3 opens the window.
    QTest::keyClick(view, Qt::Key_F3);
    ASSERT_NE(FindWindow(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return FindWindow()->isVisible(); }));
    Field()->setText(QStringLiteral("ab"));
    QTest::keyClick(Field(), Qt::Key_Return);
    EXPECT_EQ(Selection(), std::make_pair(Pos{0}, Pos{2}));
    QTest::keyClick(Field(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !FindWindow()->isVisible(); }));

    view->setFocus();
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_EQ(Selection(), std::make_pair(Pos{3}, Pos{5}));
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_EQ(Selection(), std::make_pair(Pos{6}, Pos{8}));
    QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), std::make_pair(Pos{3}, Pos{5}));
    EXPECT_FALSE(FindWindow()->isVisible());

    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(PumpUntil([&] { return FindWindow()->isVisible(); }));
    EXPECT_EQ(Field()->text(), QStringLiteral("ab"));
    EXPECT_EQ(ReceiveBoxText().ToStdString(), "ab ab ab") << "Ctrl+F typed nothing";
}

// With a history budget of 2 MiB, the oldest blocks of an 8 MiB history are on disk.
class FindOnDiskTest : public FindTest {
protected:
    static constexpr CString::size_type kMiB = CString::size_type{1} << 20;

    void SetUp() override
    {
        FindTest::SetUp();
        m_cache = std::filesystem::path(::testing::TempDir()) / "tarvelo-find-on-disk";
        std::filesystem::create_directories(m_cache);
        ::setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
        framework_test::ResetHistoryStore();
        framework_test::SetHistoryBudget(2 * kMiB);
    }
    void TearDown() override
    {
        FindTest::TearDown();
        framework_test::SetHistoryBudget(history::kHistoryBudgetBytes);
        framework_test::ResetHistoryStore();
        std::error_code ignored;
        std::filesystem::remove_all(m_cache, ignored);
    }

    std::filesystem::path m_cache;
};

// A match in the part on disk is found as anywhere else, and finding does not bring the history
// back into memory.
TEST_F(FindOnDiskTest, AMatchInThePartOfTheHistoryOnDiskIsFound)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Click(IDC_CHECK_PAUSE_RECEIVE);
    {
        CString history;
        const std::string filler(4096, 'x');
        history.Append(filler.data(), 100);
        history += "needle";
        while (history.GetLength() < 8 * kMiB)
            history.Append(filler.data(), 4096);
        dlg->SetDlgItemText(IDC_EDIT_RECEIVE, history);
    }
    EXPECT_GT(history::CurrentFigures().blocksOnDisk, 0);

    FindWithEnter("needle");
    EXPECT_TRUE(PumpUntil([&] { return Selection() == std::make_pair(Pos{100}, Pos{106}); }))
        << Selection().first << ".." << Selection().second;
    EXPECT_LE(history::CurrentFigures().residentBytes, 2 * kMiB);
}

// While a search runs, Escape in the find window stops it (the window says so and stays); the next
// Escape closes the window.
TEST_F(FindTest, EscapeStopsARunningSearchBeforeItClosesTheWindow)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Choose(IDM_FIND);
    ASSERT_NE(FindWindow(), nullptr);
    dlg->m_findDlg->SetSearching(TRUE); // as a search that outlasts its first slice marks it
    QTest::keyClick(Field(), Qt::Key_Escape);
    PumpFor(50ms);
    EXPECT_TRUE(FindWindow()->isVisible());
    EXPECT_EQ(Status(), Utf8("查找已停止"));
    QTest::keyClick(Field(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !FindWindow()->isVisible(); }));
    EXPECT_FALSE(dlg->IsEnded());
}

} // namespace
} // namespace tarvelo_test
