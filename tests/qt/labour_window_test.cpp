// The labour editor on the real widgets, opened through CForms with the Qt
// runtime: what only the widgets show (the in-cell editor over its cell,
// flag cells drawn as boxes, the totals strip, focus frames, the layout of
// a resized window), real keys through the key map, and the close box.
// What the editor does with the keys is checked headless in tests/labour.

#include "../labour/labour_fixture.hpp"
#include "qt_fixture.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace belvane;
using namespace belvane::qt;
namespace col = belvane::labour::col;
using labour::frmLabour;

namespace {

class LabourWindowTest : public qt::testing::OnQt<test::LabourFixture> {
protected:
  // Opens the editor through CForms; `estimator` plays the user once its
  // window is active.
  void OpenWindow(EQuoteEditMode mode, const std::function<void(frmLabour&)>& estimator) {
    OnNextWindow<frmLabour>(estimator);
    forms.ShowLabourForm(quote, schedType, quoteNo, subQuoteNo, make, modelId, bodyId, schedId,
                         mtaId, thirdId, rrRate, raRate, ptRate, defaultSched, insurerChanged,
                         mode);
  }
  QLineEdit* Editor(const frmLabour& form) {
    return qobject_cast<QLineEdit*>(Qt().Widget(form.T1));
  }
  QLabel* Strip(const frmLabour& form) {
    return Qt().Window(form)->findChild<QLabel*>("RunningTotals");
  }
};

} // namespace

TEST_F(LabourWindowTest, TheWidgetsShowTheEditorOverItsCellTheFlagBoxesAndTheTotals) {
  AddRecord(1, "120", "L/H FRONT GUARD", "R&R", 1.0);
  Stored();
  OpenWindow(eEdit, [&](frmLabour& form) {
    // The NRMA list shows, its option on.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Qt().Widget(form.optSchedule(0)))->isChecked());
    EXPECT_TRUE(Qt().Widget(form.FGLabourItems(0))->isVisible());
    EXPECT_FALSE(Qt().Widget(form.FGLabourItems(1))->isVisible());
    EXPECT_EQ(Shown(form.FGLabourItems(0), 2, 2), "2.25"); // deciphered for display
    QLabel* strip = Strip(form);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->text().startsWith("R&R 1.00 h  55.00")) << strip->text().toStdString();
    // The strip lies under the design area, which keeps its size.
    EXPECT_EQ(strip->y(), Qt().Window(form)->height() - strip->height());

    // A double click on a catalogue item's R&R hours adds the line and
    // opens the editor over its R&R hours, exactly on the cell.
    DoubleClickCell(form.FGLabourItems(0), 1, 2);
    auto& sel = form.FGSelectedLabour;
    ASSERT_EQ(sel.Rows(), 3);
    QLineEdit* editor = Editor(form);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(InWindow(editor), CellInWindow(sel, 2, col::kRRHours));
    EXPECT_EQ(editor->selectedText(), "1.50");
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

    // The search box shows its focus colour.
    Click(form.txtSearch);
    EXPECT_EQ(Qt().Widget(form.txtSearch)->palette().color(QPalette::Base), QColor(Qt::yellow));
    // A click on another schedule's option turns it on and the first off,
    // and shows that schedule's list.
    Click(form.optSchedule(1));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Qt().Widget(form.optSchedule(1)))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(Qt().Widget(form.optSchedule(0)))->isChecked());
    EXPECT_TRUE(Qt().Widget(form.FGLabourItems(1))->isVisible());
    Click(form.cmdClose);
  });
  EXPECT_FALSE(host::gbLabourFormLoaded);
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(LabourWindowTest, TheWindowsCloseButtonAsksBeforeItDiscardsEdits) {
  AddRecord(1, "120", "L/H FRONT GUARD", "R&R", 1.0);
  Stored();
  QString asked;
  OpenWindow(eEdit, [&](frmLabour& form) {
    ClickCell(form.FGSelectedLabour, 1, col::kRRHours);
    Type("4");
    Key(Qt::Key_Return);
    // Cancel keeps the window and the edit.
    Qt().QueueMessageBox([&asked](QMessageBox& box) {
      asked = box.text();
      box.button(QMessageBox::Cancel)->click();
    });
    Qt().Window(form)->close();
    EXPECT_EQ(asked, "Save the changes to this quote's labour lines?");
    ASSERT_TRUE(Qt().Window(form)->isVisible());
    EXPECT_EQ(Shown(form.FGSelectedLabour, 1, col::kRRHours), "4.00");
    // Yes is the default button: Enter writes back as Close does.
    Qt().QueueMessageBox([](QMessageBox& box) {
      EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Yes));
      QTest::keyClick(&box, Qt::Key_Return);
    });
    Qt().Window(form)->close();
  });
  EXPECT_FALSE(host::gbLabourFormLoaded);
  EXPECT_EQ(Records(), (std::vector<std::string>{"120 R&R 4"}));
}

