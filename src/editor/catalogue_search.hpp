#pragma once
// The text search of a catalogue grid: the rows whose item number or
// description holds the estimator's text, without regard to case.

#include "grid/flex_grid.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace belvane::editor {

// Finds the data rows of one catalogue grid whose text in either of two
// columns holds a needle under text::NoCaseFinder's rule, in row order.
// The first search copies both texts of every row, row after row, into one
// block kept here, and signs each row (text::NoCaseSignature of both texts)
// on the way; later searches read only the signatures, and the copied texts
// of the rows whose signature holds the needle's. A rare text then costs a
// pass over 8 bytes a row, and a common one reads its rows' texts in order
// from one block instead of from every row's own memory in the grid. The
// copy and the signatures are kept while the grid's texts are unchanged
// (FlexGrid::TextRevision) and made again after any change, so the rows
// found are always those a scan of every row finds.
class CatalogueSearch {
public:
  CatalogueSearch(int firstCol, int secondCol) : firstCol_(firstCol), secondCol_(secondCol) {}

  // The rows (1 to Rows() - 1) holding `needleUpper` (in upper case, as
  // text::UCase gives it); every row for an empty needle.
  std::vector<int> Rows(const grid::FlexGrid& grid, std::string_view needleUpper);
  // True while the copy and signatures made for `grid` still hold.
  bool Signed(const grid::FlexGrid& grid) const {
    return grid_ == &grid && revision_ == grid.TextRevision();
  }
  // The copy and the signatures go (a form unloading its catalogue).
  void Forget();

private:
  // Room for `room` bytes of copied texts, the first `kept` kept.
  void MakeRoom(std::size_t room, std::size_t kept);

  int firstCol_, secondCol_;
  const grid::FlexGrid* grid_ = nullptr;
  std::uint64_t revision_ = 0;
  std::vector<std::uint64_t> signs_; // by row; the header's unused
  // Row r's first text is texts_[starts_[2r], starts_[2r + 1]), its second
  // text runs on to starts_[2r + 2]. A few zero bytes follow the last text,
  // so that a short text can be read in blocks without a copy. The room is
  // left unset until written (it is written whole before it is read).
  std::unique_ptr<char[]> texts_;
  std::size_t textsRoom_ = 0, textsSize_ = 0;
  std::vector<std::uint32_t> starts_;
};

} // namespace belvane::editor
