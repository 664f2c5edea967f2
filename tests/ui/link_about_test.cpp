// The status bar's web link (its cursor and its press), the system menu with the About item, and
// the About box: its template, how it opens and ends, and what it leaves alone.
#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include "framework/strings/gbk.h"
#include "framework/windows/status_bar.h"
#include "framework/windows/internal/system_menu.h"
#include "platform/desktop/desktop_api.h"
#include "framework/resources/dialog_template.h"
#include "platform/desktop/shell.h"
#include "platform/messages/window_messages.h"
#include "res/dialog_templates.h"
#include "res/string_table.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/UiTexts.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

constexpr LPARAM kSetCursorFromMove = static_cast<LPARAM>(HTCLIENT | (WM_MOUSEMOVE << 16));

bool HandShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::PointingHandCursor;
}

QWidget* FindAboutBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == Utf8("关于 Tarvelo"))
            return widget;
    }
    return nullptr;
}

QPushButton* OkButtonOf(QWidget* box)
{
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (button->text() == Utf8("确定"))
            return button;
    }
    return nullptr;
}

// The About box runs its own modal loop inside the main dialog's handler, so a test acts on it
// from a timer. `act` runs on every tick while a box is open, with the ticks seen for that box;
// it returns true once it has done what ends the box. A box still open after the time limit is
// ended with Escape and counted as a failure.
class AboutBoxWatcher {
public:
    using Action = std::function<bool(QWidget* box, int tick)>;

    explicit AboutBoxWatcher(Action act) : m_act(std::move(act))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }

    int opened() const { return m_opened; }
    bool timedOut() const { return m_timedOut; }

    static bool EndWithEscape(QWidget* box, int)
    {
        QPushButton* ok = OkButtonOf(box);
        QTest::keyClick(ok != nullptr ? static_cast<QWidget*>(ok) : box, Qt::Key_Escape);
        return true;
    }

private:
    void Tick()
    {
        QWidget* box = FindAboutBox();
        if (box == nullptr)
            return;
        if (box != m_box) {
            m_box = box;
            m_ticks = 0;
            m_ended = false;
            ++m_opened;
        }
        if (m_ended)
            return;
        if (++m_ticks > 1000) { // 10 s
            m_timedOut = true;
            m_ended = EndWithEscape(box, m_ticks);
            return;
        }
        m_ended = m_act(box, m_ticks);
    }

    Action m_act;
    QTimer m_timer;
    QPointer<QWidget> m_box;
    int m_ticks = 0;
    bool m_ended = false;
    int m_opened = 0;
    bool m_timedOut = false;
};

// Counts the presses a widget receives.
class PressCounter final : public QObject {
public:
    explicit PressCounter(QWidget* widget) { widget->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

class LinkAboutTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        platform::shell_test::SetOpener([this](const std::string& address) {
            opened.push_back(address);
            return true;
        });
        ::SetCursor(nullptr);
    }

    void TearDown() override
    {
        MainDialogTest::TearDown();
        // No browser, ever, also for the tests that follow.
        platform::shell_test::SetOpener([](const std::string&) { return false; });
        ::SetCursor(nullptr);
    }

    RECT BarRect() const
    {
        RECT rect;
        dlg->m_wndStatusBar.GetWindowRect(&rect);
        return rect;
    }

    // Where the link pane begins, from the bar's left edge: the state pane ends there.
    int LinkLeft() const
    {
        RECT pane{};
        EXPECT_TRUE(dlg->m_wndStatusBar.GetItemRect(3, &pane));
        return pane.left;
    }

    // Whether the dialog shows the hand when asked for the cursor with the mouse at `at`, as the
    // framework asks on a move.
    bool HandAt(POINT at)
    {
        ::SetCursor(nullptr);
        const platform::CursorPositionScope position(at);
        dlg->SendMessage(WM_SETCURSOR, static_cast<WPARAM>(dlg->m_wndStatusBar.GetSafeHwnd()),
                         kSetCursorFromMove);
        return HandShown();
    }

    // Hands the dialog's pre-translation a message as the message loop would.
    BOOL PreTranslate(UINT message, POINT pt)
    {
        MSG msg;
        msg.hwnd =
            dlg->m_wndStatusBar.GetSafeHwnd() != 0 ? dlg->m_wndStatusBar.GetSafeHwnd() : dlg->GetSafeHwnd();
        msg.message = message;
        msg.pt = pt;
        return static_cast<CWnd*>(dlg.get())->PreTranslateMessage(&msg);
    }