// Tab stays in the grid (no button takes the keys after it); a refused
// value's message box gives the keyboard back to the editor, still open.
TEST_F(LabourWindowTest, TabMovesOnInTheGridAndARefusedValueKeepsTheEditorOpen) {
  AddRecord(1, "120", "L/H FRONT GUARD", "R&R", 1.0);
  AddRecord(2, "120", "L/H FRONT GUARD", "RA", 2.0);
  Stored();
  QString refused;
  OpenWindow(eEdit, [&](frmLabour& form) {
    auto& g = form.FGSelectedLabour;
    ClickCell(g, 1, col::kRAHours);
    Type("3");
    Key(Qt::Key_Tab); // keeps 3.00 and moves on to its flag
    Type(" ");        // ticks it; the Delete button never gets the key
    EXPECT_EQ(Shown(g, 1, col::kRAHours), "3.00");
    EXPECT_EQ(g.TextMatrix(1, col::kRAReport), labour::kTicked);
    EXPECT_EQ(g.Rows(), 2);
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
    ASSERT_TRUE(Editor(form)->isVisible());
    EXPECT_EQ(Editor(form)->text(), "123456");
    Key(Qt::Key_Escape);
    Click(form.cmdClose);
  });
  EXPECT_EQ(Records(), (std::vector<std::string>{"120 R&R 1", "120 RA 3"}));
}

