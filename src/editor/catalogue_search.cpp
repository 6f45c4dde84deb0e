#include "editor/catalogue_search.hpp"

#include "text/strings.hpp"

namespace belvane::editor {

std::vector<int> CatalogueSearch::Rows(const grid::FlexGrid& grid, std::string_view needleUpper) {
  const text::NoCaseFinder finder(needleUpper);
  const int rows = grid.Rows();
  // Both cells are read in place, with their row's bytes around them.
  auto holds = [&](int r) {
    const std::string_view around = grid.RowBytes(r);
    return finder.In(grid.TextView(r, firstCol_), around) ||
           finder.In(grid.TextView(r, secondCol_), around);
  };
  std::vector<int> found;
  const std::uint64_t wanted = text::NoCaseSignature(needleUpper);
  if (!Signed(grid)) {
    // The first search since the texts changed: every row is read, and
    // signed on the way.
    signs_.assign(static_cast<std::size_t>(rows), 0);
    for (int r = 1; r < rows; ++r) {
      const std::uint64_t sign = text::NoCaseSignature(grid.TextView(r, firstCol_)) |
                                 text::NoCaseSignature(grid.TextView(r, secondCol_));
      signs_[static_cast<std::size_t>(r)] = sign;
      if ((sign & wanted) == wanted && holds(r)) found.push_back(r);
    }
    grid_ = &grid;
    revision_ = grid.TextRevision();
    return found;
  }
  const std::uint64_t* signs = signs_.data();
  for (int r = 1; r < rows; ++r)
    if ((signs[r] & wanted) == wanted && holds(r)) found.push_back(r);
  return found;
}

void CatalogueSearch::Forget() {
  std::vector<std::uint64_t>().swap(signs_);
  grid_ = nullptr;
}

} // namespace belvane::editor
