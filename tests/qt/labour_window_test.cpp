// The labour editor on the real widgets (its keys are checked headless in
// tests/labour): what only the widgets show (the grid's view of its model,
// the in-cell editor, flag boxes, the totals strip, focus frames, a resized
// window), real keys through the key map, the clipboard and the close box.

#include "../labour/labour_fixture.hpp"
#include "qt_fixture.hpp"

using namespace belvane;
using namespace belvane::qt;
namespace col = belvane::labour::col;
using labour::frmLabour;

// The editor opens through CForms (Open); the user plays once its window is active.
using LabourWindowTest = qt::testing::OnQt<test::LabourFixture>;

TEST_F(LabourWindowTest, TheWidgetsShowTheEditorTheFlagBoxesTheTotalsAndALargerWindow) {
  AddRecord(1, "120", "L/H FRONT GUARD", "R&R", 1.0);
  Stored();
  Qt().RememberWindowPlaces(dir.File("windows.ini"));
  QSize closedAt;
  OnNextWindow<frmLabour>([&](frmLabour& form) {
    ExpectEveryControlNamed(form);
    // The NRMA list shows, its option on.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Qt().Widget(form.optSchedule(0)))->isChecked());
    EXPECT_TRUE(Qt().Widget(form.FGLabourItems(0))->isVisible());
    EXPECT_FALSE(Qt().Widget(form.FGLabourItems(1))->isVisible());
    auto* strip = Qt().Window(form)->findChild<QLabel*>("RunningTotals");
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->text().startsWith("R&R 1.00 h  55.00")) << strip->text().toStdString();
    // The strip lies under the design area, which keeps its size.
    EXPECT_EQ(strip->y(), Qt().Window(form)->height() - strip->height());

    // A double click on a catalogue item's R&R hours adds the line and
    // opens the editor over its R&R hours, exactly on the cell.
    DoubleClickCell(form.FGLabourItems(0), 1, 2);
    auto& sel = form.FGSelectedLabour;
    ASSERT_EQ(sel.Rows(), 3);
    auto* editor = qobject_cast<QLineEdit*>(Qt().Widget(form.T1));
    ASSERT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(InWindow(editor), CellInWindow(sel, 2, col::kRRHours));
    EXPECT_EQ(editor->selectedText(), "1.50");
    ExpectEveryControlNamed(form);
    EXPECT_EQ(editor->accessibleName().toStdString(), "R&R, " + sel.TextMatrix(2, 1)); // its cell
    Type("2.5");
    QApplication::processEvents();
    EXPECT_TRUE(strip->text().startsWith("R&R 3.50 h  192.50")) << strip->text().toStdString();
    Key(Qt::Key_Return); // formatted, on to the report-only flag
    EXPECT_EQ(Shown(sel, 2, col::kRRHours), "2.50");
    EXPECT_FALSE(editor->isVisible()); // hiding it moved the cell once, by the Enter only
    EXPECT_EQ(sel.Col(), col::kRRReport);

    // The space bar ticks the flag: the cell shows a ticked box.
    QAbstractItemModel* cells = GridOf(sel)->Table()->model();
    EXPECT_EQ(cells->index(1, col::kRRReport).data(Qt::CheckStateRole), Qt::Unchecked);
    Key(Qt::Key_Space);
    EXPECT_EQ(cells->index(1, col::kRRReport).data(Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(GridOf(sel)->Widget()->toolTip(), "RR Report Only: Yes");

    // The editor keeps caret and text in step with the model both ways;
    // pasted text is typed, so the filter takes out what hours may not hold.
    DoubleClickCell(sel, 1, col::kRRHours);
    EXPECT_EQ(editor->accessibleName().toStdString(), "R&R, " + sel.TextMatrix(1, 1)); // moved
    QGuiApplication::clipboard()->setText("12a.7\nsecond line");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.T1.Text(), "12.7");
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_X, Qt::ControlModifier); // cut: copied, and the text goes
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12.7");
    EXPECT_EQ(editor->text(), "");
    Key(Qt::Key_Escape); // the text on entry, the editor closed
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(sel.TextMatrix(1, col::kRRHours), "1.00");
    Key(Qt::Key_Right); // the grid's own arrow: on to the next cell
    EXPECT_EQ(sel.Col(), col::kRRReport);

    // The search box shows its focus colour; a click in it places the caret
    // where the line edit puts it.
    auto* search = qobject_cast<QLineEdit*>(Qt().Widget(form.txtSearch));
    Click(form.txtSearch);
    EXPECT_EQ(search->palette().color(QPalette::Base), QColor(Qt::yellow));
    Type("bonnet");
    QTest::mouseClick(search, Qt::LeftButton, {}, QPoint(3, search->height() / 2));
    EXPECT_EQ(form.txtSearch.SelStart(), 0);
    Type("left ");
    EXPECT_EQ(form.txtSearch.Text(), "left bonnet");
    EXPECT_EQ(search->text(), "left bonnet");
    // The check box by a click and by the space bar.
    auto* check = qobject_cast<QCheckBox*>(Qt().Widget(form.AutoReturn));
    const bool was = check->isChecked();
    Click(form.AutoReturn);
    EXPECT_EQ(form.AutoReturn.Value(), was ? forms::kUnchecked : forms::kChecked);
    Key(Qt::Key_Space);
    EXPECT_EQ(check->isChecked(), was);
    EXPECT_EQ(form.AutoReturn.Value(), was ? forms::kChecked : forms::kUnchecked);
    // A click on another schedule's option turns it on and the first off,
    // and shows that schedule's list.
    Click(form.optSchedule(1));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Qt().Widget(form.optSchedule(1)))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(Qt().Widget(form.optSchedule(0)))->isChecked());
    EXPECT_TRUE(Qt().Widget(form.FGLabourItems(1))->isVisible());

    // A larger window: the description columns take the extra width, the
    // other columns keep theirs, the buttons keep to the corner; never
    // smaller than the design. F1 shows the keys.
    QWidget* window = Qt().Window(form);
    const QSize design = window->size();
    const int description = GridOf(sel)->CellRect(1, col::kDescription).width();
    const int hours = GridOf(sel)->CellRect(1, col::kRRHours).width();
    const QPoint close = Qt().Widget(form.cmdClose)->pos();
    window->resize(design + QSize(300, 120));
    QApplication::processEvents();
    EXPECT_EQ(GridOf(sel)->CellRect(1, col::kDescription).width(), description + 300);
    EXPECT_EQ(GridOf(sel)->CellRect(1, col::kRRHours).width(), hours);
    EXPECT_EQ(Qt().Widget(form.cmdClose)->pos(), close + QPoint(300, 120));
    EXPECT_EQ(strip->geometry().bottom(), window->height() - 1);
    EXPECT_EQ(strip->width(), window->width());
    window->resize(design - QSize(200, 200));
    QApplication::processEvents();
    EXPECT_EQ(window->size(), design);
    EXPECT_EQ(GridOf(sel)->CellRect(1, col::kDescription).width(), description);
    window->showMaximized();
    QTest::qWait(50);
    EXPECT_GT(GridOf(sel)->CellRect(1, col::kDescription).width(), description);
    Picture(*window, "labour-maximised.png");
    Qt().QueueMessageBox([&](QMessageBox& box) { // F1: the keys
      EXPECT_EQ(box.windowTitle(), "Labour editor keys");
      Picture(box, "labour-help.png");
      QTest::keyClick(&box, Qt::Key_Return);
    });
    Key(Qt::Key_F1);
    window->showNormal();
    window->activateWindow(); // the offscreen platform leaves none active
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->resize(design + QSize(100, 50));
    QApplication::processEvents();
    closedAt = window->size();
    Key(Qt::Key_C, Qt::AltModifier);
  });
  Open(eEdit);
  EXPECT_FALSE(host::gbLabourFormLoaded);
  EXPECT_EQ(Records().size(), 2u);
  // The window opens again as large as it was closed.
  OnNextWindow<frmLabour>([&](frmLabour& form) {
    EXPECT_EQ(Qt().Window(form)->size(), closedAt);
    EXPECT_EQ(form.ScaleWidth(), 10710 + Qt().GetScale().Twips(100));
    Key(Qt::Key_C, Qt::AltModifier);
  });
  Open(eView);
}

