// The main dialog's layout as built from its template: the dialog font and its base units, every
// control's id, kind, text, styles and pixel rectangle, the tab order, the window's behaviour on
// the desktop, the status bar's placement, the field-width limit of the editable combo boxes, and
// the About box.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <map>

#include "framework/windows/combo_box.h"
#include "framework/windows/internal/dialog_units.h"
#include "framework/strings/gbk.h"
#include "platform/messages/window_messages.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/AboutDlg.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

// The font family that the fixed pixel numbers of this test depend on. Where it is not installed,
// the font test skips those numbers, and the other tests measure with whatever face Qt puts in its
// place.
const QString kSongFace = QStringLiteral("AR PL UMing CN");

// Both combo kinds are a `QComboBox`; they stay apart because `ExpectKind` also checks whether the
// box can be typed into.
enum class Kind { ReceiveBox, LineEdit, CheckBox, PushButton, GroupBox, EditableCombo, ListCombo, Label };

// One row of the template. Rows are matched to the dialog's controls by position, not by id,
// because `IDC_STATIC` stands for several labels and group boxes at once.
struct ExpectedControl {
    int id;
    Kind kind;
    const char* text; // UTF-8; null for edit and combo boxes, whose texts the program sets
    int x, y, cx, cy; // dialog units; for a combo box cy is the dropped-down height
};

// The main dialog as its design draws it, in template order.
const ExpectedControl kMainDialog[] = {
    {IDC_EDIT_RECEIVE, Kind::ReceiveBox, nullptr, 5, 5, 369, 155},
    {IDC_CHECK_HEX_DISPLAY, Kind::CheckBox, "Hex显示", 13, 177, 44, 10},
    {IDC_BUTTON_CLEAR, Kind::PushButton, "清空显示", 66, 176, 50, 14},
    {IDC_STATIC, Kind::GroupBox, "配置", 5, 162, 205, 82},
    {IDC_COMBO_PORT, Kind::EditableCombo, nullptr, 51, 223, 65, 56},
    {IDC_STATIC, Kind::Label, "串口选择", 12, 225, 33, 8},
    {IDC_STATIC, Kind::GroupBox, "发送", 215, 162, 159, 82},
    {IDC_EDIT_SEND, Kind::LineEdit, nullptr, 222, 173, 146, 25},
    {IDC_CHECK_HEX_SEND, Kind::CheckBox, "Hex", 222, 203, 28, 10},
    {IDC_CHECK_AUTO_SEND, Kind::CheckBox, "自动", 252, 203, 29, 10},
    {IDC_EDIT_INTERVAL, Kind::LineEdit, nullptr, 316, 201, 38, 14},
    {IDC_STATIC, Kind::Label, "ms", 359, 204, 9, 8},
    {IDC_BUTTON_SEND, Kind::PushButton, "发送", 222, 222, 50, 14},
    {IDC_STATIC, Kind::Label, "波特率", 126, 178, 25, 8},
    {IDC_COMBO_BAUD, Kind::EditableCombo, nullptr, 155, 175, 48, 74},
    {IDC_STATIC, Kind::Label, "数据位", 126, 194, 25, 8},
    {IDC_COMBO_DATA_BITS, Kind::EditableCombo, nullptr, 155, 191, 48, 63},
    {IDC_STATIC, Kind::Label, "停止位", 126, 211, 25, 8},
    {IDC_COMBO_STOP_BITS, Kind::ListCombo, nullptr, 155, 207, 48, 50},
    {IDC_STATIC, Kind::Label, "检验位", 126, 226, 25, 8},
    {IDC_COMBO_PARITY, Kind::ListCombo, nullptr, 155, 223, 48, 110},
    {IDC_CHECK_PAUSE_RECEIVE, Kind::CheckBox, "暂停接收", 13, 191, 48, 10},
    {IDC_STATIC, Kind::Label, "间隔", 295, 204, 17, 8},
};

// Used only in failure messages. The switch has no default label, so a compiler that checks enum
// switches can point out a new kind without a name; the last return serves a value outside the
// enumerators.
const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::ReceiveBox:
        return "receive box";
    case Kind::LineEdit:
        return "line edit";
    case Kind::CheckBox:
        return "check box";
    case Kind::PushButton:
        return "push button";
    case Kind::GroupBox:
        return "group box";
    case Kind::EditableCombo:
        return "editable combo box";
    case Kind::ListCombo:
        return "list combo box";
    case Kind::Label:
        return "label";
    }
    return "?";
}