    // A real press and release of `button` at the screen point, delivered to the widget there;
    // a double click is a click, then the second press as a double click, and its release.
    void ClickAt(POINT at, Qt::MouseButton button, bool doubleClick = false)
    {
        const QPoint global(at.x, at.y);
        QWidget* window = dlg->Widget();
        QWidget* target = window->childAt(window->mapFromGlobal(global));
        if (target == nullptr)
            target = window;
        const QPoint local = target->mapFromGlobal(global);
        QTest::mouseClick(target, button, {}, local);
        if (doubleClick) {
            QTest::mouseDClick(target, button, {}, local);
            QTest::mouseRelease(target, button, {}, local);
        }
    }

    std::vector<std::string> opened;
};

// A point relative to the status bar's window rectangle: x from its left edge, from where the
// link pane begins (the link area's left edge) or from its right edge, y from its top or bottom
// edge.
struct LinkPoint {
    enum Base { Left, Link, Right };
    const char* name;
    Base base;
    int dx;
    bool fromBottom;
    int dy;
    bool inLinkArea;

    POINT In(const RECT& bar, int linkLeft) const
    {
        const LONG x = base == Left ? bar.left : base == Link ? bar.left + linkLeft : bar.right;
        return POINT{x + dx, (fromBottom ? bar.bottom : bar.top) + dy};
    }
};

const LinkPoint kLinkPoints[] = {
    {"pane 0", LinkPoint::Left, 50, false, 10, false},
    {"pane 1", LinkPoint::Left, 150, false, 10, false},
    {"the state pane", LinkPoint::Left, 250, false, 10, false},
    {"one short of the link pane", LinkPoint::Link, -1, false, 10, false},
    {"at the link pane", LinkPoint::Link, 0, false, 10, true},
    {"at the link pane, top edge", LinkPoint::Link, 0, false, 0, true},
    {"at the link pane, last row", LinkPoint::Link, 0, true, -1, true},
    {"at the link pane, bottom edge", LinkPoint::Link, 0, true, 0, false},
    {"above the bar", LinkPoint::Link, 0, false, -1, false},
    {"last column", LinkPoint::Right, -1, false, 10, true},
    {"right edge", LinkPoint::Right, 0, false, 10, false},
};

TEST_F(LinkAboutTest, LinkAreaEdgesHoldForTheCursorAndThePress)
{
    StartDialog();
    const QPoint origin = dlg->Widget()->pos();
    // Twice: where the dialog opened, and after it moved (the area moves with the bar).
    for (const QPoint shift : {QPoint(0, 0), QPoint(37, 23)}) {
        dlg->Widget()->move(origin + shift);
        ASSERT_TRUE(PumpUntil([&] { return dlg->Widget()->pos() == origin + shift; }));
        const RECT bar = BarRect();
        ASSERT_EQ(bar.bottom - bar.top, 20);
        const int linkLeft = LinkLeft();
        ASSERT_GT(linkLeft, 300);
        ASSERT_GT(bar.right - bar.left, linkLeft + 100);
        for (const LinkPoint& point : kLinkPoints) {
            SCOPED_TRACE(point.name);
            const POINT at = point.In(bar, linkLeft);
            EXPECT_EQ(HandAt(at), point.inLinkArea);

            // The press is judged by its own point, not by where the cursor is now.
            const POINT elsewhere =
                point.inLinkArea ? POINT{bar.left + 10, bar.top + 10} : POINT{bar.right - 20, bar.top + 10};
            const platform::CursorPositionScope cursor(elsewhere);
            opened.clear();
            EXPECT_EQ(PreTranslate(WM_LBUTTONDOWN, at), FALSE) << "the press is never consumed";
            EXPECT_EQ(opened.size(), point.inLinkArea ? 1u : 0u);
        }
    }
    opened.clear();
    PreTranslate(WM_LBUTTONDOWN, POINT{BarRect().right - 20, BarRect().top + 5});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), ui_text::kLinkAddress);
}

