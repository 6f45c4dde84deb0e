/*
 * Maps a part's type letter, trimmed of spaces and in either case, to one of a quote's four
 * markups.
 */
#include "editor/part_markups.hpp"

namespace belvane::editor {

std::optional<double> MarkupOfType(std::string_view letter, const Markups& m) {
  while (!letter.empty() && letter.front() == ' ')
    letter.remove_prefix(1);
  while (!letter.empty() && letter.back() == ' ')
    letter.remove_suffix(1);
  // A blank or all-space letter takes the new-part markup.
  if (letter.empty()) return m.newPart;
  // Longer text, even "UU", matches no markup.
  if (letter.size() != 1) return std::nullopt;
  switch (letter[0]) {
  case 'U':
  case 'u':
  case 'X':
  case 'x':
    return m.used;
  case 'C':
  case 'c':
    return m.recore;
  case 'A':
  case 'a':
    return m.afterMarket;
  default:
    return std::nullopt;
  }
}

} // namespace belvane::editor
