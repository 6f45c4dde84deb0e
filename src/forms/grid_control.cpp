// The grid as a control: the user's keys and clicks move its current cell.
#include "forms/controls.hpp"
#include "forms/keys.hpp"

#include <algorithm>

namespace belvane::forms {

// ---- FlexGrid ----

FlexGrid::FlexGrid(Form& form, std::string name, int index)
    : ControlOf(form, std::move(name), index, ControlKind::FlexGrid) {}

void FlexGrid::ResetState() { Reset(); }

void FlexGrid::DefaultKeyDown(int keyCode, int shift) {
  // Columns of no width at the grid's end hold what only the program reads:
  // Right and End stop at the last column shown.
  const int shown = LastShownCol(*this);
  if (shown < Cols() - 1 && Rows() > FixedRows()) {
    if (keyCode == keys::kRight && Col() >= shown) return;
    if (keyCode == keys::kEnd) {
      SetCurrentCell((shift & kCtrlMask) != 0 ? Rows() - 1 : std::max(Row(), FixedRows()), shown);
      EnsureVisible(Row(), Col());
      return;
    }
  }
  NavigateByKey(keyCode, shift);
}

int LastShownCol(const grid::FlexGrid& g) {
  int c = g.Cols() - 1;
  while (c > 0 && g.ColWidth(c) == 0)
    --c;
  return c;
}

void FlexGrid::PointerAt(int x, int y) { MouseMove(x, y); }

void FlexGrid::DefaultMouseDown(int button, int, int, int) {
  if (button != kLeftButton || MouseRow() < FixedRows() || MouseCol() < 0) return;
  SetCurrentCell(MouseRow(), MouseCol());
  EnsureVisible(Row(), Col());
}

} // namespace belvane::forms