TEST_F(LinkAboutTest, OnlyTheLeftButtonDownOpensTheLink)
{
    StartDialog();
    const RECT bar = BarRect();
    const POINT inside{bar.right - 20, bar.top + 5};
    const struct {
        UINT message;
        std::size_t opens;
    } cases[] = {
        {WM_LBUTTONDOWN, 1}, {WM_LBUTTONUP, 0}, {WM_LBUTTONDBLCLK, 0}, {WM_RBUTTONDOWN, 0}, {WM_RBUTTONUP, 0},
        {WM_MBUTTONDOWN, 0}, {WM_MBUTTONUP, 0}, {WM_MOUSEMOVE, 0},     {WM_KEYDOWN, 0},
    };
    for (const auto& c : cases) {
        opened.clear();
        PreTranslate(c.message, inside);
        EXPECT_EQ(opened.size(), c.opens) << "message 0x" << std::hex << c.message;
    }
}

TEST_F(LinkAboutTest, RealPressOpensOnceAndStillReachesTheStatusBar)
{
    StartDialog();
    QWidget* barWidget = dlg->m_wndStatusBar.Widget();
    ASSERT_NE(barWidget, nullptr);
    PressCounter bar(barWidget);
    const RECT rect = BarRect();
    const int linkLeft = LinkLeft();
    // On the link pane's label, at its left edge and near the bar's right edge.
    for (const POINT at : {POINT{rect.left + linkLeft, rect.top + 10}, POINT{rect.right - 2, rect.top + 10}}) {
        opened.clear();
        bar.presses = 0;
        ClickAt(at, Qt::LeftButton);
        EXPECT_EQ(opened.size(), 1u) << "one press, one opening";
        EXPECT_EQ(bar.presses, 1) << "the status bar still gets the press";
        ClickAt(at, Qt::RightButton);
        ClickAt(at, Qt::MiddleButton);
        EXPECT_EQ(opened.size(), 1u) << "other buttons open nothing";
        EXPECT_EQ(bar.presses, 3);
    }
    // A double click: its second press arrives as a double click and opens nothing more.
    opened.clear();
    bar.presses = 0;
    ClickAt(POINT{rect.right - 30, rect.top + 10}, Qt::LeftButton, true);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(bar.presses, 1);
    // Outside the link area (on the state pane) the bar gets the press and nothing opens.
    opened.clear();
    bar.presses = 0;
    ClickAt(POINT{rect.left + linkLeft - 1, rect.top + 10}, Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(bar.presses, 1);
}

TEST_F(LinkAboutTest, CursorFollowsTheMouseOverTheBar)
{
    StartDialog();
    const RECT bar = BarRect();
    const int linkLeft = LinkLeft();
    const auto moveTo = [](LONG x, LONG y) { QCursor::setPos(x, y); };
    moveTo(bar.left + linkLeft, bar.top + 10);
    EXPECT_TRUE(PumpUntil([] { return HandShown(); }, 5s));
    moveTo(bar.left + linkLeft - 1, bar.top + 10);
    EXPECT_TRUE(PumpUntil([] { return QGuiApplication::overrideCursor() == nullptr; }, 5s));
    moveTo(bar.right - 1, bar.bottom - 1);
    EXPECT_TRUE(PumpUntil([] { return HandShown(); }, 5s));
    // Over the receive box, then out of the window: the usual cursors.
    const QPoint receive = ReceiveView()->mapToGlobal(QPoint(10, 10));
    moveTo(receive.x(), receive.y());
    EXPECT_TRUE(PumpUntil([] { return QGuiApplication::overrideCursor() == nullptr; }, 5s));
    moveTo(bar.right - 20, bar.top + 5);
    ASSERT_TRUE(PumpUntil([] { return HandShown(); }, 5s));
    const QRect window = dlg->Widget()->frameGeometry();
    moveTo(window.right() + 20, window.bottom() + 20);
    EXPECT_TRUE(PumpUntil([] { return QGuiApplication::overrideCursor() == nullptr; }, 5s));
}

TEST_F(LinkAboutTest, MissingStatusBarMeansNoHandAndNothingOpened)
{
    StartDialog([](TestableDlg&) { framework_test::FailNextStatusBarCreate(); });
    ASSERT_EQ(dlg->m_wndStatusBar.Widget(), nullptr);
    QWidget* window = dlg->Widget();
    // Where the bar would be: the bottom strip of the client area.
    for (const int x : {50, 299, 300, 400, window->width() - 1}) {
        const QPoint global = window->mapToGlobal(QPoint(x, window->height() - 10));
        const POINT at{global.x(), global.y()};
        EXPECT_FALSE(HandAt(at)) << x;
        PreTranslate(WM_LBUTTONDOWN, at);
        QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(global));
    }
    EXPECT_TRUE(opened.empty());
}

