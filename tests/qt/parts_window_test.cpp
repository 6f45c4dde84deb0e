// The parts editor on the real widgets (its keys are checked headless in
// tests/parts): picture buttons, the in-cell editor, wide figures, the list
// of part types below or above its cell, view mode's disabled widgets. With
// BELVANE_SCREENSHOTS set, pictures of the editor go to that folder.

#include "../parts/parts_fixture.hpp"
#include "qt/list_view.hpp"
#include "qt_fixture.hpp"

using namespace belvane;
using namespace belvane::qt;
using parts::frmParts;
namespace cat = parts::col::cat;
namespace sel = parts::col::sel;

namespace {

class PartsWindowTest : public qt::testing::OnQt<test::PartsFixture> {
protected:
  QLineEdit* Editor(const frmParts& form) { return qobject_cast<QLineEdit*>(Qt().Widget(form.T1)); }
  QTableView* List(const frmParts& form) {
    return dynamic_cast<ListViewView*>(Qt().View(form.LV1))->Table();
  }
};

TEST_F(PartsWindowTest, TheEditorAndThePartTypeListLieOverTheCellAndTakeClicks) {
  AddPart({1, "P100", "FRONT BUMPER BAR", "O", "", 1, 100.0, 130.0, "FB-1001"});
  AddPart({2, "P140", "HEADLAMP", "O", "U", 2, 300.0, 360.0, "HL-9"});
  Stored();
  OnNextWindow<frmParts>([&](frmParts& form) {
    ExpectEveryControlNamed(form);
    auto& g = form.FGSelectedParts;
    for (const forms::CommandButton* b : {&form.cmdSearch(0), &form.cmdSearch(1), &form.CB1})
      EXPECT_FALSE(qobject_cast<QPushButton*>(Qt().Widget(*b))->icon().isNull()) << b->Name();
    Picture(*Qt().Window(form), "parts-edit.png");

    // A double click adds a catalogue part and opens the editor on its unit
    // price, exactly over the cell.
    int rear = 1;
    while (form.FGParts.TextMatrix(rear, cat::kItemNo) != "P120")
      ++rear;
    DoubleClickCell(form.FGParts, rear, cat::kDescription);
    ASSERT_EQ(g.Rows(), 4);
    QLineEdit* editor = Editor(form);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(g.Col(), sel::kUnitPrice);
    EXPECT_EQ(InWindow(editor), CellInWindow(g, 3, sel::kUnitPrice));
    Type("100");
    Key(Qt::Key_Return); // formatted and priced with the new-part markup
    EXPECT_EQ(Shown(g, 3, sel::kUnitPrice), "100.00");
    EXPECT_EQ(Shown(g, 3, sel::kMarkup), "130.000");
    // A figure too wide for its cell is never clipped into another figure:
    // a fifth too wide, it takes a smaller font; twice, it is "###".
    QFont font = Qt().Widget(g)->font();
    const int room = QFontMetrics(font).horizontalAdvance("123,456.00");
    QString wide = "123,456.00", wider = "160,492.800", words = "FRONT BUMPER BAR";
    EXPECT_TRUE(FitFigure(font, wide, room * 4 / 5) && wide == "123,456.00");
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(wide), room * 4 / 5 + 1);
    EXPECT_FALSE(FitFigure(font, wider, room / 2) || wider != "###");
    EXPECT_TRUE(FitFigure(font, words, 10) && words == "FRONT BUMPER BAR"); // not a figure

    // The part-type cell shows the drop-down button at its right end; a
    // click on it drops the list below the cell, right edges meeting.
    ClickCell(g, 3, sel::kType);
    QWidget* button = Qt().Widget(form.CB1);
    ASSERT_TRUE(button->isVisible());
    const QRect typeCell = CellInWindow(g, 3, sel::kType);
    EXPECT_EQ(InWindow(button).right(), typeCell.right());
    EXPECT_EQ(InWindow(button).top(), typeCell.top());
    EXPECT_EQ(InWindow(button).height(), typeCell.height());
    Click(form.CB1);
    QWidget* list = Qt().Widget(form.LV1);
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(list->hasFocus() || list->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(InWindow(list).top(), typeCell.bottom() + 1);
    EXPECT_EQ(InWindow(list).right(), typeCell.right());
    // The editor beside the button, both over the cell; the list in front.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(InWindow(editor).right() + 1, InWindow(button).left());
    ExpectEveryControlNamed(form);
    QTableView* items = List(form);
    // A line round the list sets it off from the grid and the window; the
    // items beneath it keep the model's heights and take the clicks.
    const QImage shown = list->grab().toImage();
    const QColor edge = list->palette().color(QPalette::Shadow);
    EXPECT_EQ(shown.pixelColor(0, shown.height() - 1).rgb(), edge.rgb());
    EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() / 2).rgb(), edge.rgb());
    EXPECT_EQ(items->visualRect(items->model()->index(4, 0)).height(),
              items->verticalHeader()->defaultSectionSize());
    Picture(*Qt().Window(form), "parts-cell-editor.png");
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                      items->visualRect(items->model()->index(2, 0)).center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Shown(g, 3, sel::kType), "X");
    EXPECT_EQ(Shown(g, 3, sel::kMarkup), "120.000"); // the used markup, 20
    EXPECT_TRUE(button->isVisible());
    // From the keyboard: the list's current row follows the model's.
    Key(Qt::Key_F2);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(items->selectionModel()->currentIndex().row(), 2);
    Key(Qt::Key_Down);
    EXPECT_EQ(items->selectionModel()->currentIndex().row(), 3);
    Key(Qt::Key_Escape);
    Key(Qt::Key_Return);

