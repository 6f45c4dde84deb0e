// How a grid row is kept: its packed texts and its formats. For the grid's
// own files only.
//
// A row has no texts while all its cells are empty; otherwise they start
// with one 32-bit end offset per column, followed by the cell texts one
// after the other. Cell k spans [end(k-1), end(k)) of the text part.

#pragma once

#include "grid/flex_grid.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace belvane::grid::packed {

inline constexpr std::size_t kOffsetBytes = sizeof(std::uint32_t);
inline constexpr std::size_t kMaxRowText = std::numeric_limits<std::uint32_t>::max();

inline std::uint32_t EndOf(const char* packed, int col) {
  std::uint32_t end;
  std::memcpy(&end, packed + static_cast<std::size_t>(col) * kOffsetBytes, kOffsetBytes);
  return end;
}

inline void SetEndOf(char* packed, int col, std::uint32_t end) {
  std::memcpy(packed + static_cast<std::size_t>(col) * kOffsetBytes, &end, kOffsetBytes);
}

inline std::size_t HeaderBytes(int cols) { return static_cast<std::size_t>(cols) * kOffsetBytes; }

} // namespace belvane::grid::packed

namespace belvane::grid {

// ---------------------------------------------------------------------------
// Sparse cell formats: only cells given a format carry one, in their row.
// ---------------------------------------------------------------------------
struct FlexGrid::CellFormat {
  enum : std::uint8_t {
    kBack = 1,
    kFore = 2,
    kAlign = 4,
    kFont = 8,
    kSize = 16,
    kBold = 32,
    kItalic = 64,
  };
  std::uint8_t set = 0;
  std::uint8_t alignment = 0;
  std::uint16_t font = 0;
  bool bold = false;
  bool italic = false;
  Color back = 0;
  Color fore = 0;
  double size = 0;
};

struct FlexGrid::RowExtras {
  int height = -1;                               // -1: the default height
  std::vector<std::pair<int, CellFormat>> cells; // sorted by column
};

} // namespace belvane::grid
