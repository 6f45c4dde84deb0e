#include "editor/deletion_history.hpp"

#include "editor/grid_layout.hpp"

#include <algorithm>

namespace belvane::editor {

DeletedRow SnapshotRow(const grid::FlexGrid& g, int row, std::vector<std::string> ids,
                       bool blanked) {
  DeletedRow d;
  d.row = row;
  d.col = g.Row() == row ? g.Col() : 0;
  d.blanked = blanked;
  d.ids = std::move(ids);
  for (int c = 0; c < g.Cols(); ++c) {
    d.texts.emplace_back(g.TextView(row, c));
    grid::CellStyle style = g.CellStyleAt(row, c);
    if (style.backColor == grid::kYellow) style.backColor = grid::kWhite;
    d.styles.push_back(std::move(style));
  }
  return d;
}

bool RestoreRow(grid::FlexGrid& g, const DeletedRow& d) {
  std::string rowText;
  for (size_t c = 0; c < d.texts.size(); ++c) {
    if (c) rowText += '\t';
    rowText += d.texts[c];
  }
  // The line goes back into the placeholder it was blanked in only while
  // that row is still empty; a line added there since keeps its row and the
  // deleted one comes back as a row of its own in front of it.
  bool placeholderEmpty = d.blanked && d.row < g.Rows();
  for (int c = 0; placeholderEmpty && c < g.Cols(); ++c)
    placeholderEmpty = g.TextView(d.row, c).empty();
  const bool inserted = !placeholderEmpty;
  if (!inserted) {
    for (int c = 0; c < static_cast<int>(d.texts.size()) && c < g.Cols(); ++c)
      g.TextMatrix(d.row, c, d.texts[static_cast<size_t>(c)]);
  } else {
    g.AddItem(rowText, std::min(d.row, g.Rows()));
  }
  const int r = inserted ? std::min(d.row, g.Rows() - 1) : d.row;
  for (int c = 0; c < static_cast<int>(d.styles.size()) && c < g.Cols(); ++c) {
    const grid::CellStyle& s = d.styles[static_cast<size_t>(c)];
    g.CellBackColorAt(r, c, s.backColor);
    g.CellForeColorAt(r, c, s.foreColor);
    g.CellAlignmentAt(r, c, s.alignment);
    if (!s.fontName.empty()) g.CellFontNameAt(r, c, s.fontName);
    g.CellFontSizeAt(r, c, s.fontSize);
    g.CellFontBoldAt(r, c, s.fontBold);
    g.CellFontItalicAt(r, c, s.fontItalic);
  }
  return inserted;
}

void ForgetRemovedItems(data::Recordset& removed, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (removed.RecordCount() < 1) return;
    for (removed.MoveFirst(); !removed.Eof(); removed.MoveNext())
      if (removed.Collect("ITEMID").ToText() == id) {
        removed.Delete();
        break;
      }
  }
}

void DeletionHistory::ForgetIds(const std::function<bool(const std::string&)>& gone,
                                std::initializer_list<int> idColumns) {
  for (std::vector<DeletedRow>* rows : {&undo_, &redo_})
    for (DeletedRow& row : *rows) {
      std::erase_if(row.ids, gone);
      for (const int c : idColumns)
        if (c >= 0 && static_cast<size_t>(c) < row.texts.size() &&
            !row.texts[static_cast<size_t>(c)].empty() && gone(row.texts[static_cast<size_t>(c)]))
          row.texts[static_cast<size_t>(c)].clear();
    }
}

void DeletionHistory::Deleted(DeletedRow row, std::initializer_list<int> lineColumns) {
  if (row.blanked && row.ids.empty()) {
    bool empty = true;
    for (int c : lineColumns)
      if (c >= 0 && c < static_cast<int>(row.texts.size()) &&
          !row.texts[static_cast<size_t>(c)].empty())
        empty = false;
    if (empty) return;
  }
  undo_.push_back(std::move(row));
  redo_.clear();
}

DeletedRow DeletionHistory::Undo() {
  DeletedRow d = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(d);
  return d;
}

DeletedRow DeletionHistory::Redo() {
  DeletedRow d = std::move(redo_.back());
  redo_.pop_back();
  return d;
}

void DeletionHistory::Clear() {
  undo_.clear();
  redo_.clear();
}

namespace {

// The current cell's highlight goes before the grid changes under it (a
// grey cell keeps its grey).
void Unhighlight(grid::FlexGrid& g) {
  if (g.Row() >= 1 && g.CellStyleAt(g.Row(), g.Col()).backColor == grid::kYellow)
    g.CellBackColorAt(g.Row(), g.Col(), grid::kWhite);
}

// The estimator's cell after an undo or redo: `row` in the column `landing`
// gives for `col`, in view.
void Land(grid::FlexGrid& g, int row, int col, const LandingColumn& landing) {
  if (row < 1 || row >= g.Rows()) return;
  const int c = std::clamp(landing(row, std::clamp(col, 0, g.Cols() - 1)), 0, g.Cols() - 1);
  g.SetCurrentCell(row, c);
  g.EnsureVisible(row, c);
}

} // namespace

bool TakeBackDeletion(DeletionHistory& history, grid::FlexGrid& g, data::Recordset& removed,
                      const LandingColumn& landing) {
  if (!history.CanUndo()) return false;
  Unhighlight(g);
  // The column the estimator is in now; on no line, the one the line was
  // deleted from.
  const int estimatorCol = g.Row() >= 1 ? g.Col() : -1;
  const DeletedRow line = history.Undo();
  if (RestoreRow(g, line)) FitScrollBarRoom(g, 1, RowsChange::Added, kScrollBarRows + 1);
  ForgetRemovedItems(removed, line.ids);
  Land(g, line.row, estimatorCol >= 0 ? estimatorCol : line.col, landing);
  return true;
}

bool DeleteAgain(DeletionHistory& history, grid::FlexGrid& g,
                 const std::function<DeletedRow()>& deleteCurrent, const LandingColumn& landing) {
  if (!history.CanRedo()) return false;
  Unhighlight(g);
  const int estimatorRow = g.Row();
  const int estimatorCol = g.Col();
  const DeletedRow line = history.Redo();
  g.SetCurrentCell(line.row, estimatorCol);
  history.Redone(deleteCurrent());
  // Lines below the deleted one move up by one; the deleted line's own
  // place is taken by the line after it (or the last line, at the end).
  int row = estimatorRow;
  if (estimatorRow < 1 || estimatorRow == line.row)
    row = line.row;
  else if (estimatorRow > line.row)
    row = estimatorRow - 1;
  Land(g, std::min(row, g.Rows() - 1), estimatorCol, landing);
  return true;
}

} // namespace belvane::editor