// The items below About are the program's tools (tests/ui/system_menu_tools_test.cpp).
TEST_F(LinkAboutTest, SystemMenuHasOneAboutItemAfterClose)
{
    StartDialog();
    CMenu* menu = dlg->GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const std::vector<CMenu::Item>& items = menu->Items();
    const UINT_PTR expectedIds[] = {SC_RESTORE, SC_MOVE, SC_MINIMIZE, 0, SC_CLOSE, 0, IDM_ABOUTBOX};
    ASSERT_GT(items.size(), std::size(expectedIds));
    for (std::size_t i = 0; i < std::size(expectedIds); ++i) {
        EXPECT_EQ(items[i].id, expectedIds[i]) << i;
        EXPECT_EQ((items[i].flags & MF_SEPARATOR) != 0, i == 3 || i == 5) << i;
    }
    int aboutItems = 0;
    for (const CMenu::Item& item : items)
        aboutItems += item.id == IDM_ABOUTBOX ? 1 : 0;
    EXPECT_EQ(aboutItems, 1);
    const CString aboutText = Gbk("关于 Tarvelo(&A)...");
    EXPECT_EQ(items[6].text, aboutText);
    const std::optional<std::string_view> resource = res::FindString(IDS_ABOUTBOX);
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(CString(std::string(*resource).c_str()), aboutText);
}

TEST(AboutBoxTemplate, HoldsTheTextsIdsAndDefaultButton)
{
    const DialogTemplate* about = res::FindDialogTemplate(IDD_ABOUTBOX);
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about->caption, Gbk("关于 Tarvelo").ToStdString().c_str());
    EXPECT_EQ(about->cx, 235);
    EXPECT_EQ(about->cy, 55);
    EXPECT_EQ(about->style & (WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
              WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    EXPECT_EQ(about->style & DS_CENTER, 0u) << "the framework centres it over its owner";
    ASSERT_EQ(about->controls.size(), 4u);
    const ControlTemplate& icon = about->controls[0];
    EXPECT_EQ(icon.id, IDC_STATIC);
    EXPECT_EQ(icon.style & 0x1F, SS_ICON);
    EXPECT_STREQ(icon.text, "129");
    EXPECT_STREQ(about->controls[1].text, Gbk("Tarvelo 1.0 版").ToStdString().c_str());
    EXPECT_NE(about->controls[1].style & SS_NOPREFIX, 0u);
    EXPECT_GT(std::strlen(about->controls[2].text), 0u) << "a copyright notice";
    const ControlTemplate& ok = about->controls[3];
    EXPECT_EQ(ok.id, IDOK);
    EXPECT_EQ(ok.windowClass, ControlClass::Button);
    EXPECT_STREQ(ok.text, Gbk("确定").ToStdString().c_str());
    EXPECT_EQ(ok.style & 0xF, BS_DEFPUSHBUTTON);
    int tabStops = 0;
    for (const ControlTemplate& control : about->controls)
        tabStops += (control.style & WS_TABSTOP) != 0 ? 1 : 0;
    EXPECT_EQ(tabStops, 1) << "the OK button is the only tab stop";
    EXPECT_NE(ok.style & WS_TABSTOP, 0u);
}

TEST_F(LinkAboutTest, SysCommandRoutesByTheMaskedId)
{
    StartDialog();
    // 0x0070 and 0x0110 are ids no item has; 0x002F masks to the DTR item.
    const struct {
        UINT id;
        bool opensAbout;
        bool ticksDtr = false;
    } cases[] = {
        {0x0010, true},   {0x0011, true},      {0x001F, true},        {0x10010, true},
        {0x0000, false},  {0x000F, false},     {0x0070, false},       {0x0110, false},
        {SC_MOVE, false}, {SC_RESTORE, false}, {0x002F, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const int dtrBefore = dlg->m_bDtr;
        AboutBoxWatcher watcher(&AboutBoxWatcher::EndWithEscape);
        dlg->PostMessage(WM_SYSCOMMAND, c.id, 0);
        ASSERT_TRUE(
            PumpUntil([] { return platform::PendingMessageCount() == 0 && FindAboutBox() == nullptr; }));
        PumpFor(30ms);
        EXPECT_EQ(watcher.opened(), c.opensAbout ? 1 : 0);
        EXPECT_EQ(dlg->m_bDtr != dtrBefore, c.ticksDtr);
        EXPECT_FALSE(watcher.timedOut());
        EXPECT_FALSE(dlg->IsEnded());
        EXPECT_TRUE(dlg->IsWindowEnabled());
    }
}

TEST_F(LinkAboutTest, AboutBoxShowsCentredModalWithFocusOnOk)
{
    StartDialog();
    bool checked = false;
    AboutBoxWatcher watcher([&](QWidget* box, int tick) {
        // Let the box settle (activation, focus) for a few ticks first.
        if (tick < 5)
            return false;
        checked = true;
        QPushButton* ok = OkButtonOf(box);
        EXPECT_NE(ok, nullptr);
        if (ok == nullptr)
            return AboutBoxWatcher::EndWithEscape(box, tick);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(box->focusWidget(), ok);
        EXPECT_TRUE(ok->isEnabled() && box->isEnabled()) << "the box itself takes input";
        EXPECT_FALSE(dlg->IsWindowEnabled()) << "its owner does not";
        QStringList texts;
        bool hasIcon = false;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            texts << label->text();
            hasIcon = hasIcon || !label->pixmap().isNull();
        }
        EXPECT_TRUE(texts.contains(Utf8("Tarvelo 1.0 版")));
        EXPECT_TRUE(texts.contains(Utf8("Copyright (C) 2026 Tarvelo")));
        EXPECT_TRUE(hasIcon);
        const QPoint offset = box->frameGeometry().center() - dlg->Widget()->frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 4) << "centred over the main dialog";
        return AboutBoxWatcher::EndWithEscape(box, tick);
    });
    dlg->PostMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    ASSERT_TRUE(PumpUntil([&] { return watcher.opened() == 1 && FindAboutBox() == nullptr; }));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(dlg->IsWindowEnabled());
}