// The text a control shows, for the kinds that carry a caption.
QString ShownText(QWidget* widget)
{
    // `QAbstractButton` is the common base of check boxes and push buttons, so one cast covers
    // both.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    // Edit boxes, combo boxes and the receive box end here with an empty string, so the loops over
    // all captions pass over them without a special case.
    return {};
}

// Checks one control's widget class and the effects of its styles.
void ExpectKind(QWidget* widget, Kind kind)
{
    // The casts use Qt's run-time type information, so a control built as the wrong class gives
    // null and stops at the `ASSERT_NE` of its case, before its properties are read. Those macros
    // return from the function, which is why it must return void.
    switch (kind) {
    case Kind::ReceiveBox: {
        auto* view = qobject_cast<ByteTextView*>(widget);
        ASSERT_NE(view, nullptr);
        // With the vertical bar always there, the width left for text does not change as the text
        // grows, so rows do not wrap anew when it gets long. Wrapping also makes a horizontal bar
        // needless.
        EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // A frame style of 0 would mean neither a frame shape nor a shadow.
        EXPECT_NE(view->frameStyle(), 0);
        EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
        break;
    }
    case Kind::LineEdit: {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->hasFrame());
        EXPECT_FALSE(edit->isReadOnly());
        EXPECT_EQ(edit->validator(), nullptr); // any characters, any length
        break;
    }
    case Kind::CheckBox: {
        auto* check = qobject_cast<QCheckBox*>(widget);
        ASSERT_NE(check, nullptr);
        EXPECT_FALSE(check->isTristate());
        EXPECT_EQ(check->layoutDirection(), Qt::LeftToRight); // the text right of the box
        // `StrongFocus` combines the bits for Tab and for clicking. The mask looks at the Tab bit
        // alone, so a policy with more bits passes too.
        EXPECT_EQ(check->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        break;
    }
    case Kind::PushButton: {
        auto* button = qobject_cast<QPushButton*>(widget);
        ASSERT_NE(button, nullptr);
        // In a `QDialog` a default button is pressed by Enter from another field, and an
        // auto-default one becomes the default when it gets the focus. No button of this dialog
        // may take Enter that way.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isCheckable());
        break;
    }
    case Kind::GroupBox: {
        auto* group = qobject_cast<QGroupBox*>(widget);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(group->isCheckable());
        // The group boxes are siblings of the controls they frame, not their parents, so one that
        // took mouse events could catch clicks meant for something else in its area.
        EXPECT_TRUE(group->testAttribute(Qt::WA_TransparentForMouseEvents));
        break;
    }
    case Kind::EditableCombo:
    case Kind::ListCombo: {
        auto* combo = qobject_cast<QComboBox*>(widget);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->isEditable(), kind == Kind::EditableCombo);
        if (combo->isEditable()) {
            // Qt gives an editable combo box a completer and lets Enter add the typed text to the
            // list. Both must be switched off, or a field would finish the user's typing or its
            // list would grow.
            EXPECT_EQ(combo->completer(), nullptr);
            EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
        }
        break;
    }
    case Kind::Label: {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        // As plain text, a caption with angle brackets is shown as written rather than read as
        // markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        break;
    }
    }
}

// Takes the base units from the font the dialog really uses, so the expected rectangles follow a
// substituted face instead of assuming 6 x 12.
DialogUnits UnitsOf(const CDialog& dialog)
{
    return DialogUnits(dialog.Widget()->font());
}

// Returns the id of the dialog's control that has the focus, or 0 if none has. The ancestor check
// counts a control as focused when one of its inner widgets holds the focus.
int IdOfFocus(const CDialog& dialog)
{
    const QWidget* focus = QApplication::focusWidget();
    for (const auto& control : dialog.Controls()) {
        const QWidget* widget = control->Widget();
        if (focus != nullptr && (widget == focus || widget->isAncestorOf(focus)))
            return control->GetDlgCtrlID();
    }
    return 0;
}

