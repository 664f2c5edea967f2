// The line-settings lists dropped down: each shows as many items as its template height holds
// below the closed box, and a scroll bar only when the list is longer than that.

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include "framework/windows/dialog_units.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

struct DroppedList {
    int shown = 0;  // items wholly inside the list's visible area
    bool scrollBar = false;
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

    // The capacity computed from what this machine's font gives, for a font other than the
    // shipped one: the template height in pixels, less the closed box and the list's border, in
    // items of the font's height.
    int Capacity() const
    {
        const DialogUnits units(dlg->Widget()->font());
        const int dropped = units.ToPixelsY(GetParam().templateHeight);
        const int itemHeight = Combo()->fontMetrics().height();
        return std::max(1, (dropped - Combo()->height() - 2) / itemHeight);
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
    if (ShippedFont()) {
        ASSERT_EQ(Capacity(), c.capacity);
    }
    // Lengthened to one item beyond its capacity, then to many beyond.
    CComboBox list;
    list.Attach(dlg->GetDlgItem(c.id)->GetSafeHwnd());
    int added = 0;
    while (list.GetCount() < Capacity())
        list.AddString(CString(("z" + std::to_string(++added)).c_str()));
    DroppedList seen = DropDown(Combo());
    EXPECT_EQ(seen.shown, Capacity()) << "a list as long as its capacity";
    EXPECT_FALSE(seen.scrollBar);

    list.AddString("zz");
    seen = DropDown(Combo());
    EXPECT_EQ(seen.shown, Capacity()) << "one item more than its capacity";
    EXPECT_TRUE(seen.scrollBar);

    while (list.GetCount() < 40)
        list.AddString(CString(("y" + std::to_string(++added)).c_str()));
    seen = DropDown(Combo());
    EXPECT_EQ(seen.shown, Capacity());
    EXPECT_TRUE(seen.scrollBar);
}

INSTANTIATE_TEST_SUITE_P(EveryList, DropDownListTest, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo_test