// The main dialog's state as the user and the program see it.
struct MainState {
    std::string receive, recvText, recvHex, send, baud, dataBits, port, interval, caption, pane0, pane1,
        sendBox;
    int hexDisplay, pause, hexSend, autoSend, listening;
    long long sent, received;
    bool operator==(const MainState&) const = default;
};

enum class AboutEnd { OkButton, Enter, Escape, CloseBox };

class AboutBoxEndTest : public LinkAboutTest, public ::testing::WithParamInterface<AboutEnd> {
protected:
    MainState State() const
    {
        return MainState{ReceiveBoxText().ToStdString(),
                         dlg->m_strRecvText.ToStdString(),
                         dlg->m_strRecvHex.ToStdString(),
                         dlg->m_strSend.ToStdString(),
                         dlg->m_strBaud.ToStdString(),
                         dlg->m_strDataBits.ToStdString(),
                         dlg->m_strPort.ToStdString(),
                         dlg->m_strInterval.ToStdString(),
                         Caption().ToStdString(),
                         PaneText(0).ToStdString(),
                         PaneText(1).ToStdString(),
                         ControlText(IDC_EDIT_SEND).ToStdString(),
                         dlg->m_bHexDisplay,
                         dlg->m_bPauseReceive,
                         dlg->m_bHexSend,
                         dlg->m_bAutoSend,
                         dlg->m_bListenRunning,
                         dlg->m_nSendCount,
                         dlg->m_nRecvCount};
    }
};

