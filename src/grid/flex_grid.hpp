#pragma once
// FlexGrid: the grid control model every grid of the editors is an instance
// of. One fixed header row (row 0) and no fixed column; data rows are 1 to
// Rows() - 1. Lengths are twips.
//
// Storage is built for large catalogues: the texts of a row are packed
// together, the rows' packed texts one after another in blocks of many rows
// (no allocation of its own per row), formats are kept only for the cells
// that have one (and travel with their row when rows are inserted or
// removed), and AddItem at the end is amortised constant time.
//
// Events: setting the current cell (Row, Col or SetCurrentCell) to a
// different cell fires OnLeaveCell while the old cell is still current, then
// OnEnterCell with the new one current; the same cell fires nothing. A change
// of TopRow or LeftCol fires OnScroll. Structural changes (Rows, Cols,
// AddItem, RemoveItem, Clear) keep the current cell's indexes where they
// still exist and otherwise pull them back inside, without events.
//
// Out-of-range rows raise error 30009 (invalid row value), columns 30010.

#include "grid/control_model.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What this header declares is the shared library's public surface: exported,
// where everything else is hidden.
#pragma GCC visibility push(default)

namespace belvane::err {
inline constexpr long kInvalidRowValue = 30009; // invalid row value
inline constexpr long kInvalidColValue = 30010; // invalid column value
} // namespace belvane::err

namespace belvane::grid {

// Cell and column alignment codes.
inline constexpr int kAlignLeftTop = 0;
inline constexpr int kAlignLeftCenter = 1;
inline constexpr int kAlignLeftBottom = 2;
inline constexpr int kAlignCenterTop = 3;
inline constexpr int kAlignCenterCenter = 4;
inline constexpr int kAlignCenterBottom = 5;
inline constexpr int kAlignRightTop = 6;
inline constexpr int kAlignRightCenter = 7;
inline constexpr int kAlignRightBottom = 8;
inline constexpr int kAlignGeneral = 9; // texts left, numbers right

inline constexpr int kDefaultColWidth = 960;
inline constexpr int kDefaultRowHeight = 240;
inline constexpr Color kFixedBackColor = 0xC0C0C0;

// The effective look of one cell, for views.
struct CellStyle {
  Color backColor = kWhite;
  Color foreColor = kBlack;
  int alignment = kAlignGeneral;
  std::string fontName;
  double fontSize = 8.25;
  bool fontBold = false;
  bool fontItalic = false;
};

class FlexGrid : public ControlModel {
public:
  FlexGrid();
  ~FlexGrid() override;

  // ---- shape ----
  int Rows() const noexcept { return static_cast<int>(rows_.size()); }
  void Rows(int count); // at least 1 (the header); new rows are empty
  int Cols() const noexcept { return cols_; }
  void Cols(int count); // at least 1
  static constexpr int FixedRows() noexcept { return 1; }
  static constexpr int FixedCols() noexcept { return 0; }

  // ---- current cell ----
  int Row() const noexcept { return row_; }
  void Row(int row);
  int Col() const noexcept { return col_; }
  void Col(int col);
  // Moves to (row, col) as one move: one LeaveCell, one EnterCell.
  void SetCurrentCell(int row, int col);
  // Called from LeaveCell: the cell refuses to be left (its text is not one
  // it can keep), so the move that fired the event does not happen and no
  // EnterCell follows. Outside LeaveCell it does nothing.
  void KeepCurrentCell() noexcept { keepCell_ = leaving_; }

  // ---- texts ----
  std::string Text() const { return TextMatrix(row_, col_); }
  void Text(std::string_view text) { TextMatrix(row_, col_, text); }
  std::string TextMatrix(int row, int col) const;
  void TextMatrix(int row, int col, std::string_view text);
  // The text without a copy; valid until the grid next changes. Inline:
  // searches and views read every cell they show through it.
  std::string_view TextView(int row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= cols_) CheckCell(row, col); // raises
    const char* packed = rows_[static_cast<std::size_t>(row)].cells;
    if (!packed) return {};
    std::uint32_t begin = 0, end = 0;
    if (col > 0) std::memcpy(&begin, packed + (col - 1) * sizeof begin, sizeof begin);
    std::memcpy(&end, packed + col * sizeof end, sizeof end);
    return std::string_view(packed + static_cast<std::size_t>(cols_) * sizeof end + begin,
                            end - begin);
  }