    QString help;
    Qt().QueueMessageBox([&](QMessageBox& box) {
      help = box.windowTitle();
      Picture(box, "parts-help.png");
      QTest::keyClick(&box, Qt::Key_Return);
    });
    Key(Qt::Key_F1);
    EXPECT_EQ(help, "Parts editor keys");
    Click(form.cmdClose);
  });
  Open(eEdit);
  const std::vector<std::string> records = Records(); // closed: the fixture checks it unloaded
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1], "P120|REAR BUMPER COVER|o|X|2|100|120||0|<Null>|1");
}

TEST_F(PartsWindowTest, TheListGoesAboveTheCellWhereThereIsNoRoomBelowViewModeDisablesEditing) {
  for (int i = 1; i <= 8; ++i)
    AddPart({i, "P" + std::to_string(i), "PART " + std::to_string(i)});
  Stored();
  OnNextWindow<frmParts>([&](frmParts& form) {
    ExpectEveryControlNamed(form);
    auto& g = form.FGSelectedParts;
    QWidget* list = Qt().Widget(form.LV1);
    DoubleClickCell(g, 6, sel::kType);
    ASSERT_TRUE(list->isVisible());
    const QRect cell = CellInWindow(g, 6, sel::kType);
    EXPECT_EQ(InWindow(list).bottom(), cell.top() - 1);
    EXPECT_EQ(InWindow(list).right(), cell.right());
    EXPECT_LE(InWindow(list).bottom(), list->window()->height());
    QTableView* items = List(form); // every item shows whole
    EXPECT_LE(items->visualRect(items->model()->index(4, 0)).bottom(), items->viewport()->height());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    Key(Qt::Key_Escape); // the editor: the cell's text back
    Key(Qt::Key_Return);
    Click(form.cmdClose);
  });
  Open(eEdit);
  for (size_t i = 0; i < quote->StoredCount(); ++i)
    EXPECT_EQ(quote->StoredStatus(i), data::RecordStatus::Unchanged);
  // What the model disables in view mode, the widgets do (the editors take
  // no edits in view mode: tests/editor).
  OnNextWindow<frmParts>([&](frmParts& form) {
    ExpectEveryControlNamed(form);
    auto& g = form.FGSelectedParts;
    for (const forms::Control* c : std::initializer_list<const forms::Control*>{
             &form.txtSearch, &form.FGParts, &form.cmdDelete, &form.cmdSearch(0)})
      EXPECT_FALSE(Qt().Widget(*c)->isEnabled()) << c->Name();
    EXPECT_TRUE(Qt().Widget(g)->isEnabled());
    EXPECT_TRUE(Qt().Widget(form.cmdClose)->isEnabled());
    Picture(*Qt().Window(form), "parts-view.png");
    DoubleClickCell(g, 1, sel::kUnitPrice);
    EXPECT_FALSE(Editor(form)->isVisible());
    Click(form.cmdClose);
  });
  Open(eView);
}

} // namespace
