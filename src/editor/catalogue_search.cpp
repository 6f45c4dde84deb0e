#include "editor/catalogue_search.hpp"

#include "text/error.hpp"
#include "text/strings.hpp"

#include <algorithm>
#include <cstring>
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
    // signed, and searched in the grid while its texts are at hand. Until
    // that is done nothing here holds (the texts may prove too long).
    grid_ = nullptr;
    if (textsRoom_ < static_cast<std::size_t>(rows) * 32 + kTail)
      MakeRoom(static_cast<std::size_t>(rows) * 32 + kTail, 0);
    starts_.resize(static_cast<std::size_t>(rows) * 2 + 1);
    signs_.resize(static_cast<std::size_t>(rows));
    starts_[0] = starts_[1] = 0;
    signs_[0] = 0;
    std::size_t used = 0;
    for (int r = 1; r < rows; ++r) {
      const std::string_view first = grid.TextView(r, firstCol_);
      const std::string_view second = grid.TextView(r, secondCol_);
      const std::size_t end = used + first.size() + second.size();
      if (end + kTail > textsRoom_) MakeRoom(std::max(2 * textsRoom_, end + kTail), used);
      char* copy = texts_.get() + used;
      const std::uint64_t sign =
          text::NoCaseSignature(first, copy) | text::NoCaseSignature(second, copy + first.size());
      const auto row = static_cast<std::size_t>(r);
      starts_[2 * row] = static_cast<std::uint32_t>(used);
      starts_[2 * row + 1] = static_cast<std::uint32_t>(used + first.size());
      signs_[row] = sign;
      used = end;
      const std::string_view around = grid.RowBytes(r);
      if ((sign & wanted) == wanted && (finder.In(first, around) || finder.In(second, around)))
        found.push_back(r);
    }
    starts_[2 * static_cast<std::size_t>(rows)] = static_cast<std::uint32_t>(used);
    // The bytes after the last text are read only by the finder's blocks,
    // which never match past a text; zeros all the same.
    std::memset(texts_.get() + used, 0, kTail);
    textsSize_ = used + kTail;
    grid_ = &grid;
    revision_ = grid.TextRevision();
    return found;
  }
  const std::uint64_t* signs = signs_.data();
  const std::uint32_t* starts = starts_.data();
  const char* texts = texts_.get();
  const std::string_view around(texts, textsSize_);
  for (int r = 1; r < rows; ++r) {
    if ((signs[r] & wanted) != wanted) continue;
    const std::uint32_t* at = starts + 2 * static_cast<std::size_t>(r);
    if (finder.In(std::string_view(texts + at[0], at[1] - at[0]), around) ||
        finder.In(std::string_view(texts + at[1], at[2] - at[1]), around))
      found.push_back(r);
  }
  return found;
}

void CatalogueSearch::MakeRoom(std::size_t room, std::size_t kept) {
  // The offsets are 32-bit.
  if (room > std::numeric_limits<std::uint32_t>::max())
    throw Error(err::kOverflow, "Overflow: catalogue texts too long to search");
  auto texts = std::make_unique_for_overwrite<char[]>(room);
  if (kept != 0) std::memcpy(texts.get(), texts_.get(), kept);
  texts_ = std::move(texts);
  textsRoom_ = room;
}

void CatalogueSearch::Forget() {
  std::vector<std::uint64_t>().swap(signs_);
  std::vector<std::uint32_t>().swap(starts_);
  texts_.reset();
  textsRoom_ = textsSize_ = 0;
  grid_ = nullptr;
}

} // namespace belvane::editor
