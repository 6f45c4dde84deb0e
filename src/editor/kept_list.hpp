#pragma once
// A list an editor read from the catalogue (the available parts, a labour
// schedule), kept between the editor's sessions on its thread as the form
// objects are, and put back instead of read again while nothing it was read
// from or under has changed.

#include "grid/flex_grid.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace belvane::editor {

// What a list is kept under: the catalogue's content stamp, what else its
// rows depend on, and the numeric locale its numbers are written in. Empty
// (nothing is kept) when the stamp is.
std::string KeptListKey(std::string stamp, std::initializer_list<std::string_view> dependsOn);

class KeptList {
public:
  // Puts the kept rows in place of `g`'s data rows when they were kept
  // under `key` (then they are no longer kept here) and says so; else drops
  // them, being of no more use.
  bool PutInto(grid::FlexGrid& g, const std::string& key);
  // Keeps `g`'s data rows, taken out of it, under `key` when `key` is not
  // empty; `key` is emptied.
  void Keep(grid::FlexGrid& g, std::string& key);
  void Forget();

private:
  std::string key_;
  grid::FlexGrid::HeldRows rows_;
};

} // namespace belvane::editor
