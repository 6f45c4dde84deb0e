/*
 * Implements the FlexGrid model: a table of rows, each holding its cell texts packed into one
 * buffer kept in the grid's shared text blocks, plus optional extras for row height and per-cell
 * formats. A packed buffer starts with one end offset per column, followed by the texts laid end
 * to end, so cell k spans from the end of cell k-1 to its own end; a row with all cells empty
 * stores no buffer. Changes to rows or texts bump textRevision_ and tell observers through paired
 * about-to and done notices. After changes of shape, ClampCurrent brings the current cell and the
 * scroll position back into range. TakeDataRows and PutDataRows move the whole data table out and
 * back without copying rows.
 */
#include "grid/flex_grid.hpp"
#include "grid/row_storage.hpp"

#include "text/error.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace belvane::grid {

// ---------------------------------------------------------------------------
// Packed row texts (grid/row_storage.hpp). They lie in the grid's text
// blocks, many rows to a block.
// ---------------------------------------------------------------------------
namespace {

using packed::EndOf;
using packed::HeaderBytes;
using packed::kMaxRowText;
using packed::kOffsetBytes;
using packed::SetEndOf;

// Reads the end offset of a column from a packed buffer held in a std::string.
std::uint32_t EndOf(const std::string& packed, int col) { return EndOf(packed.data(), col); }

// memcpy writes the offset in native byte order and needs no alignment, since a slot can sit at
// any byte of the buffer.
void SetEndOf(std::string& packed, int col, std::uint32_t end) {
  std::memcpy(packed.data() + static_cast<std::size_t>(col) * kOffsetBytes, &end, kOffsetBytes);
}

// An empty buffer stands for a row whose cells are all empty. For example, with 3 columns holding
// "ab", "" and "c" the ends are 2, 2 and 3, so cell 2 is bytes 2 to 3 after the header, which is
// "c".
std::string_view CellText(std::string_view packed, int col, int cols) {
  if (packed.empty()) return {};
  const std::uint32_t begin = col == 0 ? 0 : EndOf(packed.data(), col - 1);
  const std::uint32_t end = EndOf(packed.data(), col);
  return packed.substr(HeaderBytes(cols) + begin, end - begin);
}

// Writing an empty text into a row that stores nothing leaves it storing nothing. Otherwise a
// header of zero offsets is made first, so every cell starts empty.
void SetCellText(std::string& packed, int col, int cols, std::string_view text) {
  if (packed.empty()) {
    if (text.empty()) return;
    packed.assign(HeaderBytes(cols), '\0');
  }
  // The new text may be a view of this very buffer.
  std::string copy;
  if (!text.empty() && text.data() >= packed.data() &&
      text.data() < packed.data() + packed.size()) {
    copy.assign(text);
    text = copy;
  }
  const std::uint32_t begin = col == 0 ? 0 : EndOf(packed, col - 1);
  const std::uint32_t end = EndOf(packed, col);
  // `total` is the end of the last column, which is the length of all the row's texts together.
  const std::size_t total = EndOf(packed, cols - 1);
  // The size check comes before any change, so a row refused for overflow keeps its texts.
  if (total - (end - begin) + text.size() > kMaxRowText)
    throw Error(err::kOverflow, "Overflow: row text too long");
  packed.replace(HeaderBytes(cols) + begin, end - begin, text);
  const std::int64_t delta =
      static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(end - begin);
  // Every end from the edited column on moves by the change in length. For example, ends 2, 2, 3
  // with "xyz" written into column 1 give delta 3 and ends 2, 5, 6.
  for (int k = col; k < cols; ++k)
    SetEndOf(packed, k, static_cast<std::uint32_t>(EndOf(packed, k) + delta));
  // A row whose cells have all become empty gives up its buffer and its capacity.
  if (EndOf(packed, cols - 1) == 0) std::string().swap(packed);
}

// Cells up to the smaller column count are carried over; added columns start empty, and the cells
// of removed columns are dropped. For example, "ab", "", "c" repacked from 3 columns to 2 gives
// ends 2, 2. A result with no text left is returned empty.
std::string Repack(std::string_view packed, int oldCols, int newCols) {
  if (packed.empty()) return {};
  std::string out(HeaderBytes(newCols), '\0');
  std::uint32_t end = 0;
  for (int k = 0; k < newCols; ++k) {
    if (k < oldCols) {
      std::string_view cell = CellText(packed, k, oldCols);
      out.append(cell);
      end += static_cast<std::uint32_t>(cell.size());
    }
    SetEndOf(out, k, end);
  }
  if (end == 0) return {};
  return out;
}

// Key codes the grid's own navigation understands.
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
// The Ctrl bit in the shift state that NavigateByKey receives.
constexpr int kCtrlMask = 2;

// Refuses any alignment outside kAlignLeftTop to kAlignGeneral with error 380, before anything is
// stored.
void CheckAlignment(int alignment) {
  if (alignment < kAlignLeftTop || alignment > kAlignGeneral)
    throw Error(kInvalidPropertyValue, "Invalid property value");
}

} // namespace

