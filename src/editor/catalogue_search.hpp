#pragma once
// The text search of a catalogue grid: the rows whose item number or
// description holds the estimator's text, without regard to case.

#include "grid/flex_grid.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace belvane::editor {

// Finds the data rows of one catalogue grid whose text in either of two
// columns holds a needle under text::NoCaseFinder's rule, in row order.
// The first search signs each row (text::NoCaseSignature of both texts) as
// it reads it; later searches read only the rows whose signature holds the
// needle's, so a rare text costs a pass over 8 bytes a row, not over the
// texts. The signatures are kept while the grid's texts are unchanged
// (FlexGrid::TextRevision) and made again after any change, so the rows
// found are always those a scan of every row finds.
class CatalogueSearch {
public:
  CatalogueSearch(int firstCol, int secondCol) : firstCol_(firstCol), secondCol_(secondCol) {}

  // The rows (1 to Rows() - 1) holding `needleUpper` (in upper case, as
  // text::UCase gives it); every row for an empty needle.
  std::vector<int> Rows(const grid::FlexGrid& grid, std::string_view needleUpper);
  // True while the signatures made for `grid` still hold.
  bool Signed(const grid::FlexGrid& grid) const {
    return grid_ == &grid && revision_ == grid.TextRevision();
  }
  // The signatures go (a form unloading its catalogue).
  void Forget();

private:
  int firstCol_, secondCol_;
  const grid::FlexGrid* grid_ = nullptr;
  std::uint64_t revision_ = 0;
  std::vector<std::uint64_t> signs_; // by row; the header's unused
};

} // namespace belvane::editor