// The halves matter because most template sizes are odd: at 6 x 12 every odd number of units ends
// in .5. The negative row tells rounding away from zero (-7.5 gives -8) from adding a half and
// rounding down, which would give -7.
TEST(DialogUnitsTest, ConvertThroughTheBaseUnitsRoundingHalvesAwayFromZero)
{
    const struct {
        int baseX, baseY, units;
        int x, y; // units * baseX / 4 and units * baseY / 8, rounded
    } cases[] = {
        {6, 12, 379, 569, 569}, // 568.5 both ways
        {6, 12, 263, 395, 395}, // 394.5
        {6, 12, 4, 6, 6},       // exact
        {6, 12, -5, -8, -8},    // -7.5
        {6, 12, 0, 0, 0},       // zero
        {7, 14, 379, 663, 663}, // 663.25
        {6, 16, 263, 395, 526}, // a taller face
    };
    for (const auto& c : cases) {
        const DialogUnits units(c.baseX, c.baseY);
        EXPECT_EQ(units.ToPixelsX(c.units), c.x) << c.baseX << " x " << c.units;
        EXPECT_EQ(units.ToPixelsY(c.units), c.y) << c.baseY << " x " << c.units;
    }
    // Position and size are rounded each on its own. The width is 369 * 6 / 4 = 553.5, so 554;
    // taken as the distance between rounded edges it would be 561 - 8 = 553.
    EXPECT_EQ(DialogUnits(6, 12).ToPixels(5, 5, 369, 155), QRect(8, 8, 554, 233));
}

// Shows the main dialog before each test and waits until the receive box has the focus. The Tab
// and access-key tests start from there and send their keys to `focusWidget()`, which must not be
// null.
class LayoutTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        StartDialog();
        ASSERT_TRUE(PumpUntil([&] { return IdOfFocus(*dlg) == IDC_EDIT_RECEIVE; }, 2s));
    }
};

TEST_F(LayoutTest, DialogFontIsTheSongFaceAndSetsTheClientSize)
{
    QWidget* window = dlg->Widget();
    const QFont font = window->font();
    EXPECT_EQ(font.pointSize(), 9);
    const DialogUnits units = UnitsOf(*dlg);
    // The vertical base unit is the line height of the dialog's font, so this holds for any face.
    EXPECT_EQ(units.baseY(), QFontMetrics(font).height());
    const QSize client = units.ToPixels(0, 0, 379, 263).size();
    EXPECT_EQ(window->size(), client);
    // Equal to the whole window size, so no margin shifts the controls away from their template
    // positions.
    EXPECT_EQ(window->contentsRect().size(), client);
    // Every character of every caption has a glyph: nothing shows as a box.
    for (const auto& control : dlg->Controls()) {
        const QString text = ShownText(control->Widget());
        // Goes through whole code points rather than UTF-16 units, so a character stored as a
        // surrogate pair would be looked up once and correctly.
        for (const char32_t c : text.toUcs4())
            EXPECT_TRUE(QFontMetrics(control->Widget()->font()).inFontUcs4(c)) << text.toStdString();
    }

    // All checks above hold for any font and have already run; those below give numbers that only
    // this face yields, so they are skipped without it.
    if (!QFontDatabase::families().contains(kSongFace))
        GTEST_SKIP() << "fonts-arphic-uming is not installed; the layout above used "
                     << QFontInfo(font).family().toStdString();
    // With the Song-style face installed, at the 96 logical DPI of the offscreen platform.
    EXPECT_EQ(QFontInfo(font).family(), kSongFace);
    // 9 points at 96 DPI are 9 * 96 / 72 = 12 pixels, the height of the vertical base unit checked
    // below.
    EXPECT_EQ(window->logicalDpiY(), 96);
    EXPECT_EQ(units.baseX(), 6);
    EXPECT_EQ(units.baseY(), 12);
    // 379 x 263 units: 379 * 6 / 4 = 568.5 and 263 * 12 / 8 = 394.5, both rounded up.
    EXPECT_EQ(client, QSize(569, 395));
}