// A new grid starts with two rows and two columns, each column at the default width with general
// alignment.
FlexGrid::FlexGrid() {
  SetDefaultSize(4800, 2400);
  SetDefaultColors(kWhite, kBlack);
  rows_.resize(2);
  colWidths_.assign(static_cast<std::size_t>(cols_), kDefaultColWidth);
  colAligns_.assign(static_cast<std::size_t>(cols_), kAlignGeneral);
}

FlexGrid::~FlexGrid() = default;

// Swapping in a fresh vector gives up the table's capacity, which resize would keep. The views
// hear all four notices only after the state is fully back to its defaults.
void FlexGrid::Reset() {
  // The room of every row goes too: a form unloaded after showing a large
  // catalogue keeps nothing of it.
  std::vector<RowData>(2).swap(rows_);
  texts_ = TextBlocks();
  ++textRevision_;
  cols_ = 2;
  colWidths_.assign(2, kDefaultColWidth);
  colAligns_.assign(2, kAlignGeneral);
  fontNames_.clear();
  row_ = 1;
  col_ = 0;
  topRow_ = 1;
  leftCol_ = 0;
  mouseRow_ = mouseCol_ = -1;
  redraw_ = true;
  selectsRows_ = false;
  ResetCommon();
  Notify([this](ModelObserver& o) {
    o.LayoutChanged();
    o.CellsChanged(0, 0, Rows() - 1, cols_ - 1);
    o.ScrollChanged(topRow_, leftCol_);
    o.CurrentCellChanged(row_, col_);
  });
}

// The count covers the row table's capacity, the room of the text blocks and each row's extras
// with their cell-format entries. Column widths, alignments and font names are not counted.
std::size_t FlexGrid::BytesHeld() const {
  std::size_t bytes = rows_.capacity() * sizeof(RowData) + texts_.room;
  for (const RowData& row : rows_) {
    if (row.extras)
      bytes += sizeof(RowExtras) + row.extras->cells.capacity() * sizeof(row.extras->cells[0]);
  }
  return bytes;
}

FlexGrid::HeldRows::HeldRows() = default;
FlexGrid::HeldRows::~HeldRows() = default;
FlexGrid::HeldRows::HeldRows(HeldRows&&) noexcept = default;
FlexGrid::HeldRows& FlexGrid::HeldRows::operator=(HeldRows&&) noexcept = default;

// The grid keeps only its first row. The held rows keep the column count and the font table, so
// that PutDataRows can check the one and renumber fonts with the other. When there are no data
// rows, only those two are taken.
FlexGrid::HeldRows FlexGrid::TakeDataRows() {
  HeldRows held;
  held.cols_ = cols_;
  held.fontNames_ = fontNames_;
  const int count = Rows() - FixedRows();
  if (count > 0) {
    Notify([count](ModelObserver& o) { o.RowsAboutToBeRemoved(FixedRows(), count); });
    // The whole row table is taken, so that no row moves (a catalogue's
    // hundreds of thousands of them): the header goes back to the grid and
    // leaves its slot empty.
    held.rows_.swap(rows_);
    held.texts_ = std::move(texts_);
    texts_ = TextBlocks();
    RowData& header = held.rows_.front();
    rows_.emplace_back();
    rows_.front().extras = std::move(header.extras);
    if (header.cells) {
      // The header's texts are copied into the grid's fresh blocks, and their size is taken off
      // the held blocks' live count, since those bytes are no longer used there.
      rows_.front().cells = texts_.Store(PackedBytes(header.cells));
      held.texts_.live -= PackedBytes(header.cells).size();
      header.cells = nullptr;
    }
    Notify([count](ModelObserver& o) { o.RowsRemoved(FixedRows(), count); });
  }
  ++textRevision_;
  // A current row among the taken rows moves back onto the header, and the scroll position is
  // clamped likewise.
  ClampCurrent();
  return held;
}

