#include "editor/catalogue_search.hpp"

#include "text/error.hpp"
#include "text/strings.hpp"

#include <algorithm>
#include <limits>

namespace belvane::editor {

namespace {
// Zero bytes kept after the last text: the finder may read a short text's
// block of sixteen bytes in place rather than copy it.
constexpr std::size_t kTail = 16;
} // namespace

std::vector<int> CatalogueSearch::Rows(const grid::FlexGrid& grid, std::string_view needleUpper) {
  const text::NoCaseFinder finder(needleUpper);
  const int rows = grid.Rows();
  const std::uint64_t wanted = text::NoCaseSignature(needleUpper);
  std::vector<int> found;
  if (!Signed(grid)) {
    // The first search since the texts changed: every row is copied and
    // signed, and searched in the grid while its texts are at hand.
    texts_.resize(std::max(texts_.capacity(), static_cast<std::size_t>(rows) * 32 + kTail));
    starts_.resize(static_cast<std::size_t>(rows) * 2 + 1);
    signs_.resize(static_cast<std::size_t>(rows));
    starts_[0] = starts_[1] = 0;
    signs_[0] = 0;
    std::size_t used = 0;
    for (int r = 1; r < rows; ++r) {
      const std::string_view first = grid.TextView(r, firstCol_);
      const std::string_view second = grid.TextView(r, secondCol_);
      const std::size_t end = used + first.size() + second.size();
      if (end + kTail > texts_.size()) {
        if (end + kTail > std::numeric_limits<std::uint32_t>::max())
          throw Error(err::kOverflow, "Overflow: catalogue texts too long to search");
        texts_.resize(std::max(2 * texts_.size(), end + kTail));
      }
      char* copy = texts_.data() + used;
      const std::uint64_t sign =
          text::NoCaseSignature(first, copy) | text::NoCaseSignature(second, copy + first.size());
      const auto row = static_cast<std::size_t>(r);
      starts_[2 * row] = static_cast<std::uint32_t>(used);
      starts_[2 * row + 1] = static_cast<std::uint32_t>(used + first.size());
      starts_[2 * row + 2] = static_cast<std::uint32_t>(end);
      signs_[row] = sign;
      used = end;
      const std::string_view around = grid.RowBytes(r);
      if ((sign & wanted) == wanted && (finder.In(first, around) || finder.In(second, around)))
        found.push_back(r);
    }
    // The bytes after the last text are read only by the finder's blocks,
    // which never match past a text; zeros all the same.
    texts_.resize(used + kTail);
    std::fill(texts_.begin() + static_cast<std::ptrdiff_t>(used), texts_.end(), '\0');
    grid_ = &grid;
    revision_ = grid.TextRevision();
    return found;
  }
  const std::uint64_t* signs = signs_.data();
  const std::uint32_t* starts = starts_.data();
  const char* texts = texts_.data();
  const std::string_view around = texts_;
  for (int r = 1; r < rows; ++r) {
    if ((signs[r] & wanted) != wanted) continue;
    const std::uint32_t* at = starts + 2 * static_cast<std::size_t>(r);
    if (finder.In(std::string_view(texts + at[0], at[1] - at[0]), around) ||
        finder.In(std::string_view(texts + at[1], at[2] - at[1]), around))
      found.push_back(r);
  }
  return found;
}

void CatalogueSearch::Forget() {
  std::vector<std::uint64_t>().swap(signs_);
  std::vector<std::uint32_t>().swap(starts_);
  std::string().swap(texts_);
  grid_ = nullptr;
}

} // namespace belvane::editor