// Tab stays in the grid (no button takes the keys after it); a refused
// value's message box gives the keyboard back to the editor, still open.
// The access keys and the undo keys as the key map hands them over: a
// line deleted, the deletion taken back and done again. The window's close
// box asks before it discards the edits.
TEST_F(LabourWindowTest, TabRefusedValuesAccessKeysUndoKeysAndTheCloseBoxReachTheEditor) {
  AddRecord(1, "120", "L/H FRONT GUARD", "R&R", 1.0);
  AddRecord(2, "120", "L/H FRONT GUARD", "RA", 2.0);
  AddRecord(3, "140", "Roof panel", "R&R", 3.0);
  Stored();
  QString refused;
  OnNextWindow<frmLabour>([&](frmLabour& form) {
    auto& g = form.FGSelectedLabour;
    ClickCell(g, 1, col::kRAHours);
    Type("3");
    Key(Qt::Key_Tab); // keeps 3.00 and moves on to its flag
    Type(" ");        // ticks it; the Delete button never gets the key
    EXPECT_EQ(Shown(g, 1, col::kRAHours), "3.00");
    EXPECT_EQ(g.TextMatrix(1, col::kRAReport), labour::kTicked);
    EXPECT_EQ(g.Rows(), 3);
    ClickCell(g, 1, col::kRRHours);
    Type("123456");
    Qt().QueueMessageBox([&refused](QMessageBox& box) {
      refused = box.text();
      QTest::keyClick(&box, Qt::Key_Return);
    });
    ClickCell(g, 1, col::kDescription);
    // The offscreen platform gives the window back the keyboard only when asked.
    Qt().Window(form)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Qt().Window(form)));
    EXPECT_TRUE(refused.contains("from -9,999.99 to 9,999.99")) << refused.toStdString();
    EXPECT_EQ(g.Col(), col::kRRHours);
    auto* editor = qobject_cast<QLineEdit*>(Qt().Widget(form.T1));
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "123456");
    Key(Qt::Key_Escape);
    Key(Qt::Key_Return);
    Key(Qt::Key_Down);
    ASSERT_EQ(g.TextMatrix(g.Row(), col::kItemNo), "140");
    Key(Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(g.Rows(), 2);
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(g.Rows(), 3);
    EXPECT_EQ(g.TextMatrix(2, col::kItemNo), "140");
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(g.Rows(), 2);
    // Cancel keeps the window and the edits, a figure still being typed
    // among them; Yes, the default button, writes back as Close does.
    ClickCell(g, 1, col::kRRHours);
    Type("4");
    QString asked;
    Qt().QueueMessageBox([&asked](QMessageBox& box) {
      asked = box.text();
      box.button(QMessageBox::Cancel)->click();
    });
    Qt().Window(form)->close();
    EXPECT_EQ(asked, "Save the changes to this quote's labour lines?");
    ASSERT_TRUE(Qt().Window(form)->isVisible());
    EXPECT_EQ(g.Rows(), 2);
    Qt().QueueMessageBox([](QMessageBox& box) {
      EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Yes));
      QTest::keyClick(&box, Qt::Key_Return);
    });
    Qt().Window(form)->close();
  });
  Open(eEdit);
  EXPECT_FALSE(host::gbLabourFormLoaded);
  EXPECT_EQ(Records(), (std::vector<std::string>{"120 R&R 4", "120 RA 3"}));
}