void FlexGrid::PutDataRows(HeldRows&& held) {
  // The held texts are packed for a fixed number of columns, so rows of another width are refused
  // with the Invalid Col value error.
  if (held.cols_ != cols_) throw Error(err::kInvalidColValue, "Invalid Col value");
  // The cells' fonts are numbered in the grid they were set in: renumber
  // them for this one's table where the two differ.
  if (held.fontNames_ != fontNames_) {
    std::vector<std::uint16_t> index;
    index.reserve(held.fontNames_.size());
    for (const std::string& name : held.fontNames_)
      index.push_back(FontIndex(name));
    for (RowData& row : held.rows_)
      if (row.extras)
        for (auto& [c, format] : row.extras->cells)
          if (format.set & CellFormat::kFont) format.font = index[format.font];
  }
  // Any data rows the grid has now are dropped first, with their own pair of removal notices; the
  // held rows then replace them, not join them.
  const int old = Rows() - FixedRows();
  if (old > 0) {
    Notify([old](ModelObserver& o) { o.RowsAboutToBeRemoved(FixedRows(), old); });
    for (auto row = rows_.begin() + FixedRows(); row != rows_.end(); ++row)
      DropCells(*row);
    rows_.resize(FixedRows());
    Notify([old](ModelObserver& o) { o.RowsRemoved(FixedRows(), old); });
  }
  const int count = held.Count();
  if (count > 0) {
    Notify([count](ModelObserver& o) { o.RowsAboutToBeInserted(FixedRows(), count); });
    // The held table and its texts become the grid's, the header (its
    // texts stored with them) in its empty slot.
    RowData& header = held.rows_.front();
    // The grid's header row and its texts move into the held table's empty first slot. That table
    // and its blocks then become the grid's whole, replacing the grid's own blocks.
    header.extras = std::move(rows_.front().extras);
    if (rows_.front().cells) header.cells = held.texts_.Store(PackedBytes(rows_.front().cells));
    rows_.swap(held.rows_);
    texts_ = std::move(held.texts_);
    Notify([count](ModelObserver& o) { o.RowsInserted(FixedRows(), count); });
  }
  // Resetting `held` releases what it still holds after the swap, which is the grid's former row
  // table.
  held = HeldRows();
  ++textRevision_;
  ClampCurrent();
}

// Gives up the row table's spare capacity, for example after rows were added one by one.
void FlexGrid::FitRowRoom() { rows_.shrink_to_fit(); }

// ---- checks ----

void FlexGrid::CheckRow(int row) const {
  // Rows are checked against the current count, so an index valid before a reshape may be refused
  // after it.
  if (row < 0 || row >= Rows()) throw Error(err::kInvalidRowValue, "Invalid Row value");
}

void FlexGrid::CheckCol(int col) const {
  if (col < 0 || col >= cols_) throw Error(err::kInvalidColValue, "Invalid Col value");
}

void FlexGrid::CheckCell(int row, int col) const {
  CheckRow(row);
  CheckCol(col);
}

// ---- notifications ----

void FlexGrid::CellChanged(int row, int col) {
  // With redraw off, cell notices are not sent; turning redraw back on sends one notice for all
  // cells instead.
  if (!redraw_) return;
  Notify([row, col](ModelObserver& o) { o.CellsChanged(row, col, row, col); });
}