TEST_F(LayoutTest, EveryControlMatchesTheTemplate)
{
    const DialogUnits units = UnitsOf(*dlg);
    const auto& controls = dlg->Controls();
    // Must stop the test on a mismatch, because the loop uses one index for both the controls and
    // the table.
    ASSERT_EQ(controls.size(), std::size(kMainDialog));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ExpectedControl& expected = kMainDialog[i];
        const ControlWnd& control = *controls[i];
        QWidget* widget = control.Widget();
        // Names the row by its position as well as its id, since the id alone does not tell one
        // static control from another.
        SCOPED_TRACE(testing::Message() << "control #" << i + 1 << " (" << expected.id << ", "
                                        << KindName(expected.kind) << ")");
        EXPECT_EQ(control.GetDlgCtrlID(), expected.id);
        ASSERT_NE(widget, nullptr);
        // A direct child's `pos()` and `geometry()` are in the dialog's own coordinates, the ones
        // in which the template rectangles are converted.
        EXPECT_EQ(widget->parentWidget(), dlg->Widget());
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(widget->isEnabled());
        ExpectKind(widget, expected.kind);
        if (expected.text != nullptr) {
            EXPECT_EQ(ShownText(widget), Utf8(expected.text));
        }

        const QRect rect = units.ToPixels(expected.x, expected.y, expected.cx, expected.cy);
        if (expected.kind == Kind::EditableCombo || expected.kind == Kind::ListCombo) {
            // x, y and width from the template; closed, the box is as high as its font needs.
            auto* combo = static_cast<QComboBox*>(widget);
            EXPECT_EQ(widget->pos(), rect.topLeft());
            EXPECT_EQ(widget->width(), rect.width());
            EXPECT_GE(widget->height(), combo->fontMetrics().height() + 2);
            EXPECT_LT(widget->height(), rect.height());
            // The drop-down fits in the dropped-down height, and shows at least one item.
            EXPECT_GE(combo->maxVisibleItems(), 1);
            // At 6 x 12 the port box's 56 units are 84 pixels: a closed box of 22 and five items
            // of 12 take 82, and a sixth item would pass the limit.
            EXPECT_LE(widget->height() + combo->maxVisibleItems() * combo->fontMetrics().height(),
                      rect.height());
        } else {
            EXPECT_EQ(widget->geometry(), rect);
        }
    }
}

// Works on the widgets' real rectangles, so a combo box counts with its closed height. With the
// template's dropped-down heights, the baud rate box (175 to 249 units) would cover the data bits
// box at 191.
TEST_F(LayoutTest, ControlsDoNotOverlapAndGroupsFrameTheirControls)
{
    const auto& controls = dlg->Controls();
    std::vector<QWidget*> groups;
    std::vector<QWidget*> others;
    for (const auto& control : controls)
        (qobject_cast<QGroupBox*>(control->Widget()) ? groups : others).push_back(control->Widget());
    ASSERT_EQ(groups.size(), 2u);
    const QRect client = dlg->Widget()->rect();
    for (std::size_t i = 0; i < others.size(); ++i) {
        const QRect a = others[i]->geometry();
        EXPECT_TRUE(client.contains(a)) << others[i]->metaObject()->className();
        // Starting at `i + 1` compares each pair once and no control with itself.
        for (std::size_t j = i + 1; j < others.size(); ++j)
            EXPECT_FALSE(a.intersects(others[j]->geometry()))
                << others[i]->metaObject()->className() << " at " << a.x() << "," << a.y() << " and "
                << others[j]->metaObject()->className() << " at " << others[j]->x() << "," << others[j]->y();
        // Below the receive box, each control lies wholly inside one of the two group boxes.
        if (others[i] != Control(IDC_EDIT_RECEIVE)) {
            // Exactly one holder is wanted: 0 means a control sticks out of its frame, 2 that the
            // group boxes overlap around it.
            const int holders = std::count_if(groups.begin(), groups.end(),
                                              [&](QWidget* g) { return g->geometry().contains(a); });
            EXPECT_EQ(holders, 1) << others[i]->metaObject()->className() << " at " << a.x() << "," << a.y();
        }
    }
    // Group boxes lie below the controls inside them, so they never paint over them, and their
    // frame's top edge runs through the middle of the title's line (nothing is drawn above it).
    const QObjectList& children = dlg->Widget()->children();
    // Qt paints siblings in the order of the children list, later ones on top. The Hex check box
    // comes before both group boxes in the template, so plain creation order would put the groups
    // above it; an earlier index shows that they were placed below.
    for (QWidget* group : groups) {
        EXPECT_LT(children.indexOf(group), children.indexOf(Control(IDC_CHECK_HEX_DISPLAY)));
        // The framed controls are siblings of the group box, so the grabbed image holds only its
        // own frame and title.
        const QImage image = group->grab().toImage();
        const int middle = group->fontMetrics().height() / 2;
        // The samples are taken at half the width, well to the right of the short title. With a
        // 12-pixel font `middle` is 6: row 6 must show the frame, and rows 4 and 9 the background.
        // Rows 5, 7 and 8 are left unchecked, which leaves room for a frame line more than one
        // pixel thick.
        const QRgb background = image.pixel(group->width() / 2, 0);
        EXPECT_NE(image.pixel(group->width() / 2, middle), background);
        EXPECT_EQ(image.pixel(group->width() / 2, middle - 2), background);
        EXPECT_EQ(image.pixel(group->width() / 2, middle + 3), background);
    }
}

