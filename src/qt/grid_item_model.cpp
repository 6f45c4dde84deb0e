// The grid model as Qt's item model (grid_item_model.hpp).
#include "qt/grid_item_model.hpp"

#include "forms/controls.hpp"
#include "grid/flag_glyphs.hpp"
#include "qt/control_view.hpp"
#include "text/number.hpp"

#include <QBrush>
#include <QWidget>

#include <algorithm>

namespace belvane::qt {

namespace {

// The flag font and its two glyph texts come from the grid's own definitions, so this file and the
// grid code cannot disagree about them.
constexpr std::string_view kFlagFont = grid::kFlagFont, kTicked = grid::kTicked,
                           kEmpty = grid::kUnticked;
// Font names are compared without regard to case; each char goes through unsigned char because
// std::tolower is undefined for negative values other than EOF.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

} // namespace

// General alignment looks at the text: numeric text goes right and other text goes left, both
// centred vertically.
Qt::Alignment AlignmentOf(int code, std::string_view text) {
  if (code == grid::kAlignGeneral)
    return (text::IsNumeric(text) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  // The other codes pack two choices into one number, with the horizontal part as code / 3 and the
  // vertical part as code % 3. For example, 5 gives 5 / 3 = 1 (centred) and 5 % 3 = 2 (bottom).
  const Qt::Alignment horizontal = code / 3 == 0   ? Qt::AlignLeft
                                   : code / 3 == 1 ? Qt::AlignHCenter
                                                   : Qt::AlignRight;
  const Qt::Alignment vertical = code % 3 == 0   ? Qt::AlignTop
                                 : code % 3 == 1 ? Qt::AlignVCenter
                                                 : Qt::AlignBottom;
  return horizontal | vertical;
}

FlagGlyph FlagGlyphOf(const grid::CellStyle& style, std::string_view text) {
  // A cell shows a flag box only when its font is the flag font; the same text in any other font
  // stays plain text.
  if (!SameNameIgnoringCase(style.fontName, kFlagFont)) return FlagGlyph::None;
  if (text == kTicked) return FlagGlyph::Ticked;
  if (text == kEmpty) return FlagGlyph::Empty;
  return FlagGlyph::None;
}

// ---- GridItemModel ----

GridItemModel::GridItemModel(const forms::FlexGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(&grid), rows_(grid.Rows() - 1), cols_(grid.Cols()) {}

// A table model has no children, so any valid parent has no rows or columns.
int GridItemModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int GridItemModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cols_;
}

// Cells are only enabled, never selectable or editable, so a view cannot change the grid through
// this model.
Qt::ItemFlags GridItemModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant GridItemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Model row r reads grid row r + 1, because grid row 0 is shown as the horizontal header
  // instead.
  return CellData(index.row() + 1, index.column(), role);
}

QVariant GridItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  return CellData(0, section, role);
}

QVariant GridItemModel::CellData(int row, int col, int role) const {
  // This guards against an index the grid no longer has and against a detached grid, returning an
  // empty variant for both.
  if (!grid_ || row < 0 || col < 0 || row >= grid_->Rows() || col >= grid_->Cols()) return {};
  switch (role) {
  case Qt::DisplayRole:
    return ToQString(grid_->TextView(row, col));
  case Qt::ToolTipRole:
    // The tool tip is one text for the whole grid, shared by every cell and the header.
    if (grid_->ToolTipText().empty()) return {};
    return ToQString(grid_->ToolTipText());
  default:
    break;
  }
  // The style is only looked up for the roles that need it, after text and tool tip have already
  // returned.
  const grid::CellStyle style = grid_->CellStyleAt(row, col);
  switch (role) {
  case Qt::BackgroundRole:
    return QBrush(ToQColor(style.backColor));
  case Qt::ForegroundRole:
    return QBrush(ToQColor(style.foreColor));
  case Qt::FontRole:
    return ToQFont(style.fontName, style.fontSize, style.fontBold, style.fontItalic);
  case Qt::TextAlignmentRole:
    return static_cast<int>(AlignmentOf(style.alignment, grid_->TextView(row, col)));
  case Qt::CheckStateRole:
    // A flag cell reports Checked or Unchecked, so assistive technology can read the tick and not
    // the glyph.
    switch (FlagGlyphOf(style, grid_->TextView(row, col))) {
    case FlagGlyph::Ticked:
      return Qt::Checked;
    case FlagGlyph::Empty:
      return Qt::Unchecked;
    case FlagGlyph::None:
      return {};
    }
    return {};
  default:
    return {};
  }
}

void GridItemModel::AboutToInsert(int firstRow, int count) {
  const int first = firstRow - 1;
  // The insert is only announced when nothing is pending and the shown row count still matches the
  // grid. Otherwise, Insert finds no pending change and rebuilds the whole model.
  if (!grid_ || pending_ || count <= 0 || first < 0 || first > rows_ || rows_ != grid_->Rows() - 1)
    return;
  // For example, grid rows 3 and 4 (firstRow 3, count 2) open model rows 2 to 3.
  beginInsertRows({}, first, first + count - 1);
  pending_ = Pending{true, first, count};
}

void GridItemModel::Insert(int firstRow, int count) {
  if (!grid_) return;
  if (!Finish(true, firstRow - 1, count)) Reshape();
}

void GridItemModel::AboutToRemove(int firstRow, int count) {
  const int first = firstRow - 1;
  // A removal must lie wholly inside the rows shown: first + count may equal rows_ but must not
  // exceed it.
  if (!grid_ || pending_ || count <= 0 || first < 0 || first + count > rows_ ||
      rows_ != grid_->Rows() - 1)
    return;
  beginRemoveRows({}, first, first + count - 1);
  pending_ = Pending{false, first, count};
}

void GridItemModel::Remove(int firstRow, int count) {
  if (!grid_) return;
  if (!Finish(false, firstRow - 1, count)) Reshape();
}

// The pending change is always closed with its announced count, so Qt's begin and end calls stay
// paired. It returns true only when the notice matches and the grid agrees with the new count;
// otherwise the caller resets the model.
bool GridItemModel::Finish(bool insert, int first, int count) {
  if (!pending_) return false;
  const Pending change = *pending_;
  pending_.reset();
  if (change.insert) {
    rows_ += change.count;
    endInsertRows();
  } else {
    rows_ -= change.count;
    endRemoveRows();
  }
  return change.insert == insert && change.first == first && change.count == count &&
         rows_ == grid_->Rows() - 1;
}

void GridItemModel::Changed(int firstRow, int firstCol, int lastRow, int lastCol) {
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, cols_ - 1);
  if (firstCol > lastCol) return;
  // A range starting at grid row 0 or above it includes the header.
  if (firstRow <= 0) emit headerDataChanged(Qt::Horizontal, firstCol, lastCol);
  // Grid rows become model rows and are clipped to those shown. For example, grid rows 0 to 4 with
  // 10 shown rows give model rows 0 to 3.
  const int first = std::max(firstRow, 1) - 1;
  const int last = std::min(lastRow - 1, rows_ - 1);
  if (first <= last) emit dataChanged(index(first, firstCol), index(last, lastCol));
}

void GridItemModel::Reshape(bool always) {
  // While a row change is open, a reset would break Qt's begin and end pairing, so it waits for
  // Finish.
  if (!grid_ || pending_) return;
  if (!always && rows_ == grid_->Rows() - 1 && cols_ == grid_->Cols()) return;
  beginResetModel();
  rows_ = grid_->Rows() - 1;
  cols_ = grid_->Cols();
  endResetModel();
}

} // namespace belvane::qt