void FlexGrid::AllCellsChanged() {
  if (!redraw_) return;
  Notify([this](ModelObserver& o) { o.CellsChanged(0, 0, Rows() - 1, cols_ - 1); });
}

// ---- shape ----

void FlexGrid::Rows(int count) {
  // The row count can never drop below the fixed rows.
  if (count < FixedRows()) throw Error(err::kInvalidRowValue, "Invalid Row value");
  const int old = Rows();
  if (count == old) return;
  ++textRevision_;
  if (count > old) {
    Notify([old, count](ModelObserver& o) { o.RowsAboutToBeInserted(old, count - old); });
    // Added rows hold no texts and no extras until cells are written.
    rows_.resize(static_cast<std::size_t>(count));
    Notify([old, count](ModelObserver& o) { o.RowsInserted(old, count - old); });
  } else {
    Notify([old, count](ModelObserver& o) { o.RowsAboutToBeRemoved(count, old - count); });
    // The texts of the removed rows are released before the table shrinks, and CompactTexts then
    // reclaims that room.
    for (auto row = rows_.begin() + count; row != rows_.end(); ++row)
      DropCells(*row);
    rows_.resize(static_cast<std::size_t>(count));
    CompactTexts();
    Notify([old, count](ModelObserver& o) { o.RowsRemoved(count, old - count); });
  }
  ClampCurrent();
}

void FlexGrid::Cols(int count) {
  // At least one column must remain.
  if (count < 1) throw Error(err::kInvalidColValue, "Invalid Col value");
  if (count == cols_) return;
  ++textRevision_;
  for (RowData& row : rows_) {
    if (row.cells) {
      // Repack reads the bytes still stored for the row, so it has to run before DropCells
      // releases them; it also needs cols_ at its old value, which is why cols_ changes only after
      // the loop.
      const std::string packed = Repack(PackedBytes(row.cells), cols_, count);
      DropCells(row);
      if (!packed.empty()) row.cells = texts_.Store(packed);
    }
    if (row.extras) {
      auto& cells = row.extras->cells;
      // Cell formats of the removed columns are erased; formats of the columns that remain keep
      // their place.
      cells.erase(std::remove_if(cells.begin(), cells.end(),
                                 [count](const auto& entry) { return entry.first >= count; }),
                  cells.end());
    }
  }
  cols_ = count;
  CompactTexts();
  colWidths_.resize(static_cast<std::size_t>(count), kDefaultColWidth);
  colAligns_.resize(static_cast<std::size_t>(count), kAlignGeneral);
  Notify([](ModelObserver& o) { o.LayoutChanged(); });
  AllCellsChanged();
  ClampCurrent();
}

// Only notices are sent; no leave or enter handlers run. For example, shrinking 10 rows to 5 while
// row 9 is current makes row 4 current. The top row stays between 1 and MaxTopRow and the left
// column between 0 and MaxLeftCol.
void FlexGrid::ClampCurrent() {
  const int row = std::min(row_, Rows() - 1);
  const int col = std::min(col_, cols_ - 1);
  if (row != row_ || col != col_) {
    row_ = row;
    col_ = col;
    Notify([row, col](ModelObserver& o) { o.CurrentCellChanged(row, col); });
  }
  const int top = std::clamp(topRow_, 1, MaxTopRow());
  const int left = std::clamp(leftCol_, 0, MaxLeftCol());
  if (top != topRow_ || left != leftCol_) {
    topRow_ = top;
    leftCol_ = left;
    Notify([top, left](ModelObserver& o) { o.ScrollChanged(top, left); });
  }
}

// ---- current cell ----

void FlexGrid::Row(int row) {
  CheckRow(row);
  MoveTo(row, col_);
}

void FlexGrid::Col(int col) {
  CheckCol(col);
  MoveTo(row_, col);
}

void FlexGrid::SetCurrentCell(int row, int col) {
  CheckCell(row, col);
  MoveTo(row, col);
}