TEST_F(LayoutTest, TabAndShiftTabWalkTheTemplateOrder)
{
    // The controls that can take the focus, by id in template order; 1005 comes before 1004
    // because the template lists them so. Labels and group boxes are left out.
    const int order[] = {1000, 1001, 1002, 1003, 1005, 1004, 1006, 1007, 1009, 1012, 1013, 1014, 1015, 1016};
    std::vector<int> forward;
    for (std::size_t step = 0; step < std::size(order); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.push_back(IdOfFocus(*dlg));
    }
    // The focus starts on 1000, so the first Tab lands on the second entry and the last one wraps
    // round to 1000.
    std::vector<int> expectedForward(std::begin(order) + 1, std::end(order));
    expectedForward.push_back(1000);
    EXPECT_EQ(forward, expectedForward);

    std::vector<int> backward;
    for (std::size_t step = 0; step < std::size(order); ++step) {
        // Qt reports Shift+Tab as its own key, `Key_Backtab`, with the Shift modifier set.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(IdOfFocus(*dlg));
    }
    // Going back needs no shift by one: the first step from 1000 wraps to the last entry, 1016,
    // and the walk ends on 1000, which is the plain reverse of the list.
    const std::vector<int> expectedBackward(std::rbegin(order), std::rend(order));
    EXPECT_EQ(backward, expectedBackward);
    // Tab moves the focus and nothing else: the receive box took no tab character.
    EXPECT_EQ(ReceiveBoxText(), CString(""));
}

TEST_F(LayoutTest, NoControlHasAnAccessKey)
{
    for (const auto& control : dlg->Controls()) {
        const QString text = ShownText(control->Widget());
        EXPECT_FALSE(text.contains('&')) << text.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
    }
    // Alt with a letter of a caption does nothing: the focus stays in the receive box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
    // There is no event to wait for when nothing should happen, so this leaves some time for a
    // wrong effect to show itself.
    PumpFor(20ms);
    EXPECT_EQ(IdOfFocus(*dlg), IDC_EDIT_RECEIVE);
    EXPECT_EQ(dlg->GetDlgItem(IDC_CHECK_HEX_DISPLAY)->SendMessage(BM_GETCHECK), 0);
}

TEST_F(LayoutTest, StatusBarRunsAlongTheClientBottomAndCoversNoControl)
{
    QWidget* bar = dlg->m_wndStatusBar.Widget();
    ASSERT_NE(bar, nullptr);
    const QRect client = dlg->Widget()->rect();
    // With a 395-pixel client area the bar begins at 375. The group boxes reach down to 366 (243 +
    // 123), so a taller bar has only 9 pixels to grow before it covers them.
    EXPECT_EQ(bar->geometry(), QRect(0, client.height() - 20, client.width(), 20));
    EXPECT_FALSE(bar->focusPolicy() & Qt::TabFocus);
    for (const auto& control : dlg->Controls())
        EXPECT_FALSE(bar->geometry().intersects(control->Widget()->geometry())) << control->GetDlgCtrlID();

    // Panes of 100 and 100, the port's state in the room left, and the link at the right edge, as
    // wide as its address, which it shows whole.
    std::map<int, QLabel*> panes;
    // Keyed by x, the map yields the panes from left to right whatever order they were created in.
    // Two panes at the same x would share one entry, and the count below would fail.
    for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        panes[label->x()] = label;
    ASSERT_EQ(panes.size(), 4u);
    std::vector<QRect> rects;
    std::vector<QLabel*> labels;
    for (const auto& [x, label] : panes) {
        rects.push_back(label->geometry());
        labels.push_back(label);
    }
    EXPECT_EQ(rects[0], QRect(0, 0, 100, 20));
    EXPECT_EQ(rects[1], QRect(100, 0, 100, 20));
    EXPECT_EQ(rects[2].left(), 200);
    // `QRect::right()` is the last pixel inside the rectangle, one less than left plus width,
    // hence the `+ 1` where two panes meet.
    EXPECT_EQ(rects[2].right() + 1, rects[3].left());
    EXPECT_EQ(rects[3].right() + 1, client.width());
    EXPECT_GE(rects[2].width(), 150) << "room for a port and its settings";
    QLabel* link = labels[3];
    EXPECT_TRUE(link->alignment().testFlag(Qt::AlignRight));
    EXPECT_LE(link->fontMetrics().horizontalAdvance(QStringLiteral("http://tarvelo.example.com/blog/")),
              link->contentsRect().width());
}

