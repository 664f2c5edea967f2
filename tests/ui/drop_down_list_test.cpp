// The line-settings lists dropped down: each shows as many items as its template height holds
// below the closed box, and a scroll bar only when the list is longer than that.

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include "framework/windows/internal/dialog_units.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

struct DroppedList {
    int shown = 0;  // items wholly inside the list's visible area
    bool scrollBar = false;
    int height = 0;    // the dropped-down list's window, border included
    int rowHeight = 0; // one item's
};

// Drops the list down as a click on its arrow does, reads what it shows, and closes it again.
DroppedList DropDown(QComboBox* combo)
{
    DroppedList seen;
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!PumpUntil([&] { return view->isVisible(); }, 5s))
        return seen;
    view->scrollToTop();
    const QRect visible = view->viewport()->rect();
    for (int row = 0; row < combo->count(); ++row) {
        const QRect item = view->visualRect(view->model()->index(row, combo->modelColumn()));
        if (!item.isEmpty() && visible.contains(item))
            ++seen.shown;
    }
    seen.scrollBar = view->verticalScrollBar()->isVisible();
    seen.height = view->window()->frameGeometry().height();
    seen.rowHeight = view->visualRect(view->model()->index(0, combo->modelColumn())).height();
    combo->hidePopup();
    PumpUntil([&] { return !view->isVisible(); }, 5s);
    return seen;
}

struct ListCase {
    const char* name;
    int id;
    int templateHeight;  // dialog units, with the list dropped down
    int items;           // as the dialog fills it
    int capacity;        // items the dropped-down height holds at the shipped font
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

// At the shipped font (base units 6 x 12: a 12-pixel item) and its 22-pixel closed box, inside a
// 2-pixel border: port 84 px, baud 111, data bits 95, stop bits 75, parity 165.
const ListCase kLists[] = {
    {"Port", IDC_COMBO_PORT, 56, 2, 5},
    {"BaudRate", IDC_COMBO_BAUD, 74, 7, 7},
    {"DataBits", IDC_COMBO_DATA_BITS, 63, 4, 5},
    {"StopBits", IDC_COMBO_STOP_BITS, 50, 3, 4},
    {"Parity", IDC_COMBO_PARITY, 110, 5, 11},
};

class DropDownListTest : public MainDialogTest, public ::testing::WithParamInterface<ListCase> {
protected:
    QComboBox* Combo() const { return qobject_cast<QComboBox*>(Control(GetParam().id)); }

    // The template's height with the list dropped down, in pixels at the dialog's font.
    int TemplatePixels() const
    {
        return DialogUnits(dlg->Widget()->font()).ToPixelsY(GetParam().templateHeight);
    }

    bool ShippedFont() const
    {
        const DialogUnits units(dlg->Widget()->font());
        return units.baseX() == 6 && units.baseY() == 12 && Combo()->height() == 22;
    }
};

TEST_P(DropDownListTest, ShowsEveryItemOfTheDialogsListWithoutAScrollBar)
{
    const ListCase& c = GetParam();
    StartDialog();
    ASSERT_EQ(Combo()->count(), c.items);
    const DroppedList seen = DropDown(Combo());
    EXPECT_EQ(seen.shown, c.items);
    EXPECT_FALSE(seen.scrollBar);
}

TEST_P(DropDownListTest, ALongerListShowsWhatTheTemplateHoldsAndScrolls)
{
    const ListCase& c = GetParam();
    StartDialog();
    // Lengthened far beyond what it can hold: the box and its list, as measured on the screen,
    // fill the template's height but for less than one more item.
    CComboBox list;
    list.Attach(dlg->GetDlgItem(c.id)->GetSafeHwnd());
    int added = 0;
    while (list.GetCount() < 40)
        list.AddString(CString(("y" + std::to_string(++added)).c_str()));
    DroppedList seen = DropDown(Combo());
    EXPECT_TRUE(seen.scrollBar);
    ASSERT_GT(seen.rowHeight, 0);
    const int dropped = Combo()->height() + seen.height;
    EXPECT_LE(dropped, TemplatePixels()) << "the dropped-down list stays within its template";
    EXPECT_GT(dropped + seen.rowHeight, TemplatePixels()) << "one more item would not fit";
    if (ShippedFont()) {
        EXPECT_EQ(seen.shown, c.capacity);
    }
    const int capacity = seen.shown;

    // Cut to its capacity, then one item more.
    while (list.GetCount() > capacity)
        list.DeleteString(static_cast<UINT>(list.GetCount() - 1));
    seen = DropDown(Combo());
    EXPECT_EQ(seen.shown, capacity) << "a list as long as its capacity";
    EXPECT_FALSE(seen.scrollBar);

    list.AddString("zz");
    seen = DropDown(Combo());
    EXPECT_EQ(seen.shown, capacity) << "one item more than its capacity";
    EXPECT_TRUE(seen.scrollBar);
}

INSTANTIATE_TEST_SUITE_P(EveryList, DropDownListTest, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo_test