TEST_P(AboutBoxEndTest, EndsAndLeavesTheMainDialogAsItWas)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ASSERT_TRUE(WriteToPort("abc"));
    ASSERT_TRUE(WaitForReceiveCount(3));
    Click(IDC_CHECK_HEX_DISPLAY);
    // Typed but not taken: only the main dialog's own OK would take it into m_strSend.
    qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND))->setText("typed");
    const MainState before = State();

    AboutBoxWatcher watcher([&](QWidget* box, int) {
        QPushButton* ok = OkButtonOf(box);
        if (ok == nullptr)
            return AboutBoxWatcher::EndWithEscape(box, 0);
        switch (GetParam()) {
        case AboutEnd::OkButton:
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case AboutEnd::Enter:
            QTest::keyClick(ok, Qt::Key_Return);
            break;
        case AboutEnd::Escape:
            QTest::keyClick(ok, Qt::Key_Escape);
            break;
        case AboutEnd::CloseBox:
            box->close();
            break;
        }
        return true;
    });
    dlg->PostMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    ASSERT_TRUE(PumpUntil([&] { return watcher.opened() == 1 && FindAboutBox() == nullptr; }));
    EXPECT_FALSE(watcher.timedOut()) << "the box did not end by itself";
    PumpUntil([] { return platform::PendingMessageCount() == 0; });
    EXPECT_TRUE(State() == before);
    EXPECT_TRUE(dlg->IsWindowEnabled());
    EXPECT_FALSE(dlg->IsEnded());
    // The main dialog takes input again: a press on the link opens it.
    const RECT bar = BarRect();
    ClickAt(POINT{bar.right - 20, bar.top + 10}, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxEndTest,
                         ::testing::Values(AboutEnd::OkButton, AboutEnd::Enter, AboutEnd::Escape,
                                           AboutEnd::CloseBox));

TEST_F(LinkAboutTest, UnderTheAboutBoxTheMainDialogReceivesAndAutoSendsButTakesNoInput)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND))->setText("z");
    qobject_cast<QLineEdit*>(Control(IDC_EDIT_INTERVAL))->setText("20");
    Click(IDC_CHECK_AUTO_SEND);
    ASSERT_EQ(dlg->m_bAutoSend, 1);
    const RECT bar = BarRect();

    long long sentAtOpen = -1;
    bool wrote = false;
    bool sawProgress = false;
    AboutBoxWatcher watcher([&](QWidget* box, int tick) {
        if (tick == 1) {
            sentAtOpen = dlg->m_nSendCount;
            wrote = WriteToPort("hello");
            // Input aimed at the main dialog: a press and a move over the link.
            ClickAt(POINT{bar.right - 20, bar.top + 10}, Qt::LeftButton);
            QCursor::setPos(bar.right - 20, bar.top + 10);
            return false;
        }
        if (dlg->m_nRecvCount >= 5 && dlg->m_nSendCount >= sentAtOpen + 3) {
            sawProgress = true;
            EXPECT_FALSE(HandShown()) << "no hand over a window that takes no input";
            EXPECT_EQ(ReceiveBoxText(), CString("hello"));
            EXPECT_EQ(Caption(), CString("(5)Lunqeta"));
            return AboutBoxWatcher::EndWithEscape(box, tick);
        }
        return false;
    });
    dlg->PostMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    ASSERT_TRUE(PumpUntil([&] { return watcher.opened() == 1 && FindAboutBox() == nullptr; }, 15s));
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(sawProgress) << "received " << dlg->m_nRecvCount << ", sent " << dlg->m_nSendCount;
    EXPECT_FALSE(watcher.timedOut());
    EXPECT_TRUE(opened.empty()) << "the press on the disabled dialog opened the link";
    // The auto-sent bytes reached the far end.
    EXPECT_FALSE(pty->ReadFromMaster(3, 2s).empty());
}

TEST_F(LinkAboutTest, RightClickOnTheFreeAreaShowsTheSystemMenuAndAPicksAbout)
{
    StartDialog();
    QWidget* window = dlg->Widget();
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);

    // On a control or on the status bar: that widget's business, no system menu.
    for (QWidget* control : {Control(IDC_BUTTON_CLEAR), dlg->m_wndStatusBar.Widget()}) {
        const QPoint at = control->mapTo(window, QPoint(5, 5));
        QTest::mouseClick(handle, Qt::RightButton, {}, at);
        PumpFor(20ms);
        EXPECT_EQ(framework_test::OpenSystemMenu(dlg.get()), nullptr);
    }

    const QPoint free(2, 2);
    ASSERT_EQ(window->childAt(free), nullptr);
    QTest::mouseClick(handle, Qt::RightButton, {}, free);
    QMenu* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (menu = framework_test::OpenSystemMenu(dlg.get())) != nullptr; }, 5s));
    QStringList texts;
    std::vector<bool> enabled;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        enabled.push_back(action->isEnabled());
    }
    EXPECT_EQ(texts.mid(0, 7), (QStringList{Utf8("还原(&R)"), Utf8("移动(&M)"), Utf8("最小化(&N)"), "-",
                                          Utf8("关闭(&C)\tAlt+F4"), "-", Utf8("关于 Tarvelo(&A)...")}));
    ASSERT_GE(enabled.size(), 7u);
    EXPECT_FALSE(enabled[0]) << "restore: the window is neither minimised nor maximised";
    EXPECT_TRUE(enabled[2] && enabled[4] && enabled[6]);

    AboutBoxWatcher watcher(&AboutBoxWatcher::EndWithEscape);
    QTest::keyClick(menu, Qt::Key_A);
    ASSERT_TRUE(PumpUntil([&] { return watcher.opened() == 1 && FindAboutBox() == nullptr; }));
    EXPECT_EQ(framework_test::OpenSystemMenu(dlg.get()), nullptr);
    EXPECT_TRUE(dlg->IsWindowEnabled());
}