TEST_F(LayoutTest, WindowMinimisesButNeitherResizesNorMaximisesAndOpensCentred)
{
    QWidget* window = dlg->Widget();
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);
    // An application window of its own: a taskbar entry, not a dialog or tool window.
    EXPECT_EQ(window->windowType(), Qt::Window);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    const QSize client = UnitsOf(*dlg).ToPixels(0, 0, 379, 263).size();
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), client);
    EXPECT_EQ(window->maximumSize(), client);
    EXPECT_EQ(window->windowTitle(), QString("Lunqeta"));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = window->frameGeometry().center() - area.center();
    // Centres are whole pixels, so an odd difference in size may leave the window one pixel off.
    EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << "," << offset.y();

    window->showMinimized();
    // A window system may apply a change of state only after the call returns, so the test pumps
    // events until the new state is seen.
    EXPECT_TRUE(PumpUntil([&] { return window->isMinimized(); }, 2s));
    window->showNormal();
    EXPECT_TRUE(PumpUntil([&] { return !window->isMinimized(); }, 2s));
    EXPECT_EQ(window->size(), client);
}

TEST_F(LayoutTest, ReceiveBoxWrapsLongLinesAndTakesTyping)
{
    ByteTextView* view = ReceiveView();
    // The text has no line break, so a second row can only come from wrapping.
    dlg->SetDlgItemText(IDC_EDIT_RECEIVE, CString(std::string(2000, 'x').c_str()));
    EXPECT_GT(view->RowCount(), 1);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    // Not read-only: typed characters go into the box.
    dlg->SetDlgItemText(IDC_EDIT_RECEIVE, CString(""));
    view->setFocus();
    QTest::keyClicks(view, "ab");
    EXPECT_EQ(ReceiveBoxText(), CString("ab"));
}

TEST_F(LayoutTest, SendAndIntervalBoxesScrollPastTheirWidth)
{
    const QString longText = QString("0123456789").repeated(20);
    for (int id : {IDC_EDIT_SEND, IDC_EDIT_INTERVAL}) {
        auto* edit = qobject_cast<QLineEdit*>(Control(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, longText);
        EXPECT_EQ(edit->text(), longText) << id;
        // Shows that the text really is wider than the box; without this, keeping all 200 digits
        // would say nothing about scrolling.
        EXPECT_GT(edit->fontMetrics().horizontalAdvance(longText), edit->width()) << id;
    }
}

TEST_F(LayoutTest, OnlyThePortListIsSorted)
{
    auto* port = qobject_cast<QComboBox*>(Control(IDC_COMBO_PORT));
    auto* baud = qobject_cast<QComboBox*>(Control(IDC_COMBO_BAUD));
    ASSERT_NE(port, nullptr);
    ASSERT_NE(baud, nullptr);
    for (const char* name : {"com9", "COM10", "ab"})
        dlg->GetDlgItem(IDC_COMBO_PORT)->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    dlg->GetDlgItem(IDC_COMBO_BAUD)->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("300"));
    QStringList ports;
    for (int i = 0; i < port->count(); ++i)
        ports << port->itemText(i);
    // The order ignores case but compares character by character, not by number: COM10 follows
    // com1 and comes before com2. A case-sensitive sort would put COM10 first, ahead of "ab".
    EXPECT_EQ(ports.join(','), "ab,com1,COM10,com2,com9");
    EXPECT_EQ(baud->itemText(0), "1200");
    // "300" stays where it was added. Sorted by value or by text, it would come before 9600 and so
    // could not be last.
    EXPECT_EQ(baud->itemText(baud->count() - 1), "300");
}