// OnLeaveCell may veto the move by setting keepCell_; `leaving_` is saved and restored, even when
// the handler throws, so a move made from inside the handler leaves the outer state as it was.
void FlexGrid::MoveTo(int row, int col) {
  if (row == row_ && col == col_) return;
  if (OnLeaveCell) {
    const bool outer = leaving_;
    leaving_ = true;
    keepCell_ = false;
    try {
      OnLeaveCell();
    } catch (...) {
      leaving_ = outer;
      throw;
    }
    leaving_ = outer;
    // std::exchange also clears the veto, so it holds for this move only.
    if (std::exchange(keepCell_, false)) return;
  }
  // The handler may have reshaped the grid or moved the cell itself.
  CheckCell(row, col);
  if (row == row_ && col == col_) return;
  row_ = row;
  col_ = col;
  Notify([row, col](ModelObserver& o) { o.CurrentCellChanged(row, col); });
  // OnEnterCell runs only after views hear of the new cell, so it sees the grid in its new state.
  if (OnEnterCell) OnEnterCell();
}

// ---- texts ----

std::string FlexGrid::TextMatrix(int row, int col) const { return std::string(TextView(row, col)); }

// The row's texts are edited in a copy. If the new text would make the row too long, SetCellText
// throws before StoreCells runs, so the row keeps what it had.
void FlexGrid::TextMatrix(int row, int col, std::string_view text) {
  CheckCell(row, col);
  RowData& data = rows_[static_cast<std::size_t>(row)];
  std::string packed(PackedBytes(data.cells));
  SetCellText(packed, col, cols_, text);
  StoreCells(data, packed);
  CompactTexts();
  ++textRevision_;
  CellChanged(row, col);
}

// The item's tab-separated fields fill the columns from the left. Fields beyond the last column
// are dropped, and missing ones leave empty cells. For example, with 3 columns "a\tbc" gives ends
// 1, 3, 3. An item of only tabs stores nothing.
void FlexGrid::FillRow(RowData& row, std::string_view item) {
  if (item.empty()) return;
  // The length check counts the tabs as well, so it can refuse an item whose cell texts alone
  // would fit.
  if (item.size() > kMaxRowText) throw Error(err::kOverflow, "Overflow: row text too long");
  std::string packed;
  packed.reserve(HeaderBytes(cols_) + item.size());
  packed.resize(HeaderBytes(cols_));
  std::size_t pos = 0;
  std::uint32_t end = 0;
  for (int k = 0; k < cols_; ++k) {
    if (pos != std::string_view::npos) {
      const std::size_t tab = item.find('\t', pos);
      const std::string_view field =
          item.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos);
      packed.append(field);
      end += static_cast<std::uint32_t>(field.size());
      pos = tab == std::string_view::npos ? tab : tab + 1;
    }
    SetEndOf(packed, k, end);
  }
  if (end != 0) row.cells = texts_.Store(packed);
}

// Appending only adds rows at the end, so no current-cell clamp follows.
void FlexGrid::AppendRow(RowData&& row) {
  const int index = Rows();
  Notify([index](ModelObserver& o) { o.RowsAboutToBeInserted(index, 1); });
  rows_.push_back(std::move(row));
  ++textRevision_;
  Notify([index](ModelObserver& o) { o.RowsInserted(index, 1); });
}

void FlexGrid::AddItem(std::string_view item) {
  RowData row;
  FillRow(row, item);
  AppendRow(std::move(row));
}

void FlexGrid::AddItem(std::string_view item, int index) {
  // Rows() is allowed, and it appends; an index below the fixed rows is refused, so no data row
  // can go above the header.
  if (index < FixedRows() || index > Rows())
    throw Error(err::kInvalidRowValue, "Invalid Row value");
  RowData row;
  FillRow(row, item);
  Notify([index](ModelObserver& o) { o.RowsAboutToBeInserted(index, 1); });
  // The current row keeps its number, so after an insert above it the current cell is the row that
  // moved down into that place.
  rows_.insert(rows_.begin() + index, std::move(row));
  ++textRevision_;
  Notify([index](ModelObserver& o) { o.RowsInserted(index, 1); });
  ClampCurrent();
}

