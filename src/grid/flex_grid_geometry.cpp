// The grid's geometry: which rows and columns fit its room, its scroll bars,
// scrolling, where a cell lies and which cell a point falls on. All in twips.
#include "grid/flex_grid.hpp"

#include "text/error.hpp"

#include <algorithm>
#include <cstddef>

namespace belvane::grid {

// ---- scrolling and geometry ----

int FlexGrid::FixedHeight() const { return RowHeight(0); }

// Walks back from the last row, adding heights while they fit below the header, so the result is
// the top row that puts the last row at the bottom. Example: room 1000, header 240, rows 240 each:
// 240, 480 and 720 fit the 760 left, 960 does not, so the top is Rows() - 3. A grid with only its
// header gives 1.
int FlexGrid::MaxTopRow() const {
  if (Rows() <= FixedRows()) return 1;
  const int room = RoomHeight() - FixedHeight();
  int top = Rows() - 1;
  int used = RowHeight(top);
  while (top > FixedRows() && used + RowHeight(top - 1) <= room) {
    --top;
    used += RowHeight(top);
  }
  return top;
}

// Works like MaxTopRow for columns, with no fixed column to leave out. The last column counts as
// shown even when it is wider than the room.
int FlexGrid::MaxLeftCol() const {
  int left = cols_ - 1;
  int used = colWidths_[static_cast<std::size_t>(left)];
  while (left > 0 && used + colWidths_[static_cast<std::size_t>(left - 1)] <= RoomWidth()) {
    --left;
    used += colWidths_[static_cast<std::size_t>(left)];
  }
  return left;
}

// ---- scroll bars ----

void FlexGrid::ScrollBarSize(int twips) {
  // Any non-negative size is accepted. Changing it changes the room for cells and so the scroll
  // limits, which is why ClampCurrent runs after views are told.
  if (twips < 0) throw Error(kInvalidPropertyValue, "Invalid property value");
  if (twips == scrollBarSize_) return;
  scrollBarSize_ = twips;
  Notify([](ModelObserver& o) { o.LayoutChanged(); });
  ClampCurrent();
}

// Counts the header row too and stops at the first row past the room.
bool FlexGrid::RowsExceed(int room) const {
  int used = 0;
  for (int r = 0; r < Rows(); ++r) {
    used += RowHeight(r);
    if (used > room) return true;
  }
  return false;
}

bool FlexGrid::ColsExceed(int room) const {
  int used = 0;
  for (int w : colWidths_) {
    used += w;
    if (used > room) return true;
  }
  return false;
}

// Each bar can force the other. The horizontal bar shows if the columns overflow the full width,
// or if a vertical bar needed for the rows leaves them too little room. Example: columns totalling
// 1900 in a width of 1900 with a bar of 240 fit alone, but overflow the 1660 left once the rows
// need a vertical bar. The vertical bar then shows again if the horizontal one takes the rows'
// room.
void FlexGrid::ScrollBars(bool& vertical, bool& horizontal) const {
  const bool tall = RowsExceed(Height());
  const bool wide = ColsExceed(Width());
  horizontal = wide || (tall && ColsExceed(Width() - scrollBarSize_));
  vertical = tall || (horizontal && RowsExceed(Height() - scrollBarSize_));
}

bool FlexGrid::VScrollBarShown() const {
  bool vertical = false;
  bool horizontal = false;
  ScrollBars(vertical, horizontal);
  return vertical;
}

bool FlexGrid::HScrollBarShown() const {
  bool vertical = false;
  bool horizontal = false;
  ScrollBars(vertical, horizontal);
  return horizontal;
}

// A size of 0 skips working out the bars, and the result never goes below 0.
int FlexGrid::RoomWidth() const {
  if (scrollBarSize_ == 0) return Width();
  return std::max(0, Width() - (VScrollBarShown() ? scrollBarSize_ : 0));
}

int FlexGrid::RoomHeight() const {
  if (scrollBarSize_ == 0) return Height();
  return std::max(0, Height() - (HScrollBarShown() ? scrollBarSize_ : 0));
}

// Clamping here keeps every scroll inside the limits, whoever asks for it. Views are told before
// OnScroll runs, and a position that did not change fires nothing.
void FlexGrid::ScrollTo(int topRow, int leftCol) {
  topRow = std::clamp(topRow, 1, MaxTopRow());
  leftCol = std::clamp(leftCol, 0, MaxLeftCol());
  if (topRow == topRow_ && leftCol == leftCol_) return;
  topRow_ = topRow;
  leftCol_ = leftCol;
  Notify([topRow, leftCol](ModelObserver& o) { o.ScrollChanged(topRow, leftCol); });
  if (OnScroll) OnScroll();
}

// Row 1 is accepted on a grid that has only its header, so an empty list can still be scrolled to
// its top.
void FlexGrid::TopRow(int row) {
  if (row < FixedRows() || (row >= Rows() && !(Rows() == FixedRows() && row == 1)))
    throw Error(err::kInvalidRowValue, "Invalid Row value");
  ScrollTo(row, leftCol_);
}

void FlexGrid::LeftCol(int col) {
  CheckCol(col);
  ScrollTo(topRow_, col);
}

// The header and the top row count as shown whatever their height. A row below the top counts only
// if it and every row above it fit wholly under the header. Columns are checked the same way from
// LeftCol.
bool FlexGrid::IsCellVisible(int row, int col) const {
  CheckCell(row, col);
  bool rowShown = row < FixedRows() || row == topRow_;
  if (!rowShown && row > topRow_) {
    const int room = RoomHeight();
    int bottom = FixedHeight();
    rowShown = true;
    for (int r = topRow_; r <= row && rowShown; ++r) {
      bottom += RowHeight(r);
      rowShown = bottom <= room;
    }
  }
  bool colShown = col == leftCol_;
  if (!colShown && col > leftCol_) {
    const int room = RoomWidth();
    int right = 0;
    colShown = true;
    for (int c = leftCol_; c <= col && colShown; ++c) {
      right += colWidths_[static_cast<std::size_t>(c)];
      colShown = right <= room;
    }
  }
  return rowShown && colShown;
}

void FlexGrid::EnsureVisible(int row, int col) {
  CheckCell(row, col);
  int top = topRow_;
  int left = leftCol_;
  // Only the row is checked here, against LeftCol. A row below the view becomes the bottom row,
  // with as many rows above it as fit.
  if (row >= FixedRows() && !IsCellVisible(row, leftCol_)) {
    if (row < topRow_) {
      top = row;
    } else {
      const int room = RoomHeight() - FixedHeight();
      top = row;
      int used = RowHeight(row);
      while (top > FixedRows() && used + RowHeight(top - 1) <= room) {
        --top;
        used += RowHeight(top);
      }
    }
  }
  // A column to the right moves the view only when it does not already end inside the room; it
  // then becomes the rightmost column shown.
  if (col < leftCol_) {
    left = col;
  } else if (col > leftCol_) {
    int right = 0;
    for (int c = leftCol_; c <= col; ++c)
      right += colWidths_[static_cast<std::size_t>(c)];
    const int room = RoomWidth();
    if (right > room) {
      left = col;
      int used = colWidths_[static_cast<std::size_t>(col)];
      while (left > 0 && used + colWidths_[static_cast<std::size_t>(left - 1)] <= room) {
        --left;
        used += colWidths_[static_cast<std::size_t>(left)];
      }
    }
  }
  ScrollTo(top, left);
}

// Rows scrolled out above get negative positions. Example: TopRow 3, heights 240, row 1: 240 - 480
// = -240.
int FlexGrid::RowPos(int row) const {
  CheckRow(row);
  if (row < FixedRows()) return 0;
  int pos = FixedHeight();
  if (row >= topRow_) {
    for (int r = topRow_; r < row; ++r)
      pos += RowHeight(r);
  } else {
    for (int r = row; r < topRow_; ++r)
      pos -= RowHeight(r);
  }
  return pos;
}

int FlexGrid::ColPos(int col) const {
  CheckCol(col);
  int pos = 0;
  if (col >= leftCol_) {
    for (int c = leftCol_; c < col; ++c)
      pos += colWidths_[static_cast<std::size_t>(c)];
  } else {
    for (int c = col; c < leftCol_; ++c)
      pos -= colWidths_[static_cast<std::size_t>(c)];
  }
  return pos;
}

// Each of these can scroll the grid, and so fire OnScroll.
int FlexGrid::CellLeft() {
  EnsureVisible(row_, col_);
  return ColPos(col_);
}

int FlexGrid::CellTop() {
  EnsureVisible(row_, col_);
  return RowPos(row_);
}

int FlexGrid::CellWidth() {
  EnsureVisible(row_, col_);
  return ColWidth(col_);
}

int FlexGrid::CellHeight() {
  EnsureVisible(row_, col_);
  return RowHeight(row_);
}

// A point on a scroll bar, or below or right of the last cell, leaves -1. Each loop stops once the
// edge passes the point.
void FlexGrid::HitTest(int x, int y, int& row, int& col) const {
  row = -1;
  col = -1;
  if (y >= 0 && y < RoomHeight()) {
    int bottom = FixedHeight();
    if (y < bottom) {
      row = 0;
    } else {
      for (int r = topRow_; r < Rows() && bottom <= y; ++r) {
        bottom += RowHeight(r);
        if (y < bottom) row = r;
      }
    }
  }
  if (x >= 0 && x < RoomWidth()) {
    int right = 0;
    for (int c = leftCol_; c < cols_ && right <= x; ++c) {
      right += colWidths_[static_cast<std::size_t>(c)];
      if (x < right) col = c;
    }
  }
}

// Fills MouseRow and MouseCol straight from HitTest, with no event.
void FlexGrid::MouseMove(int x, int y) { HitTest(x, y, mouseRow_, mouseCol_); }

} // namespace belvane::grid