  // Memory around the texts of a row's cells that may be read (every
  // TextView of the row lies inside): a search may read a short cell with
  // the bytes beside it. Empty for a row whose cells are all empty.
  std::string_view RowBytes(int row) const {
    if (row < 0 || row >= Rows()) CheckRow(row); // raises
    return PackedBytes(rows_[static_cast<std::size_t>(row)].cells);
  }
  // Moves on whenever a cell's text or the rows or columns change (formats
  // and the current cell do not move it): what was worked out from the
  // texts still holds while it reads the same.
  std::uint64_t TextRevision() const noexcept { return textRevision_; }

  // Appends a row, or inserts it before `index` (1 to Rows()). Fields are
  // separated by tabs: field k goes to column k, missing fields leave cells
  // empty, fields beyond the last column are dropped.
  void AddItem(std::string_view item);
  void AddItem(std::string_view item, int index);
  // Appends the row AddItem makes of `cells` joined by tabs (a cell holding
  // a tab splits there; cells past the last column are dropped), packed
  // straight from the cells: loaders that have each cell's text at hand
  // build no joined text for the grid to split again.
  void AddItemCells(std::span<const std::string_view> cells);
  // Appends a row whose first `count` cells are those of `source`'s row
  // `sourceRow` (any row, the header too), whose next cell holds `next`
  // and whose other cells are empty: the same row AddItem makes of those
  // texts joined by tabs, copied without splitting them again. Cells past
  // this grid's last column are dropped. `source` may be this grid.
  // With `withFormats`, the copied cells keep their formats too (colours,
  // fonts, alignment), so a row copied from a list looks as it does there.
  void AddItemFrom(const FlexGrid& source, int sourceRow, int count, std::string_view next,
                   bool withFormats = false);
  // Appends a row for each of `sourceRows`, in their order, as AddItemFrom
  // with that row's number in `source` as `next` makes it: the results of
  // a search, added in one go (room made once, views told once). Raises
  // for a row `source` lacks before anything is added.
  void AddItemsFrom(const FlexGrid& source, std::span<const int> sourceRows, int count,
                    bool withFormats = false);
  // Removes a data row (1 to Rows() - 1); rows below move up. Removing the
  // last data row leaves the header alone.
  void RemoveItem(int index);
  // Empties every cell and drops every cell format; rows, columns, widths and
  // heights stay.
  void Clear();

  // ---- format of the current cell (read back exactly as set) ----
  Color CellBackColor() const;
  void CellBackColor(Color color);
  Color CellForeColor() const;
  void CellForeColor(Color color);
  int CellAlignment() const;
  void CellAlignment(int alignment);
  std::string CellFontName() const;
  void CellFontName(std::string_view name);
  double CellFontSize() const;
  void CellFontSize(double points);
  bool CellFontBold() const;
  void CellFontBold(bool bold);
  bool CellFontItalic() const;
  void CellFontItalic(bool italic);
  // The same formats set on any cell, without moving the current cell (so
  // without LeaveCell and EnterCell).
  void CellBackColorAt(int row, int col, Color color);
  void CellForeColorAt(int row, int col, Color color);
  void CellAlignmentAt(int row, int col, int alignment);
  void CellFontNameAt(int row, int col, std::string_view name);
  void CellFontSizeAt(int row, int col, double points);
  void CellFontBoldAt(int row, int col, bool bold);
  void CellFontItalicAt(int row, int col, bool italic);
  // The effective look of any cell (what a view paints).
  CellStyle CellStyleAt(int row, int col) const;

  // ---- columns and rows ----
  int ColWidth(int col) const;
  void ColWidth(int col, int width); // -1 restores the default width
  int ColAlignment(int col) const;
  void ColAlignment(int col, int alignment);
  int RowHeight(int row) const;
  void RowHeight(int row, int height); // -1 restores the default height