void FlexGrid::RemoveItem(int index) {
  // Fixed rows cannot be removed; as with inserting, the current row keeps its number rather than
  // following the row that was current.
  if (index < FixedRows() || index >= Rows())
    throw Error(err::kInvalidRowValue, "Invalid Row value");
  Notify([index](ModelObserver& o) { o.RowsAboutToBeRemoved(index, 1); });
  DropCells(rows_[static_cast<std::size_t>(index)]);
  rows_.erase(rows_.begin() + index);
  CompactTexts();
  ++textRevision_;
  Notify([index](ModelObserver& o) { o.RowsRemoved(index, 1); });
  ClampCurrent();
}

// Empties every cell, fixed rows included, and drops all cell formats while keeping the row count
// and column layout. A row's extras go entirely unless they hold a set row height. The font table
// is kept.
void FlexGrid::Clear() {
  ++textRevision_;
  texts_ = TextBlocks();
  for (RowData& row : rows_) {
    row.cells = nullptr;
    if (row.extras) {
      if (row.extras->height < 0)
        row.extras.reset();
      else
        row.extras->cells.clear();
    }
  }
  AllCellsChanged();
}

// ---- cell formats ----

const FlexGrid::CellFormat* FlexGrid::FindFormat(int row, int col) const {
  const auto& extras = rows_[static_cast<std::size_t>(row)].extras;
  if (!extras) return nullptr;
  for (const auto& [c, format] : extras->cells)
    if (c == col) return &format;
  return nullptr;
}

// Format entries are kept sorted by column. A cell without one gets a blank format with no flags
// set, so it changes nothing until a flag is added.
FlexGrid::CellFormat& FlexGrid::EditFormat(int row, int col) {
  auto& extras = rows_[static_cast<std::size_t>(row)].extras;
  if (!extras) extras = std::make_unique<RowExtras>();
  auto& cells = extras->cells;
  auto it = std::lower_bound(cells.begin(), cells.end(), col,
                             [](const auto& entry, int c) { return entry.first < c; });
  if (it == cells.end() || it->first != col) it = cells.insert(it, {col, CellFormat{}});
  return it->second;
}

// Names are compared exactly. The table can grow to 65536 names, since numbers 0 to 65535 fit a
// uint16; a further new name is refused with error 380.
std::uint16_t FlexGrid::FontIndex(std::string_view name) {
  for (std::size_t i = 0; i < fontNames_.size(); ++i)
    if (fontNames_[i] == name) return static_cast<std::uint16_t>(i);
  if (fontNames_.size() > std::numeric_limits<std::uint16_t>::max())
    throw Error(kInvalidPropertyValue, "Invalid property value: too many cell fonts");
  fontNames_.emplace_back(name);
  return static_cast<std::uint16_t>(fontNames_.size() - 1);
}

// Starts from the grid's own properties, with fixed rows on kFixedBackColor, then overrides only
// the formats whose flag is set in the cell's entry.
CellStyle FlexGrid::CellStyleAt(int row, int col) const {
  CheckCell(row, col);
  CellStyle style;
  style.backColor = row < FixedRows() ? kFixedBackColor : BackColor();
  style.foreColor = ForeColor();
  style.alignment = colAligns_[static_cast<std::size_t>(col)];
  style.fontName = FontName();
  style.fontSize = FontSize();
  style.fontBold = FontBold();
  style.fontItalic = FontItalic();
  if (const CellFormat* f = FindFormat(row, col)) {
    if (f->set & CellFormat::kBack) style.backColor = f->back;
    if (f->set & CellFormat::kFore) style.foreColor = f->fore;
    if (f->set & CellFormat::kAlign) style.alignment = f->alignment;
    if (f->set & CellFormat::kFont) style.fontName = fontNames_[f->font];
    if (f->set & CellFormat::kSize) style.fontSize = f->size;
    if (f->set & CellFormat::kBold) style.fontBold = f->bold;
    if (f->set & CellFormat::kItalic) style.fontItalic = f->italic;
  }
  return style;
}

