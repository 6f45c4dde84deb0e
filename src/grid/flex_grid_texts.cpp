// The blocks the grid's rows keep their packed texts in.

#include "grid/flex_grid.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace belvane::grid {

namespace {

// The first block is small (most grids hold a few rows), the next ones
// twice the one before, up to a size where the room a block leaves free at
// its end is little beside what it holds.
constexpr std::size_t kFirstBlockBytes = 256;
constexpr std::size_t kMostBlockBytes = 64 * 1024;
// Unused bytes below this are left alone: storing afresh would gain little.
constexpr std::size_t kUnusedKept = 16 * 1024;

} // namespace

FlexGrid::TextBlocks::TextBlocks(TextBlocks&& other) noexcept { *this = std::move(other); }

// The blocks taken leave none behind: what is moved from is as new, and
// never stores into blocks it no longer has.
FlexGrid::TextBlocks& FlexGrid::TextBlocks::operator=(TextBlocks&& other) noexcept {
  if (this == &other) return *this;
  blocks = std::exchange(other.blocks, {});
  room = std::exchange(other.room, 0);
  next = std::exchange(other.next, nullptr);
  left = std::exchange(other.left, 0);
  given = std::exchange(other.given, 0);
  live = std::exchange(other.live, 0);
  return *this;
}

char* FlexGrid::TextBlocks::Allocate(std::size_t bytes) {
  if (bytes > left) {
    std::size_t size = blocks.empty() ? kFirstBlockBytes : std::min(2 * room, kMostBlockBytes);
    size = std::max(size, bytes);
    blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    room += size;
    next = blocks.back().get();
    left = size;
  }
  char* at = next;
  next += bytes;
  left -= bytes;
  given += bytes;
  live += bytes;
  return at;
}

const char* FlexGrid::TextBlocks::Store(std::string_view bytes) {
  char* at = Allocate(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  return at;
}

void FlexGrid::StoreCells(RowData& row, std::string_view packed) {
  DropCells(row);
  if (!packed.empty()) row.cells = texts_.Store(packed);
}

void FlexGrid::DropCells(RowData& row) {
  if (!row.cells) return;
  texts_.live -= PackedBytes(row.cells).size();
  row.cells = nullptr;
}

void FlexGrid::CompactTexts() {
  const std::size_t unused = texts_.given - texts_.live;
  if (unused <= kUnusedKept || unused <= texts_.live) return;
  TextBlocks fresh;
  for (RowData& row : rows_)
    if (row.cells) row.cells = fresh.Store(PackedBytes(row.cells));
  texts_ = std::move(fresh);
}

} // namespace belvane::grid