  // ---- scrolling and geometry ----
  // First data row and first column shown. Setting clamps to the furthest
  // scroll the grid's size allows; a change fires OnScroll.
  int TopRow() const noexcept { return topRow_; }
  void TopRow(int row);
  int LeftCol() const noexcept { return leftCol_; }
  void LeftCol(int col);
  // Scrolls to a position (clamped like TopRow and LeftCol); OnScroll fires
  // once if it changed.
  void ScrollTo(int topRow, int leftCol);
  // Scrolls as little as needed so the cell is wholly in view (when it fits).
  void EnsureVisible(int row, int col);
  bool IsCellVisible(int row, int col) const;
  // Position of a row's top or a column's left edge inside the grid at the
  // current scroll position (negative when scrolled out above or left).
  int RowPos(int row) const;
  int ColPos(int col) const;
  // Position and size of the current cell inside the grid. Reading them
  // first scrolls the cell into view, so a control laid over the cell lands
  // on it.
  int CellLeft();
  int CellTop();
  int CellWidth();
  int CellHeight();
  // The cell under a point of the grid (row or column -1 outside any cell).
  void HitTest(int x, int y, int& row, int& col) const;

  // ---- scroll bars ----
  // Thickness in twips of the scroll bars a view draws inside the grid's
  // rectangle. A bar shows when the rows (or columns) do not fit, counting
  // the room the other bar takes; the cells in view, the scroll limits and
  // the page of PageUp/PageDown then leave the bars' room out, so the model
  // and the view agree on what is seen. 0, the default (no view), leaves
  // the bars out of the geometry. A view's setting survives Reset.
  int ScrollBarSize() const noexcept { return scrollBarSize_; }
  void ScrollBarSize(int twips);
  bool VScrollBarShown() const;
  bool HScrollBarShown() const;
  // The furthest TopRow and LeftCol the grid scrolls to (a view's scroll
  // bar ranges).
  int MaxTopRow() const;
  int MaxLeftCol() const;

  // ---- mouse ----
  int MouseRow() const noexcept { return mouseRow_; }
  int MouseCol() const noexcept { return mouseCol_; }
  void MouseMove(int x, int y); // sets MouseRow and MouseCol from a point

  // ---- painting ----
  // While false, views are not told of cell changes; setting it true again
  // tells them once that every cell may have changed.
  bool Redraw() const noexcept { return redraw_; }
  void Redraw(bool redraw);

  // A grid the user picks whole rows from (a catalogue list, search results)
  // rather than edits cell by cell: a view marks its whole current row, as
  // a list marks its selected item. Off by default and after Reset.
  bool SelectsRows() const noexcept { return selectsRows_; }
  void SelectsRows(bool rows);

  // ---- the user's keyboard navigation ----
  // Arrows, Home/End (with Ctrl: first/last cell), PageUp/PageDown move the
  // current cell and bring it into view. Returns whether the key is one of
  // them.
  bool NavigateByKey(int keyCode, int shift);

  // Back to a new grid's state (two rows, two columns, no texts or
  // formats), without events, giving back the room its rows took.
  void Reset();
  // The heap bytes the rows hold (the row table's room, the texts, the
  // formats), for memory figures.
  std::size_t BytesHeld() const;
  // Gives back the room the row table grew beyond its rows: a list filled
  // row by row and then only read (a catalogue) keeps no spare room.
  void FitRowRoom();

  // Data rows held apart from any grid, their formats and heights with
  // them: a form keeps a list it read this way between its sessions, to
  // put it back instead of reading it again.
  class HeldRows;
  // Takes the data rows out (the header row stays), without copying them.
  HeldRows TakeDataRows();
  // Puts rows taken from a grid of as many columns in place of the data
  // rows, without copying them. Raises error 30010 for another column
  // count, the grid unchanged.
  void PutDataRows(HeldRows&& held);

