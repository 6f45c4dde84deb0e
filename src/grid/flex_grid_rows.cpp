// Rows added whole: from their cells, and copied from a grid (the results
// of a search), their texts packed straight into the grid's blocks.

#include "grid/flex_grid.hpp"
#include "grid/row_storage.hpp"
#include "text/error.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

namespace belvane::grid {

using packed::EndOf;
using packed::HeaderBytes;
using packed::kMaxRowText;
using packed::SetEndOf;

void FlexGrid::AddItemCells(std::span<const std::string_view> cells) {
  const std::size_t used = std::min(cells.size(), static_cast<std::size_t>(cols_));
  std::size_t total = 0;
  for (std::size_t k = 0; k < used; ++k)
    total += cells[k].size();
  if (total > kMaxRowText) throw Error(err::kOverflow, "Overflow: row text too long");
  RowData row;
  if (total != 0) {
    // Packed straight into the text blocks.
    char* packed = texts_.Allocate(HeaderBytes(cols_) + total);
    row.cells = packed;
    char* texts = packed + HeaderBytes(cols_);
    std::uint32_t end = 0;
    for (int k = 0; k < cols_; ++k) {
      if (static_cast<std::size_t>(k) < used && !cells[k].empty()) {
        std::memcpy(texts + end, cells[k].data(), cells[k].size());
        end += static_cast<std::uint32_t>(cells[k].size());
      }
      SetEndOf(packed, k, end);
    }
    // A tab inside a cell moves the cells after it on, as in AddItem: the
    // texts are looked through once, after they are copied.
    if (std::memchr(texts, '\t', total) != nullptr) {
      DropCells(row);
      std::string joined;
      for (std::size_t j = 0; j < cells.size(); ++j) {
        if (j) joined += '\t';
        joined += cells[j];
      }
      AddItem(joined);
      return;
    }
  }
  AppendRow(std::move(row));
}

FlexGrid::RowData FlexGrid::CopiedRow(const FlexGrid& source, int sourceRow, int count,
                                      std::string_view next, bool withFormats) {
  const int copied = std::min(count, cols_);
  const RowData& of = source.rows_[static_cast<std::size_t>(sourceRow)];
  const char* from = of.cells;
  const std::uint32_t copiedBytes = !from || copied == 0 ? 0 : EndOf(from, copied - 1);
  const std::size_t nextBytes = copied < cols_ ? next.size() : 0;
  const std::size_t total = copiedBytes + nextBytes;
  if (total > kMaxRowText) throw Error(err::kOverflow, "Overflow: row text too long");
  RowData row;
  if (total != 0) {
    // The copied cells keep their end offsets; the next cell and every
    // empty one after it end where the texts end.
    // Packed straight into the text blocks, which a new block leaves where
    // they are: `from` and `next` may lie in this grid's.
    char* packed = texts_.Allocate(HeaderBytes(cols_) + total);
    if (from)
      std::memcpy(packed, from, HeaderBytes(copied));
    else
      std::memset(packed, 0, HeaderBytes(copied));
    for (int k = copied; k < cols_; ++k)
      SetEndOf(packed, k, static_cast<std::uint32_t>(total));
    char* texts = packed + HeaderBytes(cols_);
    if (copiedBytes != 0) std::memcpy(texts, from + HeaderBytes(source.cols_), copiedBytes);
    if (nextBytes != 0) std::memcpy(texts + copiedBytes, next.data(), nextBytes);
    row.cells = packed;
  }
  if (withFormats && of.extras) {
    const auto& cells = of.extras->cells; // sorted by column
    const auto end = std::lower_bound(cells.begin(), cells.end(), copied,
                                      [](const auto& entry, int c) { return entry.first < c; });
    if (end != cells.begin()) {
      row.extras = std::make_unique<RowExtras>();
      row.extras->cells.assign(cells.begin(), end);
    }
  }
  return row;
}

void FlexGrid::AddItemFrom(const FlexGrid& source, int sourceRow, int count, std::string_view next,
                           bool withFormats) {
  source.CheckRow(sourceRow);
  if (count < 0 || count > source.cols_) throw Error(err::kInvalidColValue, "Invalid Col value");
  AppendRow(CopiedRow(source, sourceRow, count, next, withFormats));
}

void FlexGrid::MakeCopiedRows(const FlexGrid& source, std::span<const int> sourceRows, int count,
                              bool withFormats, std::vector<RowData>& made) {
  const RowData* from = source.rows_.data();
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < sourceRows.size(); ++k) {
    // A search's rows lie far apart in a large list: the rows to be copied
    // soon are asked for now, their entry first, then their texts.
    if (k + 2 * kAhead < sourceRows.size()) __builtin_prefetch(from + sourceRows[k + 2 * kAhead]);
    if (k + kAhead < sourceRows.size()) __builtin_prefetch(from[sourceRows[k + kAhead]].cells);
    char number[16];
    const char* end = std::to_chars(number, number + sizeof number, sourceRows[k]).ptr;
    made.push_back(CopiedRow(source, sourceRows[k], count,
                             std::string_view(number, static_cast<std::size_t>(end - number)),
                             withFormats));
  }
}

void FlexGrid::AddItemsFrom(const FlexGrid& source, std::span<const int> sourceRows, int count,
                            bool withFormats) {
  if (count < 0 || count > source.cols_) throw Error(err::kInvalidColValue, "Invalid Col value");
  for (int r : sourceRows)
    source.CheckRow(r);
  if (sourceRows.empty()) return;
  // The rows are made apart first: an error leaves the grid as it was, and
  // views hear of the rows once.
  std::vector<RowData> made;
  made.reserve(sourceRows.size());
  try {
    MakeCopiedRows(source, sourceRows, count, withFormats, made);
  } catch (...) {
    // Their texts were given room in this grid's blocks: no row keeps them.
    for (RowData& row : made)
      DropCells(row);
    throw;
  }
  const int index = Rows();
  const int added = static_cast<int>(made.size());
  Notify([index, added](ModelObserver& o) { o.RowsAboutToBeInserted(index, added); });
  rows_.insert(rows_.end(), std::make_move_iterator(made.begin()),
               std::make_move_iterator(made.end()));
  ++textRevision_;
  Notify([index, added](ModelObserver& o) { o.RowsInserted(index, added); });
}

} // namespace belvane::grid
