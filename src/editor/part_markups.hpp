#pragma once
// Which markup a part's type letter takes: the one place the letters are
// read for pricing, by the parts editor on loading a quote and on editing
// it, and by the totals of a stored quote.

#include <optional>
#include <string_view>

namespace belvane::editor {

// The four markups a quote carries (current, or the ones before).
struct Markups {
  double newPart = 0, used = 0, recore = 0, afterMarket = 0;
};

// The markup of a type letter, taken trimmed and in any case: empty (or a
// space) new, "U" used and "X" exchange (priced as used), "C" recore, "A"
// after-market; nothing for any other letter.
std::optional<double> MarkupOfType(std::string_view letter, const Markups& markups);

} // namespace belvane::editor
