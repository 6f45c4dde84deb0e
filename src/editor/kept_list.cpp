/*
 * Builds the key a catalogue list is kept under, and holds one list's rows by that key. Keep moves
 * a grid's rows in, PutInto moves them out on a matching key, and either call leaves nothing held.
 */
#include "editor/kept_list.hpp"

#include "text/number.hpp"

#include <utility>

namespace belvane::editor {

std::string KeptListKey(std::string stamp, std::initializer_list<std::string_view> dependsOn) {
  if (stamp.empty()) return stamp;
  // Each part is written as newline, length, colon, text, so ("ab","c") and ("a","bc") give
  // different keys.
  auto add = [&stamp](std::string_view part) {
    stamp += '\n';
    stamp += std::to_string(part.size());
    stamp += ':';
    stamp += part;
  };
  for (std::string_view part : dependsOn)
    add(part);
  // Rows kept under another decimal sign or group separator are not reused.
  const text::NumberLocale& locale = text::CurrentNumberLocale();
  add(locale.decimal);
  add(locale.group);
  return stamp;
}

bool KeptList::PutInto(grid::FlexGrid& g, const std::string& key) {
  if (key.empty() || key != key_) {
    Forget();
    return false;
  }
  g.PutDataRows(std::move(rows_));
  Forget();
  return true;
}

void KeptList::Keep(grid::FlexGrid& g, std::string& key) {
  if (key.empty()) return;
  rows_ = g.TakeDataRows();
  key_ = std::move(key);
  key.clear();
}

void KeptList::Forget() {
  key_.clear();
  rows_ = grid::FlexGrid::HeldRows();
}

} // namespace belvane::editor
