#pragma once
// What the Qt tests share: a Qt runtime installed for the test, and real
// input on the real widgets (QTest events sent where a person's would go).

#include "../data/temp_dir.hpp"
#include "diagram/registry.hpp"
#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/runtime.hpp"
#include "qt/grid_view.hpp"
#include "qt/qt_runtime.hpp"

#include <QtTest>
#include <QtWidgets>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace belvane::qt::testing {

// The settings hives in a folder of the test's own while it lives.
struct OwnHives {
  explicit OwnHives(belvane::test::TempDir& dir) {
    diagram::SetHiveFilePath(diagram::Hive::LocalMachine, dir.File("machine.json"));
    diagram::SetHiveFilePath(diagram::Hive::CurrentUser, dir.File("user.json"));
  }
  ~OwnHives() {
    diagram::SetHiveFilePath(diagram::Hive::LocalMachine, "");
    diagram::SetHiveFilePath(diagram::Hive::CurrentUser, "");
  }
};

// A headless editor fixture (labour or parts) with the Qt runtime in use:
// the editors' own windows on the real widgets, and real input on them
// (QTest events sent where a person's would go).
template <typename Headless> class OnQt : public Headless {
protected:
  void SetUp() override {
    Headless::SetUp();
    QtRuntime::Application();
    qt_.emplace();
    qt_->ShowHandlerErrors(false);
    use_.emplace(*qt_);
  }
  void TearDown() override {
    for (const auto& e : qt_->UnhandledErrors())
      if (!handlerErrorsExpected_)
        ADD_FAILURE() << "a handler failed: " << e.where << ": " << e.description;
    use_.reset();
    qt_.reset();
    Headless::TearDown();
  }
  QtRuntime& Qt() { return *qt_; }
  // `play` plays the user once the next modal form's window is active.
  template <typename Form> void OnNextWindow(const std::function<void(Form&)>& play) {
    qt_->QueueModal([this, play](forms::Form& f) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(qt_->Window(f)));
      play(static_cast<Form&>(f));
    });
  }

  void ExpectEveryControlNamed(const forms::Form& form) {
    ExpectEveryWidgetNamed(*Qt().Window(form));
  }

  // Every control of a window (a form's, the host's, its dialogs and boxes)
  // that takes input, or shows a text, has a name a screen reader reads; a
  // table's headings are read with its cells.
  static void ExpectEveryWidgetNamed(QWidget& window) {
    for (QWidget* w : window.findChildren<QWidget*>()) {
      const auto* label = qobject_cast<QLabel*>(w);
      if (w->isVisible() && !qobject_cast<QHeaderView*>(w) &&
          (label ? !label->text().isEmpty()
                 : qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                       qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                       qobject_cast<QGroupBox*>(w))) {
        EXPECT_NE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).trimmed(), "")
            << window.windowTitle().toStdString() << ": " << w->metaObject()->className();
      }
    }
  }

  GridView* GridOf(const forms::FlexGrid& grid) { return dynamic_cast<GridView*>(Qt().View(grid)); }

  // Keys go to whatever widget Qt gives the keyboard, as a person's do: the
  // focused widget, else the active window.
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) focused = QApplication::activeWindow();
    ASSERT_NE(focused, nullptr) << "no window has the keyboard";
    QTest::keyClick(focused, key, modifiers);
  }
  // Each character to the widget that has the focus when it is typed.
  static void Type(const QString& text) {
    for (const QChar c : text) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr) << "no widget has the keyboard focus";
      QTest::keyClick(focused, c.toLatin1());
    }
  }

  // A cell's centre in the grid's cell area, and clicks on it.
  QPoint CellCentre(const forms::FlexGrid& grid, int row, int col) {
    GridView* view = GridOf(grid);
    const QRect cell = view->CellRect(row, col);
    EXPECT_TRUE(cell.isValid()) << "cell " << row << "," << col << " is not in view";
    return view->Table()->viewport()->mapFrom(view->Widget(), cell.center());
  }
  void ClickCell(const forms::FlexGrid& grid, int row, int col) {
    QTest::mouseClick(GridOf(grid)->Table()->viewport(), Qt::LeftButton, {},
                      CellCentre(grid, row, col));
  }
  // A double click as the window system delivers one: press, release,
  // double-click press, release.
  void DoubleClickCell(const forms::FlexGrid& grid, int row, int col) {
    QWidget* cells = GridOf(grid)->Table()->viewport();
    const QPoint at = CellCentre(grid, row, col);
    QTest::mouseClick(cells, Qt::LeftButton, {}, at);
    QTest::mouseDClick(cells, Qt::LeftButton, {}, at);
    QTest::mouseRelease(cells, Qt::LeftButton, {}, at);
  }
  void Click(const forms::Control& control) {
    QTest::mouseClick(Qt().Widget(control), Qt::LeftButton);
  }

  // What a grid's cell shows.
  QString Shown(const forms::FlexGrid& grid, int row, int col) {
    return GridOf(grid)->Table()->model()->index(row - 1, col).data().toString();
  }
  // The pixel rectangle of a widget, or of a grid cell, in its window.
  static QRect InWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  }
  QRect CellInWindow(const forms::FlexGrid& grid, int row, int col) {
    GridView* view = GridOf(grid);
    const QRect cell = view->CellRect(row, col);
    return QRect(view->Widget()->mapTo(view->Widget()->window(), cell.topLeft()), cell.size());
  }
  // Pictures for the documentation, with BELVANE_SCREENSHOTS set to a folder.
  static void Picture(QWidget& window, const char* name) {
    const char* folder = std::getenv("BELVANE_SCREENSHOTS");
    if (!folder || !*folder) return;
    QTest::qWait(300); // the last change painted, the browser engine's too
    EXPECT_TRUE(WindowPicture(window).save(QString::fromUtf8(folder) + "/" + name));
  }

  bool handlerErrorsExpected_ = false;

private:
  std::optional<QtRuntime> qt_;
  std::optional<forms::ScopedRuntime> use_;
};

// The Qt runtime in use on its own, for forms of a test's own.
using QtFormsTest = OnQt<::testing::Test>;

} // namespace belvane::qt::testing
