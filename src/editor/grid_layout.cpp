/*
 * Lays a grid out from a column table and keeps room for its vertical scroll bar. ApplyLayout sets
 * the fill column's width once, and FitScrollBarRoom later moves it by kRowStepTwips as the row
 * count crosses the threshold.
 */
#include "editor/grid_layout.hpp"

namespace belvane::editor {

void ApplyLayout(grid::FlexGrid& g, std::span<const GridColumn> columns) {
  g.Cols(static_cast<int>(columns.size()));
  // Sums the widths the fill column gives up. With a grid 9000 wide and inFill columns of 1000 and
  // 2000, the fill column gets 9000-3000-20 = 5980.
  int others = 0;
  for (const GridColumn& col : columns)
    if (col.width != GridColumn::kFill && col.inFill) others += col.width;
  int c = 0;
  for (const GridColumn& col : columns) {
    if (col.alignment != GridColumn::kDefaultAlignment) g.ColAlignment(c, col.alignment);
    g.ColWidth(c, col.width == GridColumn::kFill ? g.Width() - others - 20
                  : col.inFill                   ? col.width
                                                 : 0);
    g.CellFontBoldAt(0, c, true);
    g.TextMatrix(0, c, col.title);
    ++c;
  }
}

void FitScrollBarRoom(grid::FlexGrid& g, int col, RowsChange change, int rows) {
  // Filled uses >= because a fill may pass the threshold at once; Added and Removed use == so one
  // step moves it only once.
  const bool reached = change == RowsChange::Filled ? g.Rows() >= rows : g.Rows() == rows;
  if (!reached) return;
  g.ColWidth(col,
             g.ColWidth(col) + (change == RowsChange::Removed ? kRowStepTwips : -kRowStepTwips));
}

} // namespace belvane::editor
