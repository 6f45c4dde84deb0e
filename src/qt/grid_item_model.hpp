#pragma once
// The grid model as Qt's item model: what Qt's table, its model tester and
// assistive technology read of a grid. The rows it shows change only as the
// grid tells of them, in two steps (about to change, changed), so that a
// view never sees a row the grid no longer has.

#include <QAbstractTableModel>
#include <QVariant>

#include <optional>
#include <string_view>

namespace belvane::forms {
class FlexGrid;
}
namespace belvane::grid {
struct CellStyle;
}

namespace belvane::qt {

// The grid model as a Qt item model: row r is the grid's data row r + 1,
// row 0 being the header. It answers the display roles (text, colours,
// font, alignment, tool tip) and, for a flag cell, the check state it
// shows. Its row and column counts change only as the grid tells of it.
class GridItemModel : public QAbstractTableModel {
  Q_OBJECT
public:
  GridItemModel(const forms::FlexGrid& grid, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The grid shown, nullptr once it is gone: nothing reads it any more.
  const forms::FlexGrid* Grid() const noexcept { return grid_; }
  void Detach() noexcept { grid_ = nullptr; }

  // A row change in two steps, as the grid tells of it: the first opens
  // Qt's insert or remove while the grid still has its old rows, the
  // second closes it. A change that does not match the rows shown (or was
  // never announced) starts the model afresh instead.
  void AboutToInsert(int firstRow, int count);
  void Insert(int firstRow, int count);
  void AboutToRemove(int firstRow, int count);
  void Remove(int firstRow, int count);
  void Changed(int firstRow, int firstCol, int lastRow, int lastCol);
  // Starts afresh when the grid's shape differs from the one shown, or
  // (`always`) whatever it is.
  void Reshape(bool always = false);

private:
  QVariant CellData(int row, int col, int role) const;

  // The row change opened by AboutToInsert or AboutToRemove.
  struct Pending {
    bool insert = false;
    int first = -1; // model rows
    int count = 0;
  };
  // Closes the pending change, whether or not the grid's notice matches it.
  bool Finish(bool insert, int first, int count);

  const forms::FlexGrid* grid_;
  int rows_;
  int cols_;
  std::optional<Pending> pending_;
};

// Whether a cell shows a flag box: its font is "Wingdings 2" and its text
// "R" (ticked) or "£" (empty).
enum class FlagGlyph { None, Ticked, Empty };
FlagGlyph FlagGlyphOf(const grid::CellStyle& style, std::string_view text);

// Where a cell's text sits: the grid's alignment code (9, the general
// one, puts figures right).
Qt::Alignment AlignmentOf(int code, std::string_view text);

} // namespace belvane::qt