  // ---- events ----
  std::function<void()> OnEnterCell;
  std::function<void()> OnLeaveCell;
  std::function<void()> OnScroll;

private:
  struct RowExtras;
  struct RowData {
    // The row's packed texts, in the grid's text blocks; null when every
    // cell is empty.
    const char* cells = nullptr;
    std::unique_ptr<RowExtras> extras;
  };
  // The blocks the rows' packed texts are kept in, each holding the texts
  // of many rows. A row's texts, once stored, never change: a row given new
  // texts is stored again and its old bytes are left unused, until the
  // unused bytes outgrow the used and the texts are stored afresh.
  struct TextBlocks {
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t room = 0;  // bytes of all the blocks
    char* next = nullptr;  // where the free bytes of the last block start
    std::size_t left = 0;  // how many there are
    std::size_t given = 0; // bytes handed out
    std::size_t live = 0;  // of them, those that rows still use
    TextBlocks() = default;
    TextBlocks(TextBlocks&& other) noexcept;
    TextBlocks& operator=(TextBlocks&& other) noexcept;
    char* Allocate(std::size_t bytes);
    const char* Store(std::string_view bytes);
  };

public:
  class HeldRows {
  public:
    HeldRows();
    ~HeldRows();
    HeldRows(HeldRows&&) noexcept;
    HeldRows& operator=(HeldRows&&) noexcept;
    int Count() const noexcept { return rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1; }

  private:
    friend class FlexGrid;
    // The grid's whole row table, the header's slot (the first) left empty;
    // empty when no data rows were taken.
    std::vector<RowData> rows_;
    TextBlocks texts_;
    std::vector<std::string> fontNames_;
    int cols_ = 0;
  };

private:
  struct CellFormat;

  void CheckRow(int row) const;
  void CheckCol(int col) const;
  void CheckCell(int row, int col) const;
  void MoveTo(int row, int col);
  void ClampCurrent();
  const CellFormat* FindFormat(int row, int col) const;
  CellFormat& EditFormat(int row, int col);
  template <typename Field, typename Give>
  void SetFormat(int row, int col, Field CellFormat::*field, std::uint8_t flag, const Give& value);
  std::uint16_t FontIndex(std::string_view name);
  void CellChanged(int row, int col);
  void AllCellsChanged();
  // The room for cells: the grid's size less the scroll bars shown.
  void ScrollBars(bool& vertical, bool& horizontal) const;
  int RoomWidth() const;
  int RoomHeight() const;
  bool RowsExceed(int room) const;
  bool ColsExceed(int room) const;
  int FixedHeight() const;
  void FillRow(RowData& row, std::string_view item);
  // A row of `source`'s first `count` cells and `next`, its texts in this
  // grid's blocks (`source` may be this grid).
  RowData CopiedRow(const FlexGrid& source, int sourceRow, int count, std::string_view next,
                    bool withFormats);
  void MakeCopiedRows(const FlexGrid& source, std::span<const int> sourceRows, int count,
                      bool withFormats, std::vector<RowData>& made);
  void AppendRow(RowData&& row);
  // A row's packed texts (header and texts), empty when it has none.
  std::string_view PackedBytes(const char* packed) const {
    if (!packed) return {};
    std::uint32_t end;
    const std::size_t header = static_cast<std::size_t>(cols_) * sizeof end;
    std::memcpy(&end, packed + header - sizeof end, sizeof end);
    return std::string_view(packed, header + end);
  }
  // Gives the row `packed` as its texts (none when empty), its old ones
  // left unused.
  void StoreCells(RowData& row, std::string_view packed);
  // The row's texts are no longer used (the row goes or gets new ones).
  void DropCells(RowData& row);
  // Stores the texts afresh when more of the blocks is unused than used.
  void CompactTexts();

  std::vector<RowData> rows_;
  TextBlocks texts_;
  std::uint64_t textRevision_ = 0;
  int cols_ = 2;
  std::vector<int> colWidths_;
  std::vector<int> colAligns_;
  std::vector<std::string> fontNames_; // cell font names, interned
  int row_ = 1;
  int col_ = 0;
  int topRow_ = 1;
  int leftCol_ = 0;
  int mouseRow_ = -1;
  int mouseCol_ = -1;
  bool redraw_ = true;
  bool selectsRows_ = false;
  bool leaving_ = false;  // inside OnLeaveCell
  bool keepCell_ = false; // OnLeaveCell refused the move
  int scrollBarSize_ = 0;
};

} // namespace belvane::grid

#pragma GCC visibility pop