TEST_F(LayoutTest, AboutBoxMatchesItsTemplate)
{
    CAboutDlg about;
    // Returns while the box is still open, so the test can examine it. `DestroyModal` has to close
    // it again, and in between the main window is disabled.
    ASSERT_TRUE(about.CreateModal());
    QWidget* box = about.Widget();
    ASSERT_NE(box, nullptr);
    const DialogUnits units = UnitsOf(about);
    EXPECT_EQ(box->size(), units.ToPixels(0, 0, 235, 55).size());
    EXPECT_EQ(box->minimumSize(), box->maximumSize());
    EXPECT_EQ(box->windowTitle(), Utf8("关于 Tarvelo"));
    // A dialog of the main window: no taskbar entry, no minimise or maximise button.
    EXPECT_EQ(box->windowType(), Qt::Dialog);
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(box->parentWidget(), dlg->Widget());
    EXPECT_FALSE(dlg->IsWindowEnabled());
    const QPoint offset = box->frameGeometry().center() - dlg->Widget()->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << "," << offset.y();

    const auto& controls = about.Controls();
    ASSERT_EQ(controls.size(), 4u);
    // The icon control takes the icon's own size at its template position.
    auto* icon = qobject_cast<QLabel*>(controls[0]->Widget());
    ASSERT_NE(icon, nullptr);
    // The template gives only the position: at 6 x 12, 11 and 17 units are 16.5 and 25.5, so 17
    // and 26 pixels. The size is in pixels and does not follow the font.
    EXPECT_EQ(icon->geometry(), QRect(units.ToPixels(11, 17, 0, 0).topLeft(), QSize(32, 32)));
    EXPECT_FALSE(icon->pixmap().isNull());
    const struct {
        int x, y, cx, cy;
        const char* text;
    } texts[] = {{40, 10, 119, 8, "Tarvelo 1.0 版"}, {40, 25, 119, 8, nullptr}};
    for (int i = 0; i < 2; ++i) {
        // The icon is control 0, so the two text lines are controls 1 and 2.
        auto* label = qobject_cast<QLabel*>(controls[i + 1]->Widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), units.ToPixels(texts[i].x, texts[i].y, texts[i].cx, texts[i].cy));
        if (texts[i].text != nullptr) {
            EXPECT_EQ(label->text(), Utf8(texts[i].text));
        } else {
            EXPECT_TRUE(label->text().contains("Copyright")) << label->text().toStdString();
        }
    }
    // OK is the default button and has the focus.
    auto* ok = qobject_cast<QPushButton*>(controls[3]->Widget());
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(controls[3]->GetDlgCtrlID(), IDOK);
    EXPECT_EQ(ok->text(), Utf8("确定"));
    EXPECT_EQ(ok->geometry(), units.ToPixels(178, 7, 50, 16));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == ok; }, 2s));

    about.DestroyModal();
    EXPECT_TRUE(dlg->IsWindowEnabled());
}

// The main template without the program behind it, counting the notifications it sends: its
// editable combo boxes can be typed into without restarting any port.
class BareMainDialog : public CDialog {
public:
    BareMainDialog() : CDialog(IDD_MAIN_DIALOG) {}
    // Number of text-change notifications by control id. It starts at zero and is not reset.
    std::map<int, int> editChanges;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // `WM_COMMAND` carries the control's id in the low word of `wParam` and the notification
        // code in the high word. The message is counted and then still passed to the base class,
        // so its default handling is unchanged.
        if (message == WM_COMMAND && HIWORD(wParam) == CBN_EDITCHANGE)
            ++editChanges[LOWORD(wParam)];
        return CDialog::DefWindowProc(message, wParam, lParam);
    }
};

