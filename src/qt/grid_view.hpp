#pragma once
// The grid's view: a model/view table over the grid model (never a widget
// per cell). The widget is a frame holding a QTableView, whose header row
// is the grid's row 0, and the grid's own scroll bars:
//
// - Geometry: column widths, row heights and the header row's height come
//   from the model in twips at the window's scale; the table fills the room
//   the model leaves beside its scroll bars, so both agree on which cells
//   are in view. The vertical header stays hidden and fixed.
// - Scrolling: the model's TopRow and LeftCol set the table's offsets and
//   the scroll bars; the user's scroll bars and wheel go into Input::Scroll
//   and come back as the model's scroll position.
// - Painting: each cell in its back colour, fore colour, font, bold and
//   italic and alignment; a cell in the "Wingdings 2" font holding "R" or
//   "£" shows a ticked or an empty box drawn by the platform style's check
//   box (desktops here have no such font); the current cell of a focused
//   grid has a focus rectangle. Tool tips show the grid's ToolTipText. A
//   figure wider than its cell is never clipped into another figure
//   (FitFigure).

#include "qt/control_view.hpp"
#include "qt/grid_item_model.hpp"

#include <QFont>
#include <QHeaderView>
#include <QTableView>

#include <functional>
#include <optional>
#include <string_view>

class QScrollBar;
class QWheelEvent;

namespace belvane::forms {
class FlexGrid;
}
namespace belvane::grid {
struct CellStyle;
}

namespace belvane::qt {

// How a cell's text is drawn in `width` pixels: a figure (digits, signs and
// separators) that does not fit takes a smaller font, down to two thirds of
// `font`'s size, and wider still becomes "###", as spreadsheets show it:
// never clipped, since "123,456.00" cut to "23,456.00" reads as another
// amount. False when the figure became "###"; other texts are left alone.
bool FitFigure(QFont& font, QString& shown, int width);

class GridTable : public QTableView {
  Q_OBJECT
public:
  explicit GridTable(QWidget* parent) : QTableView(parent) {}
  std::function<void()> onGeometries;

protected:
  void updateGeometries() override;
};

class GridView : public ControlView {
  Q_OBJECT
public:
  GridView(FormWindow& window, forms::FlexGrid& grid, QWidget* parent);
  ~GridView() override;

  void SyncAll() override;
  GridTable* Table() const noexcept { return table_; }
  QWidget* AccessibleWidget() const override;
  QScrollBar* VerticalBar() const noexcept { return vbar_; }
  QScrollBar* HorizontalBar() const noexcept { return hbar_; }
  // Where a cell is drawn, in the coordinates of the control's widget
  // (an empty rectangle for a cell out of view).
  QRect CellRect(int row, int col) const;

  void CellsChanged(int firstRow, int firstCol, int lastRow, int lastCol) override;
  void RowsAboutToBeInserted(int firstRow, int count) override;
  void RowsInserted(int firstRow, int count) override;
  void RowsAboutToBeRemoved(int firstRow, int count) override;
  void RowsRemoved(int firstRow, int count) override;
  void LayoutChanged() override;
  void ScrollChanged(int topRow, int leftCol) override;
  void CurrentCellChanged(int row, int col) override;
  void FocusChanged(bool hasFocus) override;
  void RepaintRequested() override;
  void ModelDestroyed() override;

protected:
  void Sync(grid::Property property) override;
  bool Other(QWidget* source, QEvent* event) override;
  QPoint TwipsAt(QWidget* source, QPoint pixels) const override;

private:
  void ApplyShape();
  void ApplyColumns();
  void ApplyRows();
  void LayOut();
  void SyncScroll();
  void SyncCurrent();
  void UserScrolled();
  void Wheel(QWheelEvent* event);
  void Repaint();

  // The frame's layout last applied: table size and which bars show.
  struct Layout {
    int tableWidth = -1;
    int tableHeight = -1;
    int width = -1;
    int height = -1;
    bool vertical = false;
    bool horizontal = false;
    bool operator==(const Layout&) const = default;
  };

  forms::FlexGrid& grid_;
  GridTable* table_ = nullptr;
  GridItemModel* items_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QWidget* corner_ = nullptr;
  QWidget* focusFrame_ = nullptr; // over the cells while the grid has the focus
  Layout layout_;
  bool uniformRows_ = true; // every data row of the standard height
  bool syncingScroll_ = false;
  // Rows added or removed while the grid's redraw was off, not yet told to
  // the table: it hears of them once, when the redraw comes back on.
  bool rowsHeld_ = false;
  int wheelRemainder_ = 0;
};

} // namespace belvane::qt