TEST_F(LinkAboutTest, AltSpaceShowsTheSystemMenuAndItsCloseEndsTheDialog)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    auto* send = qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND));
    send->setFocus();
    QTest::keyClick(send, Qt::Key_Space, Qt::AltModifier);
    QMenu* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (menu = framework_test::OpenSystemMenu(dlg.get())) != nullptr; }, 5s));
    EXPECT_EQ(send->text(), QString()) << "Alt+Space typed nothing";
    EXPECT_FALSE(dlg->IsEnded());

    // "关闭(&C)": the close command arrives as WM_CLOSE, which stops the worker and ends the dialog.
    QTest::keyClick(menu, Qt::Key_C);
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsEnded(); }, 5s));
    EXPECT_EQ(dlg->GetResult(), IDCANCEL);
    EXPECT_EQ(dlg->m_bListenRunning, 0);
}

// Window managers keep Alt+Space for their own menu: the context-menu keys reach ours from any
// control, and type nothing there.
TEST_F(LinkAboutTest, ContextMenuKeysShowTheSystemMenuFromAnyControl)
{
    StartDialog();
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Key& key : {Key{Qt::Key_Menu, Qt::NoModifier}, Key{Qt::Key_F10, Qt::ShiftModifier}}) {
        for (int id : {IDC_EDIT_SEND, IDC_COMBO_PARITY, IDC_BUTTON_CLEAR}) {
            SCOPED_TRACE(id);
            QWidget* control = Control(id);
            control->setFocus();
            QTest::keyClick(control, key.key, key.modifiers);
            QMenu* menu = nullptr;
            ASSERT_TRUE(
                PumpUntil([&] { return (menu = framework_test::OpenSystemMenu(dlg.get())) != nullptr; }, 5s));
            EXPECT_TRUE(menu->actions().size() >= 7);
            menu->close();
            ASSERT_TRUE(PumpUntil([&] { return framework_test::OpenSystemMenu(dlg.get()) == nullptr; }, 5s));
        }
    }
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND))->text(), QString());
    EXPECT_FALSE(dlg->IsEnded());
}

// F1 is the help command: no dialog handles it, so it goes on to the application, which shows the
// help text of the resources in a box owned by the main window; from an edit field and from the
// receive box (a widget of the framework's own) alike.
TEST_F(LinkAboutTest, F1ShowsTheHelpTextOwnedByTheMainWindow)
{
    StartDialog();
    const std::optional<std::string_view> help = res::FindString(IDS_HELP_TEXT);
    ASSERT_TRUE(help.has_value());
    for (QWidget* focus : {Control(IDC_EDIT_SEND), static_cast<QWidget*>(ReceiveView())}) {
        SCOPED_TRACE(focus->metaObject()->className());
        // The box runs its own loop inside the command's handler, so a timer looks for it.
        QString shownText;
        QWidget* shownOwner = nullptr;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QMessageBox* box : VisibleMessageBoxes()) {
                shownText = box->text();
                shownOwner = box->parentWidget();
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(20);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_TRUE(PumpUntil([&] { return !shownText.isEmpty(); }, 5s));
        poll.stop();
        EXPECT_EQ(shownText, GbkToUnicode(*help));
        EXPECT_EQ(shownOwner, dlg->Widget());
        EXPECT_FALSE(dlg->IsEnded());
    }
}

} // namespace
} // namespace tarvelo_test