// Runs each test once per editable combo box; the parameter is the control's id.
class FieldWidthTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        EnsureFramework();
        dialog = std::make_unique<BareMainDialog>();
        ASSERT_TRUE(dialog->CreateModal());
        combo = qobject_cast<QComboBox*>(dialog->GetDlgItem(GetParam())->Widget());
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(combo->lineEdit(), nullptr);
        combo->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return combo->hasFocus(); }, 2s));
    }
    void TearDown() override
    {
        // gtest calls `TearDown` even after a fatal failure in `SetUp`, when there may be no
        // dialog yet.
        if (dialog)
            dialog->DestroyModal();
    }

    int Notifications()
    {
        // Empties the message queue first, since a notification still waiting there has not been
        // counted. The result is the total since the dialog was made, so the tests compare it with
        // running sums.
        PumpUntil([] { return platform::PendingMessageCount() == 0; });
        return dialog->editChanges[GetParam()];
    }

    static QRect CaretRect(QLineEdit* edit) { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect(); }

    // The text shows without horizontal scrolling: its start sits where an empty field's caret
    // sits, and its end is inside the field.
    void ExpectWhollyVisible(QRect emptyCaret)
    {
        QLineEdit* edit = combo->lineEdit();
        edit->home(false);
        EXPECT_EQ(CaretRect(edit), emptyCaret);
        edit->end(false);
        // Qt's cursor rectangle is wider than the caret line itself, so its centre is taken as the
        // caret's place.
        EXPECT_LE(CaretRect(edit).center().x(), edit->contentsRect().right());
    }

    std::unique_ptr<BareMainDialog> dialog;
    QComboBox* combo = nullptr;
};

TEST_P(FieldWidthTest, TypingStopsWhenTheFieldIsFull)
{
    QLineEdit* edit = combo->lineEdit();
    // Has to be read while the field is still empty, because typing moves the caret.
    const QRect emptyCaret = CaretRect(edit);
    const QString typed = QString("1234567890").repeated(6);
    QTest::keyClicks(combo, typed);
    const QString kept = edit->text();
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_LT(kept.size(), typed.size());
    EXPECT_TRUE(typed.startsWith(kept)) << kept.toStdString();
    ExpectWhollyVisible(emptyCaret);
    // One notification per accepted keystroke, none for the refused ones.
    EXPECT_EQ(Notifications(), kept.size());

    // Exactly full: after one Backspace the same character fits again, and only it.
    QTest::keyClick(combo, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), kept.chopped(1));
    QTest::keyClicks(combo, kept.right(1) + "9");
    EXPECT_EQ(edit->text(), kept);
    // Backspace and the retyped character make the two changes; the "9" after them is refused and
    // adds none. If 7 characters fit, the total goes from 7 to 9.
    EXPECT_EQ(Notifications(), kept.size() + 2);

    // A paste keeps its leading part that fits, with one notification.
    QApplication::clipboard()->setText(QString("abcdefghij").repeated(6));
    edit->selectAll();
    QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier);
    const QString pasted = edit->text();
    EXPECT_FALSE(pasted.isEmpty());
    EXPECT_TRUE(QString("abcdefghij").repeated(6).startsWith(pasted)) << pasted.toStdString();
    ExpectWhollyVisible(emptyCaret);
    // Replacing the selection with the paste counts as one change, not as a deletion followed by
    // an insertion.
    EXPECT_EQ(Notifications(), kept.size() + 3);
}

TEST_P(FieldWidthTest, ProgramTextIsKeptWholeAndCanOnlyBeShortened)
{
    const QString wide = QString("9").repeated(60);
    dialog->SetDlgItemText(GetParam(), CString(wide.toLatin1().constData()));
    QLineEdit* edit = combo->lineEdit();
    // The width limit applies to the user's input only: text set by the program is stored whole
    // even though the field cannot show it.
    EXPECT_EQ(edit->text(), wide);
    edit->end(false);
    QTest::keyClick(combo, Qt::Key_1);
    EXPECT_EQ(edit->text(), wide);
    QTest::keyClick(combo, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), wide.chopped(1));
    // The one notification is the Backspace's. Setting the text from the program sends none, and
    // neither does the refused key.
    EXPECT_EQ(Notifications(), 1);
}

INSTANTIATE_TEST_SUITE_P(EditableCombos, FieldWidthTest,
                         ::testing::Values(IDC_COMBO_PORT, IDC_COMBO_BAUD, IDC_COMBO_DATA_BITS),
                         [](const auto& info) {
                             // Gives the tests readable names instead of numeric ids. Any other id
                             // falls through to "DataBits", so a further combo box needs its own
                             // branch, as gtest requires the names to be unique.
                             return info.param == IDC_COMBO_PORT   ? "Port"
                                    : info.param == IDC_COMBO_BAUD ? "BaudRate"
                                                                   : "DataBits";
                         });

} // namespace
} // namespace tarvelo_test