// The access keys and the undo keys as the key map hands them over: a
// line deleted, the deletion taken back and done again.
TEST_F(LabourWindowTest, AccessKeysAndUndoKeysReachTheEditor) {
  AddRecord(1, "120", "L/H FRONT GUARD", "R&R", 1.0);
  AddRecord(2, "140", "Roof panel", "R&R", 3.0);
  Stored();
  OpenWindow(eEdit, [&](frmLabour& form) {
    auto& sel = form.FGSelectedLabour;
    Key(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(Qt().Widget(form.txtSearch)->hasFocus());
    Key(Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(GridOf(sel)->Table()->hasFocus());
    Key(Qt::Key_Down);
    ASSERT_EQ(sel.TextMatrix(sel.Row(), col::kItemNo), "140");
    Key(Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(sel.Rows(), 2);
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(sel.Rows(), 3);
    EXPECT_EQ(sel.TextMatrix(2, col::kItemNo), "140");
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(sel.Rows(), 2);
    Key(Qt::Key_C, Qt::AltModifier);
  });
  EXPECT_FALSE(host::gbLabourFormLoaded);
  for (const std::string& r : Records())
    EXPECT_EQ(r.rfind("140 ", 0), std::string::npos) << r;
}

// A larger window: the description columns take the extra width, the other
// columns keep theirs, the buttons keep to the corner; F1 shows the keys;
// the window opens again as large as it was closed.
TEST_F(LabourWindowTest, TheWindowGrowsIntoTheDescriptionsAndRemembersItsSize) {
  AddRecord(1, "120", "L/H FRONT GUARD", "R&R", 1.0);
  Stored();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Qt().RememberWindowPlaces(folder.filePath("windows.ini").toStdString());
  QSize closedAt;
  OpenWindow(eEdit, [&](frmLabour& form) {
    QWidget* window = Qt().Window(form);
    auto& sel = form.FGSelectedLabour;
    const QSize design = window->size();
    const int description = GridOf(sel)->CellRect(1, col::kDescription).width();
    const int hours = GridOf(sel)->CellRect(1, col::kRRHours).width();
    const QPoint close = Qt().Widget(form.cmdClose)->pos();

    window->resize(design + QSize(300, 120));
    QApplication::processEvents();
    EXPECT_EQ(GridOf(sel)->CellRect(1, col::kDescription).width(), description + 300);
    EXPECT_EQ(GridOf(sel)->CellRect(1, col::kRRHours).width(), hours);
    EXPECT_EQ(Qt().Widget(form.cmdClose)->pos(), close + QPoint(300, 120));
    QLabel* strip = Strip(form);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry().bottom(), window->height() - 1);
    EXPECT_EQ(strip->width(), window->width());

    // Never smaller than the design.
    window->resize(design - QSize(200, 200));
    QApplication::processEvents();
    EXPECT_EQ(window->size(), design);
    EXPECT_EQ(GridOf(sel)->CellRect(1, col::kDescription).width(), description);

    window->showMaximized();
    QTest::qWait(50);
    EXPECT_GT(GridOf(sel)->CellRect(1, col::kDescription).width(), description);
    Picture(*window, "labour-maximised.png");

    QString help;
    Qt().QueueMessageBox([&](QMessageBox& box) {
      help = box.windowTitle() + "\n" + box.text();
      Picture(box, "labour-help.png");
      QTest::keyClick(&box, Qt::Key_Return);
    });
    Key(Qt::Key_F1);
    EXPECT_TRUE(help.startsWith("Labour editor keys\n")) << help.toStdString();

    window->showNormal();
    window->activateWindow(); // the offscreen platform leaves none active
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->resize(design + QSize(100, 50));
    QApplication::processEvents();
    closedAt = window->size();
    Key(Qt::Key_C, Qt::AltModifier);
  });
  // Closed maximised, it opens maximised and laid out for its size, and
  // goes back to the size it had before it was maximised, laid out again.
  QPoint closeFromCorner;
  OpenWindow(eView, [&](frmLabour& form) {
    QWidget* window = Qt().Window(form);
    EXPECT_EQ(window->size(), closedAt);
    EXPECT_EQ(form.ScaleWidth(), 10710 + Qt().GetScale().Twips(100));
    QWidget* close = Qt().Widget(form.cmdClose);
    closeFromCorner = QPoint(window->width(), window->height()) - close->pos();
    window->showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 3000));
    Key(Qt::Key_C, Qt::AltModifier);
  });
  auto laidOut = [&](frmLabour& form) {
    QWidget* window = Qt().Window(form);
    QWidget* close = Qt().Widget(form.cmdClose);
    return QPoint(window->width(), window->height()) - close->pos() == closeFromCorner &&
           Qt().GetScale().Pixels(form.ScaleWidth()) == window->width();
  };
  OpenWindow(eView, [&](frmLabour& form) {
    QWidget* window = Qt().Window(form);
    // A window manager maximises a moment after the window shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMaximized() && laidOut(form); }, 3000));
    EXPECT_NE(window->size(), closedAt);
    window->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == closedAt && laidOut(form); }, 3000));
    Key(Qt::Key_C, Qt::AltModifier);
  });
}

// The control with the keyboard shows it: the style's focus frame on a
// button, the check box, an option button and round a grid's cells. A
// catalogue list marks its whole current row, as a list does.
TEST_F(LabourWindowTest, TheFocusedControlShowsTheFocusFrameAndAListItsCurrentRow) {
  OpenWindow(eEdit, [&](frmLabour& form) {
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
    QTableView* table = GridOf(list)->Table();
    const QImage shown = table->viewport()->grab().toImage();
    auto pixel = [&](int row, int column) {
      const QRect cell = table->visualRect(table->model()->index(row - 1, column));
      return shown.pixelColor(cell.left() + 1, cell.center().y());
    };
    const QColor selected = table->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(pixel(2, 0), selected); // the item number and description
    EXPECT_EQ(pixel(2, 1), selected);
    EXPECT_EQ(pixel(3, 1), QColor(Qt::white));
    form.cmdClose.SetFocus();
    Key(Qt::Key_Return);
  });
}