// Sets one format of a cell: the cell is checked first, then `value` gives
// what is stored (or refuses it), then the cell's views are told.
template <typename Field, typename Give>
void FlexGrid::SetFormat(int row, int col, Field CellFormat::*field, std::uint8_t flag,
                         const Give& value) {
  // The value is produced, and may be refused, before EditFormat runs, so a refused value leaves
  // no empty format entry behind.
  CheckCell(row, col);
  const Field given = value();
  CellFormat& f = EditFormat(row, col);
  f.*field = given;
  f.set |= flag;
  CellChanged(row, col);
}

Color FlexGrid::CellBackColor() const { return CellStyleAt(row_, col_).backColor; }
void FlexGrid::CellBackColorAt(int row, int col, Color color) {
  SetFormat(row, col, &CellFormat::back, CellFormat::kBack, [&] { return color; });
}
// The forms without a row and column apply to the current cell.
void FlexGrid::CellBackColor(Color color) { CellBackColorAt(row_, col_, color); }

Color FlexGrid::CellForeColor() const { return CellStyleAt(row_, col_).foreColor; }
void FlexGrid::CellForeColorAt(int row, int col, Color color) {
  SetFormat(row, col, &CellFormat::fore, CellFormat::kFore, [&] { return color; });
}
void FlexGrid::CellForeColor(Color color) { CellForeColorAt(row_, col_, color); }

int FlexGrid::CellAlignment() const { return CellStyleAt(row_, col_).alignment; }
void FlexGrid::CellAlignmentAt(int row, int col, int alignment) {
  SetFormat(row, col, &CellFormat::alignment, CellFormat::kAlign, [&] {
    CheckAlignment(alignment);
    return static_cast<std::uint8_t>(alignment);
  });
}
void FlexGrid::CellAlignment(int alignment) { CellAlignmentAt(row_, col_, alignment); }

std::string FlexGrid::CellFontName() const { return CellStyleAt(row_, col_).fontName; }
void FlexGrid::CellFontNameAt(int row, int col, std::string_view name) {
  // The cell stores only the font's number in the grid's table; a name, once added, stays in the
  // table until Reset.
  SetFormat(row, col, &CellFormat::font, CellFormat::kFont, [&] { return FontIndex(name); });
}
void FlexGrid::CellFontName(std::string_view name) { CellFontNameAt(row_, col_, name); }

double FlexGrid::CellFontSize() const { return CellStyleAt(row_, col_).fontSize; }
void FlexGrid::CellFontSizeAt(int row, int col, double points) {
  SetFormat(row, col, &CellFormat::size, CellFormat::kSize, [&] {
    // Written as !(points > 0) so that NaN is refused along with zero and negative sizes.
    if (!(points > 0)) throw Error(kInvalidPropertyValue, "Invalid property value");
    return points;
  });
}
void FlexGrid::CellFontSize(double points) { CellFontSizeAt(row_, col_, points); }

bool FlexGrid::CellFontBold() const { return CellStyleAt(row_, col_).fontBold; }
void FlexGrid::CellFontBoldAt(int row, int col, bool bold) {
  SetFormat(row, col, &CellFormat::bold, CellFormat::kBold, [&] { return bold; });
}
void FlexGrid::CellFontBold(bool bold) { CellFontBoldAt(row_, col_, bold); }

bool FlexGrid::CellFontItalic() const { return CellStyleAt(row_, col_).fontItalic; }
void FlexGrid::CellFontItalicAt(int row, int col, bool italic) {
  SetFormat(row, col, &CellFormat::italic, CellFormat::kItalic, [&] { return italic; });
}
void FlexGrid::CellFontItalic(bool italic) { CellFontItalicAt(row_, col_, italic); }

// ---- columns and rows ----

int FlexGrid::ColWidth(int col) const {
  CheckCol(col);
  return colWidths_[static_cast<std::size_t>(col)];
}

void FlexGrid::ColWidth(int col, int width) {
  CheckCol(col);
  // -1 returns the column to the default width, and zero is allowed; any other negative width is
  // refused.
  if (width < -1) throw Error(kInvalidPropertyValue, "Invalid property value");
  colWidths_[static_cast<std::size_t>(col)] = width == -1 ? kDefaultColWidth : width;
  Notify([](ModelObserver& o) { o.LayoutChanged(); });
}

