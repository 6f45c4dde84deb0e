#pragma once
// Taking back deletions: each line the estimator deletes from an editor's
// selected grid is remembered with its texts, its cell formats and the
// stored ids its deletion put on the removed-items list, so that it can be
// put back exactly where it stood (Ctrl+Z) and deleted again (Ctrl+Y).

#include "data/recordset.hpp"
#include "grid/flex_grid.hpp"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace belvane::editor {

// A deleted line as it stood.
struct DeletedRow {
  int row = 0;
  // The column the estimator was in when the line was deleted.
  int col = 0;
  // The grid's only line: its cells were emptied and the row kept as the
  // placeholder, rather than removed.
  bool blanked = false;
  std::vector<std::string> texts;
  std::vector<grid::CellStyle> styles;
  // The stored ids its deletion added to the removed-items list.
  std::vector<std::string> ids;
};

// The row's texts and formats (the current-cell highlight is not the row's
// own format and is kept as white).
DeletedRow SnapshotRow(const grid::FlexGrid& grid, int row, std::vector<std::string> ids,
                       bool blanked);

// Puts a deleted line back with its texts and formats: written into the
// placeholder row it was blanked in while that row is still empty, else
// inserted at its row. True when a row was inserted.
bool RestoreRow(grid::FlexGrid& grid, const DeletedRow& deleted);

// Takes the ids off the removed-items list, so the write-back keeps their
// records as if they had never been deleted.
void ForgetRemovedItems(data::Recordset& removed, const std::vector<std::string>& ids);

// The deletions of one session, to take back and to do again.
class DeletionHistory {
public:
  // A new deletion; what had been taken back can no longer be done again.
  // Deleting the placeholder that held no line (no stored ids, nothing in
  // the columns that make a line, `lineColumns`) changes nothing and is not
  // remembered: Ctrl+Z goes on to the deletion before it.
  void Deleted(DeletedRow row, std::initializer_list<int> lineColumns);
  // A deletion done again by Redo goes back on the undo list.
  void Redone(DeletedRow row) { undo_.push_back(std::move(row)); }
  bool CanUndo() const noexcept { return !undo_.empty(); }
  bool CanRedo() const noexcept { return !redo_.empty(); }
  // The last deletion, moved to the redo list.
  DeletedRow Undo();
  // The last deletion taken back, off the redo list.
  DeletedRow Redo();
  void Clear();
  // After a save: the stored ids that are gone (their records deleted by
  // the write-back) leave every remembered line, its id cells
  // (`idColumns`) emptied, so a line taken back after the save comes back
  // as a new one.
  void ForgetIds(const std::function<bool(const std::string&)>& gone,
                 std::initializer_list<int> idColumns);

private:
  std::vector<DeletedRow> undo_;
  std::vector<DeletedRow> redo_;
};

// The column the current cell takes on `row` for an estimator in `col`: `col`
// itself where that cell takes typing, else the editor's first cell of the
// line that does (never a text a typed character would replace unasked).
using LandingColumn = std::function<int(int row, int col)>;

// Ctrl+Z in an editor: the last deletion comes back into `grid` (its ids off
// the removed-items list), the description column (column 1) narrows again
// if the row brings the grid to ten lines, and the line brought back becomes
// current in the column the estimator is in, as `landing` places it, scrolled
// into view. The cell current before loses its highlight first, so one cell
// looks current. False when there is nothing to take back.
bool TakeBackDeletion(DeletionHistory& history, grid::FlexGrid& grid, data::Recordset& removed,
                      const LandingColumn& landing);

// Ctrl+Y: the last deletion taken back is made again by `deleteCurrent`
// (the editor's own Delete) on its line; the estimator stays on the cell
// they were on (the line that takes the deleted one's place where they were
// on it), as `landing` places it, scrolled into view. False when there is
// none.
bool DeleteAgain(DeletionHistory& history, grid::FlexGrid& grid,
                 const std::function<DeletedRow()>& deleteCurrent, const LandingColumn& landing);

} // namespace belvane::editor