// The grid's view over the selected lines (30, more than it shows): the
// scroll position follows the model and the user's keys, bar and wheel;
// twips to pixels, the model's texts, alignment, fonts and colours, flag
// cells drawn as the style's check boxes, and Qt's item-model rules
// through every kind of row change; focus frames.
TEST_F(LabourWindowTest, TheGridViewScrollsAndDrawsAsItsModelHasItAndFocusShows) {
  for (int i = 1; i <= 30; ++i)
    AddRecord(i, std::to_string(100 + i), "Panel " + std::to_string(i), "R&R", i % 4 + 0.5, i % 2);
  Stored();
  OnNextWindow<frmLabour>([&](frmLabour& form) {
    auto& grid = form.FGSelectedLabour;
    GridView* view = GridOf(grid);
    QTableView* table = view->Table();
    QScrollBar* bar = view->VerticalBar();
    const Scale& scale = Qt().GetScale();
    const auto top = [&](int row) { return view->CellRect(row, 1).top(); };
    const int firstTop = view->CellRect(0, 1).bottom() + 1;
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), grid.MaxTopRow() - 1);
    int scrolls = 0;
    const auto scrolled = grid.OnScroll;
    grid.OnScroll = [&] { ++scrolls, scrolled(); };

    // The user's arrows: the current cell stays in view, the model scrolls
    // as little as needed and the view goes with it.
    grid.SetFocus();
    grid.SetCurrentCell(1, col::kDescription);
    for (int i = 0; i < 20; ++i)
      Key(Qt::Key_Down);
    ASSERT_EQ(grid.Row(), 21);
    EXPECT_EQ(bar->value(), grid.TopRow() - 1);
    EXPECT_EQ(top(21), firstTop + (21 - grid.TopRow()) * scale.RowPixels());
    grid.TopRow(15); // by code
    EXPECT_EQ(bar->value(), 14);
    EXPECT_EQ(top(15), firstTop);
    scrolls = 0;
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(scrolls, 1);
    QWidget* area = table->viewport();
    const QPoint at = area->rect().center();
    QWheelEvent down(at, area->mapToGlobal(at), {}, {0, -QWheelEvent::DefaultDeltasPerStep},
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &down);
    EXPECT_EQ(grid.TopRow(), 1 + QApplication::wheelScrollLines());
    EXPECT_EQ(bar->value(), grid.TopRow() - 1);
    // At the furthest scroll the last row shows whole, at the bottom.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(grid.TopRow(), grid.MaxTopRow());
    EXPECT_EQ(top(30), firstTop + (30 - grid.TopRow()) * scale.RowPixels());
    EXPECT_LE(view->CellRect(30, 1).bottom(), area->height() + firstTop);
    ClickCell(grid, 28, col::kDescription); // lands on the cell drawn there
    EXPECT_EQ(grid.Row(), 28);
    EXPECT_EQ(grid.Col(), col::kDescription);
    // Input the form refuses leaves model and view alone.
    form.Enabled(false);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(grid.TopRow(), grid.MaxTopRow());
    EXPECT_EQ(bar->value(), grid.MaxTopRow() - 1);
    form.Enabled(true);
    grid.OnScroll = scrolled;
    grid.TopRow(1);

    EXPECT_EQ(view->Widget()->geometry(),
              scale.Rect(0, 0, grid.Left(), grid.Top(), grid.Width(), grid.Height()));
    for (int c = 0, x = grid.Left(); c < grid.Cols(); x += grid.ColWidth(c++))
      EXPECT_EQ(table->horizontalHeader()->sectionSize(c), scale.Span(x, grid.ColWidth(c))) << c;
    EXPECT_EQ(table->horizontalHeader()->height(), scale.RowPixels());
    EXPECT_EQ(table->rowHeight(7), scale.RowPixels());
    QAbstractItemModel* cells = table->model();
    EXPECT_EQ(cells->index(0, col::kRRHours).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    grid.SetCurrentCell(2, col::kDescription);
    grid.CellFontItalic(true);
    grid.CellBackColor(grid::kGrey);
    EXPECT_TRUE(cells->index(1, col::kDescription).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(cells->index(1, col::kDescription).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(0x80, 0x80, 0x80));

    // A flag cell shows the style's check box, ticked or empty, not the letter.
    const QImage shown = area->grab().toImage();
    for (int row : {5, 6}) {
      const QRect cell = table->visualRect(cells->index(row - 1, col::kRRReport));
      QImage expected(cell.size(), QImage::Format_ARGB32_Premultiplied);
      expected.fill(Qt::white);
      QPainter painter(&expected);
      QStyleOptionButton box;
      box.initFrom(area);
      box.palette.setColor(QPalette::Base, Qt::white);
      const int side =
          std::min({table->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, area),
                    cell.height() - 2});
      box.rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(side, side),
                                     QRect(QPoint(0, 0), cell.size()).adjusted(2, 0, -2, 0));
      box.state = QStyle::State_Enabled | (row % 2 ? QStyle::State_On : QStyle::State_Off);
      table->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, area);
      painter.end();
      EXPECT_EQ(shown.copy(cell).convertToFormat(QImage::Format_ARGB32_Premultiplied), expected)
          << "row " << row;
    }

    // A model change shows at once; Qt's model tester checks each insert
    // and remove against the rows before and after it.
    static int broken = 0;
    broken = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
          if (type != QtDebugMsg) ++broken, ADD_FAILURE() << m.toStdString();
        });
    {
      QAbstractItemModelTester tester(cells,
                                      QAbstractItemModelTester::FailureReportingMode::Warning);
      grid.TextMatrix(5, col::kDescription, "Boot lid");
      EXPECT_EQ(cells->index(4, col::kDescription).data().toString(), "Boot lid");
      grid.AddItem("999\tSpoiler", 2);
      EXPECT_EQ(cells->index(1, col::kDescription).data().toString(), "Spoiler");
      grid.RemoveItem(2);
      EXPECT_EQ(cells->index(1, col::kDescription).data().toString(), "Panel 2");
      grid.AddItem("998\tWing mirror");
      grid.Rows(grid.Rows() + 3);
      grid.Rows(grid.Rows() - 5);
      EXPECT_EQ(cells->rowCount(), grid.Rows() - 1);
      // Rows added while the redraw is off reach the table once, with it.
      const int before = cells->rowCount();
      grid.Redraw(false);
      grid.AddItem("997\tTow bar");
      grid.AddItem("996\tMud flap", 1);
      EXPECT_EQ(cells->rowCount(), before);
      grid.Redraw(true);
      EXPECT_EQ(cells->rowCount(), before + 2);
      EXPECT_EQ(cells->index(0, col::kDescription).data().toString(), "Mud flap");
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(broken, 0);

    // The control with the keyboard shows it: the style's focus frame on a
    // button, the check box, an option button and round a grid's cells. A
    // catalogue list marks its whole current row, as a list does.
    for (const forms::Control* control : std::initializer_list<const forms::Control*>{
             &form.cmdDelete, &form.AutoReturn, &form.optSchedule(1), &form.FGLabourItems(0)}) {
      QWidget* widget = Qt().Widget(*control);
      const QImage before = widget->grab().toImage();
      const_cast<forms::Control*>(control)->SetFocus();
      QApplication::processEvents();
      EXPECT_TRUE(widget->hasFocus()) << control->Name();
      EXPECT_NE(widget->grab().toImage(), before) << control->Name() << " looks the same focused";
    }
    auto& list = form.FGLabourItems(0);
    list.SetCurrentCell(2, 2);
    QApplication::processEvents();
    QTableView* items = GridOf(list)->Table();
    const QImage listed = items->viewport()->grab().toImage();
    auto pixel = [&](int row, int column) {
      const QRect cell = items->visualRect(items->model()->index(row - 1, column));
      return listed.pixelColor(cell.left() + 1, cell.center().y());
    };
    const QColor selected = items->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(pixel(2, 0), selected); // the item number and description
    EXPECT_EQ(pixel(2, 1), selected);
    EXPECT_EQ(pixel(3, 1), QColor(Qt::white));
    form.cmdClose.SetFocus();
    Key(Qt::Key_Return);
  });
  Open(eEdit);
}