int FlexGrid::ColAlignment(int col) const {
  CheckCol(col);
  return colAligns_[static_cast<std::size_t>(col)];
}

void FlexGrid::ColAlignment(int col, int alignment) {
  CheckCol(col);
  CheckAlignment(alignment);
  colAligns_[static_cast<std::size_t>(col)] = alignment;
  Notify([](ModelObserver& o) { o.LayoutChanged(); });
  AllCellsChanged();
}

int FlexGrid::RowHeight(int row) const {
  CheckRow(row);
  const auto& extras = rows_[static_cast<std::size_t>(row)].extras;
  // A row shows the default height when it has no extras or its stored height is -1.
  return extras && extras->height >= 0 ? extras->height : kDefaultRowHeight;
}

void FlexGrid::RowHeight(int row, int height) {
  CheckRow(row);
  if (height < -1) throw Error(kInvalidPropertyValue, "Invalid property value");
  auto& extras = rows_[static_cast<std::size_t>(row)].extras;
  if (!extras) {
    // Setting -1 on a row without extras changes nothing; on a row that has them, -1 is stored and
    // read back as the default.
    if (height == -1) return;
    extras = std::make_unique<RowExtras>();
  }
  extras->height = height;
  Notify([](ModelObserver& o) { o.LayoutChanged(); });
}

// ---- painting ----

void FlexGrid::Redraw(bool redraw) {
  // Turning redraw off only announces the property; turning it on also refreshes all cells and
  // asks for a repaint, to catch up on changes made meanwhile.
  if (redraw == redraw_) return;
  redraw_ = redraw;
  NotifyProperty(Property::Redraw);
  if (redraw_) {
    AllCellsChanged();
    Notify([](ModelObserver& o) { o.RepaintRequested(); });
  }
}

void FlexGrid::SelectsRows(bool rows) {
  if (rows == selectsRows_) return;
  selectsRows_ = rows;
  Notify([](ModelObserver& o) { o.RepaintRequested(); });
}

// ---- keyboard navigation ----

bool FlexGrid::NavigateByKey(int keyCode, int shift) {
  const bool ctrl = (shift & kCtrlMask) != 0;
  const int last = Rows() - 1;
  int row = row_;
  int col = col_;
  int page = 0;
  // `page` counts the rows that fit whole below the fixed area, starting at the top row. For
  // example, with room 1000, fixed height 240 and rows of 240, rows three and four end at 960 and
  // 1200, so page is 3.
  if (keyCode == kKeyPageUp || keyCode == kKeyPageDown) {
    page = 1;
    const int room = RoomHeight();
    int bottom = FixedHeight();
    for (int r = topRow_ + 1; r <= last; ++r) {
      bottom += RowHeight(r - 1);
      if (bottom + RowHeight(r) > room) break;
      ++page;
    }
  }
  switch (keyCode) {
  case kKeyLeft:
    col = std::max(0, col - 1);
    break;
  case kKeyRight:
    col = std::min(cols_ - 1, col + 1);
    break;
  case kKeyUp:
    row = std::max(FixedRows(), row - 1);
    break;
  case kKeyDown:
    row = std::min(last, row + 1);
    break;
  case kKeyHome:
    col = 0;
    if (ctrl) row = FixedRows();
    break;
  case kKeyEnd:
    col = cols_ - 1;
    if (ctrl) row = last;
    break;
  case kKeyPageUp:
    row = std::max(FixedRows(), row - page);
    break;
  case kKeyPageDown:
    row = std::min(last, row + page);
    break;
  // Keys the grid does not navigate by are returned as unhandled, so the caller can treat them as
  // it would otherwise.
  default:
    return false;
  }
  // With no data rows the key still counts as handled, but nothing moves.
  if (last < FixedRows()) return true; // no data row to move to
  row = std::clamp(row, FixedRows(), last);
  // Going through SetCurrentCell runs the leave and enter handlers. EnsureVisible then scrolls to
  // whatever cell is current afterwards, which is the old cell if the move was vetoed.
  SetCurrentCell(row, col);
  EnsureVisible(row_, col_);
  return true;
}

} // namespace belvane::grid
